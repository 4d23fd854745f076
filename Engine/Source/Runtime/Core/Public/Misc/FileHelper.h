// Stand-in for the engine's FFileHelper: whole files as bytes, as text with the
// engine's encoding rules, and as lines. Saving writes a temporary file beside
// the target and renames it, so a reader never sees half a file.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"

class IFileManager;

struct FFileHelper
{
	enum class EHashOptions
	{
		None = 0,
		EnableVerify = 1 << 0,
		ErrorMissingHash = 1 << 1,
	};

	enum class EEncodingOptions
	{
		// ANSI (one byte per character) when every character is below 128,
		// else UTF-16 little endian with its byte order mark.
		AutoDetect,
		// One byte per character; characters above 255 become '?'.
		ForceAnsi,
		// UTF-16 little endian with its byte order mark.
		ForceUnicode,
		// UTF-8 with its byte order mark.
		ForceUTF8,
		ForceUTF8WithoutBOM,
	};

	// False when the file cannot be opened or read; Result is then empty.
	// Flags are taken for the engine's signature and change nothing.
	static bool LoadFileToArray(TArray<uint8>& Result, const TCHAR* Filename, uint32 Flags = 0);
	// Decodes by byte order mark (UTF-8, UTF-16 LE or BE); without one as UTF-8
	// when the bytes are well-formed UTF-8, else as Latin-1 (one character per
	// byte), the engine's ANSI fallback. Hash options are accepted and ignored:
	// no file here carries a hash.
	static bool LoadFileToString(FString& Result, const TCHAR* Filename, EHashOptions VerifyFlags = EHashOptions::None, uint32 ReadFlags = 0);
	// The file's text split into lines at LF or CR LF; the line breaks are not
	// kept and an empty last line is dropped.
	static bool LoadFileToStringArray(TArray<FString>& Result, const TCHAR* Filename, EHashOptions VerifyFlags = EHashOptions::None);
	// The decoding of LoadFileToString, on bytes in memory.
	static void BufferToString(FString& Result, const uint8* Buffer, int32 Size);

	// Makes the file's folder when it is missing. False on any failure, in which
	// case an existing file is left as it was. FileManager and WriteFlags are
	// taken for the engine's signature; every write goes to the platform files.
	static bool SaveArrayToFile(const TArray<uint8>& Array, const TCHAR* Filename, IFileManager* FileManager = nullptr, uint32 WriteFlags = 0);
	static bool SaveArrayToFile(const uint8* Data, int64 NumBytes, const TCHAR* Filename);
	static bool SaveStringToFile(const FString& String, const TCHAR* Filename, EEncodingOptions EncodingOptions = EEncodingOptions::AutoDetect, IFileManager* FileManager = nullptr, uint32 WriteFlags = 0);
	// Each line followed by "\n"; the encoding is chosen over all lines together.
	static bool SaveStringArrayToFile(const TArray<FString>& Lines, const TCHAR* Filename, EEncodingOptions EncodingOptions = EEncodingOptions::AutoDetect, IFileManager* FileManager = nullptr, uint32 WriteFlags = 0);
};
