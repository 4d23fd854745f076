/*
 * Writes and reads a pak: a header of fixed size, the stored file bodies, then an index with path,
 * position, sizes, flags and SHA-256 hash per entry. Write builds all of it in memory, encrypting
 * bodies and index when given a key, and puts it in place through a temporary file. ReadIndex
 * checks the header, then fetches, decrypts, verifies and parses the index; ReadEntry takes one of
 * the resulting entries and does the same for a single body. The order of fields in Write must
 * match the order of reads in ParseParts.
 */
#include "VeskPakArchive.h"
#include "Containers/StringConv.h"
#include "Misc/AES.h"
#include "Misc/Paths.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace VeskPak
{
	namespace
	{
		const char Magic[8] = {'V', 'E', 'S', 'K', 'P', 'A', 'K', '\0'};
		const char IndexMagic[4] = {'V', 'I', 'D', 'X'};
		// Upper bounds that keep a hostile file from asking for huge buffers.
		constexpr uint64 MaxIndexSize = 64ull << 20;
		constexpr uint32 MaxPathBytes = 4096;

		// Writes the low byte first by shifting, so the file does not depend on the byte order of
		// the machine: 0x0102 becomes 02 01 00 00.
		void PutU32(std::vector<uint8>& Out, uint32 V)
		{
			for (int I = 0; I < 4; ++I)
			{
				Out.push_back(uint8(V >> (8 * I)));
			}
		}

		void PutU64(std::vector<uint8>& Out, uint64 V)
		{
			for (int I = 0; I < 8; ++I)
			{
				Out.push_back(uint8(V >> (8 * I)));
			}
		}

		void PutText(std::vector<uint8>& Out, const FString& Text)
		{
			const std::string Utf8 = VeskStringToUtf8(Text);
			PutU32(Out, uint32(Utf8.size()));
			Out.insert(Out.end(), Utf8.begin(), Utf8.end());
		}

		// Reads little-endian values from a bounded buffer; any read past the
		// end sets bFailed and yields zeros.
		struct FCursor
		{
			const uint8* Data;
			uint64 Size;
			uint64 Pos = 0;
			bool bFailed = false;

			bool Take(uint64 Num, const uint8*& Out)
			{
				// Comparing with the bytes left, and not adding Num to Pos, avoids overflow for a
				// huge Num. At Pos 8 of 10, asking for 4 fails because only 2 remain. The failure
				// sticks, so callers can read several fields and test bFailed once.
				if (bFailed || Num > Size - Pos)
				{
					bFailed = true;
					return false;
				}
				Out = Data + Pos;
				Pos += Num;
				return true;
			}
			uint32 U32()
			{
				const uint8* P = nullptr;
				uint32 V = 0;
				if (Take(4, P))
				{
					for (int I = 0; I < 4; ++I)
					{
						V |= uint32(P[I]) << (8 * I);
					}
				}
				return V;
			}
			uint64 U64()
			{
				const uint8* P = nullptr;
				uint64 V = 0;
				if (Take(8, P))
				{
					for (int I = 0; I < 8; ++I)
					{
						V |= uint64(P[I]) << (8 * I);
					}
				}
				return V;
			}
			FString Text()
			{
				const uint32 Len = U32();
				const uint8* P = nullptr;
				// A length above the limit marks the cursor as failed even if the bytes are there.
				// If the length itself could not be read, Take fails as well.
				if (Len > MaxPathBytes || !Take(Len, P))
				{
					bFailed = true;
					return FString();
				}
				return VeskUtf8ToString(std::string_view(reinterpret_cast<const char*>(P), Len));
			}
		};

		// Rounds up to whole AES blocks of 16 bytes: 0 stays 0, 1 and 16 give 16, 17 gives 32.
		uint64 Padded(uint64 Size)
		{
			return (Size + FAES::AESBlockSize - 1) / FAES::AESBlockSize * FAES::AESBlockSize;
		}

		// Pads with zeros in place, so the vector may grow; callers must note the plain length
		// beforehand to be able to cut the padding off again.
		bool Encrypt(std::vector<uint8>& Bytes, const uint8* Key)
		{
			Bytes.resize(size_t(Padded(Bytes.size())), 0);
			return Bytes.empty() || FAES::EncryptData(Bytes.data(), Bytes.size(), Key, KeySize);
		}

		// Fills Out with exactly Num bytes or fails. The buffer is allocated up front, so callers
		// have to bound Num first.
		bool ReadRange(const FString& PakPath, uint64 Offset, uint64 Num, std::vector<uint8>& Out, FString& Error)
		{
			Out.assign(size_t(Num), 0);
			const std::string Path = VeskStringToUtf8(PakPath);
			const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
			if (Fd < 0)
			{
				Error = FString::Printf(TEXT("cannot open %s"), *PakPath);
				return false;
			}
			uint64 Done = 0;
			while (Done < Num)
			{
				// pread may deliver less than asked, so the loop continues from Done. An
				// interrupted call is repeated; end of file or another error leaves Done short,
				// which is reported below.
				const ssize_t Read = pread(Fd, Out.data() + Done, size_t(Num - Done), off_t(Offset + Done));
				if (Read < 0 && errno == EINTR)
				{
					continue;
				}
				if (Read <= 0)
				{
					break;
				}
				Done += uint64(Read);
			}
			close(Fd);
			if (Done != Num)
			{
				Error = FString::Printf(TEXT("%s is cut short"), *PakPath);
				return false;
			}
			return true;
		}

		// Entry paths are appended to a mount point, so a ".." part could lead out of it, and an
		// absolute path would make no sense there. Empty parts are kept when splitting, so "a//b"
		// is refused too.
		bool IsSafeEntryPath(const FString& Path)
		{
			if (Path.IsEmpty() || Path.StartsWith(TEXT("/")) || Path.Contains(TEXT("\\")) || Path.Contains(TEXT(":")))
			{
				return false;
			}
			TArray<FString> Parts;
			Path.ParseIntoArray(Parts, TEXT("/"), false);
			for (const FString& Part : Parts)
			{
				if (Part.IsEmpty() || Part == TEXT(".") || Part == TEXT(".."))
				{
					return false;
				}
			}
			return true;
		}
	}

	void Sha256(const uint8* Data, uint64 Size, uint8 (&Out)[32])
	{
		unsigned int Len = 0;
		// The data pointer of an empty vector may be null, so a valid pointer is passed for size
		// zero.
		EVP_Digest(Size ? Data : reinterpret_cast<const uint8*>(""), size_t(Size), Out, &Len, EVP_sha256(), nullptr);
	}

	bool Write(const FString& PakPath, const FString& MountPoint, const TArray<FSource>& Files, const uint8* Key, FString& Error)
	{
		std::set<std::string> Seen;
		std::vector<uint8> Body;
		std::vector<uint8> Index(IndexMagic, IndexMagic + 4);
		PutText(Index, MountPoint);
		PutU32(Index, uint32(Files.Num()));
		for (const FSource& File : Files)
		{
			// Uniqueness is tested in lower case because the mounted lookup ignores case: "Maps/A"
			// and "maps/a" would hide one another.
			if (!IsSafeEntryPath(File.Path) || !Seen.insert(VeskStringToUtf8(File.Path.ToLower())).second)
			{
				Error = FString::Printf(TEXT("entry path \"%s\" is not a unique relative path"), *File.Path);
				return false;
			}
			std::vector<uint8> Stored = File.Data;
			uint8 Hash[32];
			// The hash covers the plain bytes, so ReadEntry can check it only after decrypting and
			// removing the padding.
			Sha256(File.Data.data(), File.Data.size(), Hash);
			if (Key && !Encrypt(Stored, Key))
			{
				Error = TEXT("encryption failed");
				return false;
			}
			PutText(Index, File.Path);
			// The offset counts from the start of the file, so it must be taken before this body
			// is appended. If the first stored body has 32 bytes, the second entry starts at
			// HeaderSize + 32.
			PutU64(Index, uint64(HeaderSize) + Body.size());
			PutU64(Index, File.Data.size());
			// Both lengths are needed to undo the padding: a file of 20 bytes is stored as 32 when
			// encrypted, and as 20 otherwise.
			PutU64(Index, Stored.size());
			PutU32(Index, Key ? uint32(ENTRY_Encrypted) : 0u);
			Index.insert(Index.end(), Hash, Hash + 32);
			Body.insert(Body.end(), Stored.begin(), Stored.end());
		}
		uint8 IndexHash[32];
		Sha256(Index.data(), Index.size(), IndexHash);
		// Taken before Encrypt, which may lengthen the index; the header records both lengths.
		const uint64 IndexSize = Index.size();
		if (Key && !Encrypt(Index, Key))
		{
			Error = TEXT("encryption failed");
			return false;
		}
		std::vector<uint8> Out(Magic, Magic + 8);
		PutU32(Out, FormatVersion);
		PutU32(Out, Key ? uint32(PAK_IndexEncrypted) : 0u);
		PutU64(Out, uint64(HeaderSize) + Body.size());
		PutU64(Out, Index.size());
		PutU64(Out, IndexSize);
		Out.insert(Out.end(), IndexHash, IndexHash + 32);
		PutU64(Out, 0); // signature offset: no signature yet
		PutU64(Out, 0); // signature size
		// Fills the header up to its fixed size; the offsets already written assume that the
		// bodies begin there.
		Out.resize(HeaderSize, 0);
		Out.insert(Out.end(), Body.begin(), Body.end());
		Out.insert(Out.end(), Index.begin(), Index.end());

		const std::string Path = VeskStringToUtf8(PakPath);
		// Writing beside the target and renaming at the end means that a failed write leaves an
		// existing pak untouched, and that readers opening the path do not meet a half-written
		// one.
		const std::string Temp = Path + ".writing";
		const int Fd = open(Temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
		bool bOk = Fd >= 0;
		for (size_t Done = 0; bOk && Done < Out.size();)
		{
			const ssize_t Written = write(Fd, Out.data() + Done, Out.size() - Done);
			if (Written < 0 && errno == EINTR)
			{
				continue;
			}
			bOk = Written > 0;
			Done += Written > 0 ? size_t(Written) : 0;
		}
		// close can still report a write error, so its result decides whether the file may replace
		// the target.
		if (Fd >= 0 && close(Fd) != 0)
		{
			bOk = false;
		}
		if (!bOk || rename(Temp.c_str(), Path.c_str()) != 0)
		{
			unlink(Temp.c_str());
			Error = FString::Printf(TEXT("cannot write %s"), *PakPath);
			return false;
		}
		return true;
	}

	namespace
	{
		// Header and index of a pak of FileSize bytes whose first HeaderSize
		// bytes are Header; Fetch reads the index range.
		template <typename FetchType>
		bool ParseParts(const uint8* HeaderData, uint64 FileSize, FetchType&& Fetch, const uint8* Key, FIndex& Out, FString& Error)
		{
			Out = FIndex();
			if (FileSize < uint64(HeaderSize) || std::memcmp(HeaderData, Magic, 8) != 0)
			{
				Error = TEXT("not a pak file");
				return false;
			}
			FCursor Header{HeaderData, uint64(HeaderSize)};
			Header.Pos = 8;
			const uint32 Version = Header.U32();
			Out.PakFlags = Header.U32();
			const uint64 IndexOffset = Header.U64();
			const uint64 IndexStored = Header.U64();
			const uint64 IndexSize = Header.U64();
			const uint8* IndexHash = nullptr;
			Header.Take(32, IndexHash);
			Out.SignatureOffset = Header.U64();
			Out.SignatureSize = Header.U64();
			if (Version != FormatVersion)
			{
				Error = FString::Printf(TEXT("pak format version %u is not known"), Version);
				return false;
			}
			const bool bEncrypted = (Out.PakFlags & PAK_IndexEncrypted) != 0;
			// The order of tests matters: once IndexOffset is known not to exceed FileSize, the
			// subtraction cannot wrap. In a file of 1000 bytes with the index at 900, at most 100
			// stored bytes pass. Without encryption both lengths must agree; with it, the stored
			// one must be whole blocks.
			if (IndexStored > MaxIndexSize || IndexSize > IndexStored || IndexOffset < uint64(HeaderSize) || IndexOffset > FileSize
				|| IndexStored > FileSize - IndexOffset || (bEncrypted && IndexStored % FAES::AESBlockSize != 0) || (!bEncrypted && IndexStored != IndexSize))
			{
				Error = TEXT("the pak index lies outside the file");
				return false;
			}
			if (bEncrypted && !Key)
			{
				Error = TEXT("the pak is encrypted and no key is set");
				return false;
			}
			std::vector<uint8> Index;
			if (!Fetch(IndexOffset, IndexStored, Index, Error))
			{
				return false;
			}
			if (bEncrypted && !Index.empty() && !FAES::DecryptData(Index.data(), Index.size(), Key, KeySize))
			{
				Error = TEXT("the pak index cannot be decrypted");
				return false;
			}
			// Cuts off the padding so that the hash covers the same bytes as in Write. IndexSize
			// was checked against the stored size, so this never grows the buffer.
			Index.resize(size_t(IndexSize));
			uint8 Hash[32];
			Sha256(Index.data(), Index.size(), Hash);
			if (std::memcmp(Hash, IndexHash, 32) != 0)
			{
				Error = bEncrypted ? TEXT("the pak index does not match its hash (wrong key?)") : TEXT("the pak index does not match its hash");
				return false;
			}
			FCursor Cursor{Index.data(), Index.size()};
			const uint8* IndexMagicRead = nullptr;
			if (!Cursor.Take(4, IndexMagicRead) || std::memcmp(IndexMagicRead, IndexMagic, 4) != 0)
			{
				Error = TEXT("the pak index is not an index");
				return false;
			}
			Out.MountPoint = Cursor.Text();
			const uint32 Count = Cursor.U32();
			// Nothing is reserved from Count, so a count larger than the index holds simply ends
			// at the first entry that is cut short.
			for (uint32 I = 0; I < Count && !Cursor.bFailed; ++I)
			{
				FEntry Entry;
				Entry.Path = Cursor.Text();
				Entry.Offset = Cursor.U64();
				Entry.Size = Cursor.U64();
				Entry.StoredSize = Cursor.U64();
				Entry.Flags = Cursor.U32();
				const uint8* EntryHash = nullptr;
				if (Cursor.Take(32, EntryHash))
				{
					std::memcpy(Entry.Hash, EntryHash, 32);
				}
				const bool bEntryEncrypted = (Entry.Flags & ENTRY_Encrypted) != 0;
				// Bodies must lie between the header and the index, so IndexOffset serves as the
				// upper bound. The offset is again tested before it is subtracted.
				if (Cursor.bFailed || !IsSafeEntryPath(Entry.Path) || Entry.Offset < uint64(HeaderSize) || Entry.Offset > IndexOffset
					|| Entry.StoredSize > IndexOffset - Entry.Offset || Entry.Size > Entry.StoredSize || (!bEntryEncrypted && Entry.Size != Entry.StoredSize)
					|| (bEntryEncrypted && Entry.StoredSize % FAES::AESBlockSize != 0))
				{
					Error = FString::Printf(TEXT("pak entry %u is damaged"), I);
					return false;
				}
				Out.Entries.Add(MoveTemp(Entry));
			}
			if (Cursor.bFailed)
			{
				Error = TEXT("the pak index is cut short");
				return false;
			}
			return true;
		}
	}

	bool ReadIndex(const FString& PakPath, const uint8* Key, FIndex& Out, FString& Error)
	{
		Out = FIndex();
		struct stat Info;
		const std::string Path = VeskStringToUtf8(PakPath);
		// The size from stat is what the header's offsets are checked against; folders and devices
		// are turned away here.
		if (stat(Path.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode))
		{
			Error = FString::Printf(TEXT("%s is not a file"), *PakPath);
			return false;
		}
		if (uint64(Info.st_size) < uint64(HeaderSize))
		{
			Error = TEXT("not a pak file");
			return false;
		}
		std::vector<uint8> Header;
		if (!ReadRange(PakPath, 0, uint64(HeaderSize), Header, Error))
		{
			return false;
		}
		// Passed as a callable so that ParseParts reads the index only after it has checked the
		// range given in the header.
		auto Fetch = [&PakPath](uint64 Offset, uint64 Num, std::vector<uint8>& Bytes, FString& FetchError) { return ReadRange(PakPath, Offset, Num, Bytes, FetchError); };
		return ParseParts(Header.data(), uint64(Info.st_size), Fetch, Key, Out, Error);
	}

	// Entry should come from ReadIndex, which has bounded its offset and sizes; they are used here
	// without another range check. Out is emptied first and filled only once the hash matches, so
	// a failure leaves it empty.
	bool ReadEntry(const FString& PakPath, const FEntry& Entry, const uint8* Key, TArray<uint8>& Out, FString& Error)
	{
		Out.Empty();
		const bool bEncrypted = (Entry.Flags & ENTRY_Encrypted) != 0;
		if (bEncrypted && !Key)
		{
			Error = TEXT("the entry is encrypted and no key is set");
			return false;
		}
		std::vector<uint8> Bytes;
		if (!ReadRange(PakPath, Entry.Offset, Entry.StoredSize, Bytes, Error))
		{
			return false;
		}
		if (bEncrypted && !Bytes.empty() && !FAES::DecryptData(Bytes.data(), Bytes.size(), Key, KeySize))
		{
			Error = TEXT("the entry cannot be decrypted");
			return false;
		}
		Bytes.resize(size_t(Entry.Size));
		uint8 Hash[32];
		Sha256(Bytes.data(), Bytes.size(), Hash);
		// Also catches a wrong key, since the decrypted bytes then differ, and a pak whose content
		// changed after its index was read.
		if (std::memcmp(Hash, Entry.Hash, 32) != 0)
		{
			Error = FString::Printf(TEXT("%s in %s does not match its hash"), *Entry.Path, *PakPath);
			return false;
		}
		if (!Bytes.empty())
		{
			Out.Append(Bytes.data(), int32(Bytes.size()));
		}
		return true;
	}
}
