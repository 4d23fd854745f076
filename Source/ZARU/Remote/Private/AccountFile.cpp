/*
 * Remembers a password per account in an encrypted file named after the account. Save serialises
 * the password, pads and encrypts it, and swaps the file into place; Load takes the file that the
 * folder lookup returns, gets the account from its name and reverses the steps. Both derive the
 * key from the account name and a per-user secret kept in a separate folder, so a stored file is
 * readable only while that secret and its own name stay the same.
 */
#include "Remote/AccountFile.h"

#include "Containers/StringConv.h"
#include "Misc/AES.h"
#include "Misc/SecureHash.h"
#include "Stream/VeskIOStream.h"
#include "VeskFileHelperBPLibrary.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace ZARUAccountFile
{
	namespace
	{
		// An empty string means no override. The static inside the function is built on first use,
		// so it does not depend on the start-up order of other files.
		FString& SecretFolderOverride()
		{
			static FString Folder;
			return Folder;
		}

		constexpr int32 SecretSize = 32;

		// Written beside the file and renamed over it: a write that fails leaves
		// the earlier file as it was, and a link standing at the name is
		// replaced, not followed. Mode 0600 from the start.
		bool WriteAll(const std::string& Path, const uint8* Data, size_t Size)
		{
			// The temporary file sits in the same folder so that rename stays on one file system;
			// the process ID keeps two running clients apart.
			const std::string Temp = Path + ".tmp-" + std::to_string(::getpid());
			// The mode given here applies only to a newly created file and is cut by the umask;
			// the fchmod below also covers a leftover temporary file.
			const int Fd = ::open(Temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
			if (Fd < 0)
			{
				return false;
			}
			::fchmod(Fd, 0600);
			size_t Done = 0;
			bool bWritten = true;
			while (Done < Size)
			{
				// A write may take only part of the data, so the loop goes on from Done. An
				// interrupted call is repeated; a result of 0 counts as failure, or the loop might
				// not end.
				const ssize_t N = ::write(Fd, Data + Done, Size - Done);
				if (N <= 0)
				{
					if (N < 0 && errno == EINTR)
					{
						continue;
					}
					bWritten = false;
					break;
				}
				Done += (size_t)N;
			}
			// close comes first in the expression so that it runs even after a failed write; its
			// own error also counts, as some file systems report a failed write only then.
			bWritten = ::close(Fd) == 0 && bWritten;
			if (!bWritten || ::rename(Temp.c_str(), Path.c_str()) != 0)
			{
				::unlink(Temp.c_str());
				return false;
			}
			return true;
		}

		// Appends to OutSecret, so the caller passes an empty array.
		bool ReadSecret(TArray<uint8>& OutSecret)
		{
			const std::string Folder = VeskStringToUtf8(GetSecretFolder());
			if (Folder.empty())
			{
				return false;
			}
			const std::string Path = Folder + "/AccountSecret";
			if (FILE* File = std::fopen(Path.c_str(), "rb"))
			{
				uint8 Bytes[SecretSize];
				const size_t Got = std::fread(Bytes, 1, SecretSize, File);
				std::fclose(File);
				// A file that yields fewer than 32 bytes counts as absent and falls through to
				// making a new secret.
				if (Got == (size_t)SecretSize)
				{
					OutSecret.Append(Bytes, SecretSize);
					return true;
				}
			}
			// Made once per user, readable by that user only; missing folders
			// above it are made too.
			std::error_code Error;
			// The error is not checked here: without the folder, WriteAll fails below.
			std::filesystem::create_directories(Folder, Error);
			::chmod(Folder.c_str(), 0700);
			uint8 Bytes[SecretSize];
			if (::getrandom(Bytes, SecretSize, 0) != SecretSize || !WriteAll(Path, Bytes, SecretSize))
			{
				return false;
			}
			OutSecret.Append(Bytes, SecretSize);
			return true;
		}

		// "C:\Data\" becomes "C:/Data". Just one trailing slash goes, and "/" alone becomes empty,
		// which Save and Load refuse.
		FString NormaliseFolder(const FString& Folder)
		{
			FString Out = Folder.Replace(TEXT("\\"), TEXT("/"));
			if (Out.EndsWith(TEXT("/")))
			{
				Out = Out.LeftChop(1);
			}
			return Out;
		}
	}

	// The name becomes a file name, so separators, control characters and the two dot folders are
	// refused.
	bool IsValidAccountName(const FString& Account)
	{
		if (Account.IsEmpty() || Account == TEXT(".") || Account == TEXT(".."))
		{
			return false;
		}
		for (int32 i = 0; i < Account.Len(); ++i)
		{
			const TCHAR C = Account[i];
			if (C < 0x20 || C == 0x7F || C == '/' || C == '\\' || C == ':')
			{
				return false;
			}
		}
		return true;
	}

	// The override wins, then XDG_CONFIG_HOME, then HOME; relative values are skipped. An empty
	// result makes ReadSecret, and with it DeriveKey, fail.
	FString GetSecretFolder()
	{
		if (!SecretFolderOverride().IsEmpty())
		{
			return SecretFolderOverride();
		}
		if (const char* Config = std::getenv("XDG_CONFIG_HOME"); Config != nullptr && Config[0] == '/')
		{
			return VeskUtf8ToString(std::string(Config) + "/ZARU");
		}
		if (const char* Home = std::getenv("HOME"); Home != nullptr && Home[0] == '/')
		{
			return VeskUtf8ToString(std::string(Home) + "/.config/ZARU");
		}
		return FString();
	}

	void SetSecretFolderForTesting(const FString& Folder)
	{
		SecretFolderOverride() = Folder;
	}

	// Hashes name and secret, then hashes the hex text of the digest KeyPasses times. The key is
	// the last hex text itself, 32 characters and so 32 bytes, the size of an AES-256 key.
	// Changing any step or the pass count makes existing files unreadable.
	bool DeriveKey(const FString& Account, TArray<uint8>& OutKey)
	{
		OutKey.Reset();
		TArray<uint8> Secret;
		if (!ReadSecret(Secret))
		{
			return false;
		}
		// The platform's narrow form of the name, one byte per character.
		FTCHARToANSI Narrow(*Account);
		FMD5 First;
		First.Update((const uint8*)Narrow.Get(), (uint64)Account.Len());
		First.Update(Secret.GetData(), (uint64)Secret.Num());
		uint8 Digest[16];
		First.Final(Digest);
		std::string Hex;
		auto ToHex = [&Hex](const uint8* Bytes) {
			static const char* Digits = "0123456789abcdef";
			Hex.clear();
			for (int32 i = 0; i < 16; ++i)
			{
				// High half first: byte 0x3F gives "3f".
				Hex += Digits[Bytes[i] >> 4];
				Hex += Digits[Bytes[i] & 15];
			}
		};
		ToHex(Digest);
		for (int32 Pass = 0; Pass < KeyPasses; ++Pass)
		{
			FMD5 Next;
			Next.Update((const uint8*)Hex.data(), (uint64)Hex.size());
			Next.Final(Digest);
			ToHex(Digest);
		}
		OutKey.Append((const uint8*)Hex.data(), (int32)Hex.size());
		return true;
	}

	bool Save(const FString& InFolder, const FString& Account, const FString& Password)
	{
		const FString Folder = NormaliseFolder(InFolder);
		if (Account.IsEmpty() || Password.IsEmpty() || Folder.IsEmpty() || !IsValidAccountName(Account))
		{
			return false;
		}
		TArray<uint8> Key;
		if (!DeriveKey(Account, Key))
		{
			return false;
		}
		TArray<uint8> Bytes;
		FVeskIOStream Stream(Bytes);
		Stream << Password;
		// AES works on whole 16-byte blocks: 26 bytes get 6 zeros to make 32. The padding length
		// is not stored, as Load reads the password from the front and leaves the rest.
		while (Bytes.Num() % (int32)FAES::AESBlockSize != 0)
		{
			Bytes.Add(0);
		}
		if (!FAES::EncryptData(Bytes.GetData(), (uint64)Bytes.Num(), Key.GetData(), (uint32)Key.Num()))
		{
			return false;
		}
		const std::string FolderText = VeskStringToUtf8(Folder);
		::mkdir(FolderText.c_str(), 0700);
		return WriteAll(FolderText + "/" + VeskStringToUtf8(Account) + ".arpg", Bytes.GetData(), (size_t)Bytes.Num());
	}

	bool Load(const FString& InFolder, FString& OutAccount, FString& OutPassword)
	{
		const FString Folder = NormaliseFolder(InFolder);
		FString Path;
		if (Folder.IsEmpty() || !UVeskFileHelperBPLibrary::GetRecentlyModifiedFile(Path, Folder, true, TEXT(".arpg")))
		{
			return false;
		}
		FString Account = Path;
		int32 Slash = INDEX_NONE;
		if (Account.FindLastChar(TEXT('/'), Slash))
		{
			Account = Account.RightChop(Slash + 1);
		}
		if (Account.EndsWith(TEXT(".arpg"), ESearchCase::IgnoreCase))
		{
			// Drops the 5 characters of ".arpg": "/home/u/Bob.arpg" gives "Bob".
			Account = Account.LeftChop(5);
		}
		TArray<uint8> Bytes;
		if (!UVeskFileHelperBPLibrary::LoadFileToArray(Bytes, Path, 0) || Bytes.Num() == 0 || Bytes.Num() % (int32)FAES::AESBlockSize != 0)
		{
			return false;
		}
		TArray<uint8> Key;
		if (!DeriveKey(Account, Key) || !FAES::DecryptData(Bytes.GetData(), (uint64)Bytes.Num(), Key.GetData(), (uint32)Key.Num()))
		{
			return false;
		}
		FString Password;
		FVeskIOStream Stream(Bytes);
		Stream >> Password;
		OutAccount = Account;
		// Decryption does not check the key, so unreadable content shows up here as a stream
		// error. The result is still true, with the account filled in and an empty password, so
		// callers must test for that.
		OutPassword = Stream.HasError() ? FString() : Password;
		return true;
	}
}
