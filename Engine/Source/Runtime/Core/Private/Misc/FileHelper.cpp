/*
 * Loads and saves whole files as bytes, strings or lines. Loads go through ReadAll and the
 * platform file chain, then Decode picks the text encoding from the leading bytes. Saves go
 * through Encode and WriteAtomically, which writes straight to the operating system's file and
 * uses the platform layer just to create the folder. A failed save leaves the previous file in
 * place.
 */
#include "Misc/FileHelper.h"
#include "HAL/PlatformFileManager.h"
#include "Misc/MiscText.h"
#include "Misc/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

namespace
{
	// Together with the process id this keeps temporary names distinct between threads and
	// processes saving the same file.
	std::atomic<uint32> GTempCounter{0};

	// Every read goes through the top of the platform file chain, so a layer
	// above the disk (mounted paks) answers for what it holds.
	bool ReadAll(const TCHAR* Filename, std::vector<uint8>& Out)
	{
		Out.clear();
		TArray<uint8> Bytes;
		if (!FPlatformFileManager::Get().GetPlatformFile().VeskReadFile(Filename ? Filename : TEXT(""), Bytes))
		{
			return false;
		}
		Out.assign(Bytes.GetData(), Bytes.GetData() + Bytes.Num());
		return true;
	}

	// Writes a temporary file beside the target and renames it over the target at the end. Being
	// in the same folder keeps the rename on one file system, where it replaces the file in one
	// step: readers see the old content or the new, never a part.
	bool WriteAtomically(const TCHAR* Filename, const uint8* Data, size_t Num)
	{
		const FString Target(Filename ? Filename : TEXT(""));
		if (Target.IsEmpty())
		{
			return false;
		}
		const FString Folder = FPaths::GetPath(Target);
		IPlatformFile& Platform = FPlatformFileManager::Get().GetPlatformFile();
		if (!Folder.IsEmpty() && !Platform.DirectoryExists(*Folder) && !Platform.CreateDirectoryTree(*Folder))
		{
			return false;
		}
		const std::string Path = VeskText::ToOsPath(Target);
		const std::string Temp = Path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(GTempCounter.fetch_add(1));
		// O_EXCL makes the open fail if the temporary name already exists, instead of overwriting
		// that file.
		const int Fd = open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
		if (Fd < 0)
		{
			return false;
		}
		bool bOk = true;
		for (size_t Done = 0; bOk && Done < Num;)
		{
			const ssize_t Written = write(Fd, Data + Done, Num - Done);
			if (Written < 0 && errno == EINTR)
			{
				continue;
			}
			// A short write is normal and the loop goes on with the rest; zero or an error ends
			// it, except for EINTR, which is retried above.
			bOk = Written > 0;
			Done += Written > 0 ? size_t(Written) : 0;
		}
		// Some file systems report a write error only on close, so its result counts before the
		// rename.
		if (close(Fd) != 0)
		{
			bOk = false;
		}
		if (bOk && rename(Temp.c_str(), Path.c_str()) != 0)
		{
			bOk = false;
		}
		if (!bOk)
		{
			unlink(Temp.c_str());
		}
		return bOk;
	}

	void Encode(const std::u16string& Text, FFileHelper::EEncodingOptions Encoding, std::vector<uint8>& Out)
	{
		using EEncodingOptions = FFileHelper::EEncodingOptions;
		// Pure ASCII text is stored as one byte per character; anything beyond that switches the
		// whole file to UTF-16.
		if (Encoding == EEncodingOptions::AutoDetect)
		{
			bool bAllAscii = true;
			for (TCHAR C : Text)
			{
				if (C >= 128)
				{
					bAllAscii = false;
					break;
				}
			}
			Encoding = bAllAscii ? EEncodingOptions::ForceAnsi : EEncodingOptions::ForceUnicode;
		}
		Out.clear();
		switch (Encoding)
		{
		case EEncodingOptions::ForceAnsi:
			Out.reserve(Text.size());
			for (TCHAR C : Text)
			{
				// Values up to 255 fit one byte; higher ones are lost and become '?'.
				Out.push_back(C < 256 ? uint8(C) : uint8('?'));
			}
			break;
		case EEncodingOptions::ForceUnicode:
			Out.reserve(Text.size() * 2 + 2);
			// The byte order mark for little-endian UTF-16, matched by the low byte going first
			// below. Decode recognizes it.
			Out.push_back(0xFF);
			Out.push_back(0xFE);
			for (TCHAR C : Text)
			{
				Out.push_back(uint8(C & 0xFF));
				Out.push_back(uint8(C >> 8));
			}
			break;
		case EEncodingOptions::ForceUTF8:
		case EEncodingOptions::ForceUTF8WithoutBOM:
		default:
		{
			if (Encoding == EEncodingOptions::ForceUTF8)
			{
				Out = {0xEF, 0xBB, 0xBF};
			}
			const std::string Utf8 = VeskText::ToUtf8(Text.data(), int32(Text.size()));
			Out.insert(Out.end(), Utf8.begin(), Utf8.end());
			break;
		}
		}
	}

	void Decode(const uint8* Buffer, size_t Size, std::u16string& Out)
	{
		Out.clear();
		if (Size >= 2 && Buffer[0] == 0xFF && Buffer[1] == 0xFE)
		{
			// The loop needs a full pair, so an odd byte at the end is dropped.
			for (size_t i = 2; i + 1 < Size; i += 2)
			{
				Out.push_back(char16_t(Buffer[i] | (Buffer[i + 1] << 8)));
			}
		}
		else if (Size >= 2 && Buffer[0] == 0xFE && Buffer[1] == 0xFF)
		{
			for (size_t i = 2; i + 1 < Size; i += 2)
			{
				Out.push_back(char16_t((Buffer[i] << 8) | Buffer[i + 1]));
			}
		}
		else if (Size >= 3 && Buffer[0] == 0xEF && Buffer[1] == 0xBB && Buffer[2] == 0xBF)
		{
			VeskText::FromUtf8Lenient(Buffer + 3, Size - 3, Out);
		}
		else if (!VeskText::FromUtf8Strict(Buffer, Size, Out))
		{
			// Bytes that are not valid UTF-8 are taken as one character each, the reverse of
			// ForceAnsi: a lone 0xE9 comes back as U+00E9.
			Out.assign(Buffer, Buffer + Size);
		}
		// Text ends at the first NUL, as the engine's strings do.
		const size_t Nul = Out.find(char16_t(0));
		if (Nul != std::u16string::npos)
		{
			Out.resize(Nul);
		}
	}
}

bool FFileHelper::LoadFileToArray(TArray<uint8>& Result, const TCHAR* Filename, uint32 Flags)
{
	std::vector<uint8> Bytes;
	// Emptied before reading, so a failed load leaves an empty array. LoadFileToString instead
	// keeps the old Result on failure.
	Result.Empty();
	if (!ReadAll(Filename, Bytes))
	{
		return false;
	}
	if (!Bytes.empty())
	{
		Result.Append(Bytes.data(), int32(Bytes.size()));
	}
	return true;
}

void FFileHelper::BufferToString(FString& Result, const uint8* Buffer, int32 Size)
{
	std::u16string Text;
	// A negative size is treated as empty instead of turning into a huge size_t.
	Decode(Buffer, Size > 0 ? size_t(Size) : 0, Text);
	Result = VeskText::ToFString(Text);
}

bool FFileHelper::LoadFileToString(FString& Result, const TCHAR* Filename, EHashOptions VerifyFlags, uint32 ReadFlags)
{
	std::vector<uint8> Bytes;
	if (!ReadAll(Filename, Bytes))
	{
		return false;
	}
	std::u16string Text;
	Decode(Bytes.data(), Bytes.size(), Text);
	Result = VeskText::ToFString(Text);
	return true;
}

bool FFileHelper::LoadFileToStringArray(TArray<FString>& Result, const TCHAR* Filename, EHashOptions VerifyFlags)
{
	Result.Empty();
	std::vector<uint8> Bytes;
	if (!ReadAll(Filename, Bytes))
	{
		return false;
	}
	std::u16string Text;
	Decode(Bytes.data(), Bytes.size(), Text);
	size_t Start = 0;
	// Stops when the text is used up, so a final line break adds no empty line: "a\n" gives one
	// line, "a\n\nb" gives three with an empty one between.
	while (Start < Text.size())
	{
		size_t End = Text.find(u'\n', Start);
		if (End == std::u16string::npos)
		{
			End = Text.size();
		}
		size_t LineEnd = End;
		if (LineEnd > Start && Text[LineEnd - 1] == '\r')
		{
			--LineEnd;
		}
		Result.Add(VeskText::ToFString(Text.substr(Start, LineEnd - Start)));
		Start = End + 1;
	}
	return true;
}

bool FFileHelper::SaveArrayToFile(const TArray<uint8>& Array, const TCHAR* Filename, IFileManager* FileManager, uint32 WriteFlags)
{
	return WriteAtomically(Filename, Array.GetData(), size_t(Array.Num()));
}

bool FFileHelper::SaveArrayToFile(const uint8* Data, int64 NumBytes, const TCHAR* Filename)
{
	// Null data is accepted for zero bytes, which creates an empty file.
	return NumBytes >= 0 && (Data || NumBytes == 0) && WriteAtomically(Filename, Data, size_t(NumBytes));
}

bool FFileHelper::SaveStringToFile(const FString& String, const TCHAR* Filename, EEncodingOptions EncodingOptions, IFileManager* FileManager, uint32 WriteFlags)
{
	std::vector<uint8> Bytes;
	Encode(VeskText::ToStd(String), EncodingOptions, Bytes);
	return WriteAtomically(Filename, Bytes.data(), Bytes.size());
}

bool FFileHelper::SaveStringArrayToFile(const TArray<FString>& Lines, const TCHAR* Filename, EEncodingOptions EncodingOptions, IFileManager* FileManager, uint32 WriteFlags)
{
	std::u16string Text;
	for (const FString& Line : Lines)
	{
		Text += VeskText::ToStd(Line);
		// The last line gets its break too, which LoadFileToStringArray does not count as an extra
		// line.
		Text += u'\n';
	}
	std::vector<uint8> Bytes;
	Encode(Text, EncodingOptions, Bytes);
	return WriteAtomically(Filename, Bytes.data(), Bytes.size());
}
