// Stand-in for the engine's string conversions: TCHAR (UTF-16) to and from
// UTF-8 and ANSI. Invalid input (lone surrogates, malformed UTF-8) becomes
// U+FFFD instead of failing.
#pragma once

#include "Containers/UnrealString.h"
#include "HAL/Platform.h"
#include <string>
#include <string_view>

namespace VeskStringConv
{
	void Utf16ToUtf8(const TCHAR* Src, int32 SrcLen, std::string& Out);
	void Utf8ToUtf16(const char* Src, int32 SrcLen, std::u16string& Out);
}

// UTF-16 to UTF-8; Get() is zero-terminated, Length() counts bytes without it.
class FTCHARToUTF8
{
public:
	explicit FTCHARToUTF8(const TCHAR* Src);
	FTCHARToUTF8(const TCHAR* Src, int32 SrcLen);
	const char* Get() const { return Buffer.c_str(); }
	int32 Length() const { return static_cast<int32>(Buffer.size()); }

private:
	std::string Buffer;
};

// UTF-8 to UTF-16; Get() is zero-terminated, Length() counts code units without it.
class FUTF8ToTCHAR
{
public:
	explicit FUTF8ToTCHAR(const char* Src);
	explicit FUTF8ToTCHAR(const UTF8CHAR* Src) : FUTF8ToTCHAR(reinterpret_cast<const char*>(Src)) {}
	FUTF8ToTCHAR(const char* Src, int32 SrcLen);
	const TCHAR* Get() const { return Buffer.c_str(); }
	int32 Length() const { return static_cast<int32>(Buffer.size()); }

private:
	std::u16string Buffer;
};

// Code units above 0xFF become '?'.
class FTCHARToANSI
{
public:
	explicit FTCHARToANSI(const TCHAR* Src);
	const char* Get() const { return Buffer.c_str(); }
	int32 Length() const { return static_cast<int32>(Buffer.size()); }

private:
	std::string Buffer;
};

// Each byte becomes one code unit (Latin-1).
class FANSIToTCHAR
{
public:
	explicit FANSIToTCHAR(const char* Src);
	const TCHAR* Get() const { return Buffer.c_str(); }
	int32 Length() const { return static_cast<int32>(Buffer.size()); }

private:
	std::u16string Buffer;
};

// Temporaries that live until the end of the full expression, e.g. puts(TCHAR_TO_UTF8(*Str)).
#define TCHAR_TO_UTF8(str) (FTCHARToUTF8(static_cast<const TCHAR*>(str)).Get())
// Accepts char, uint8 and UTF8CHAR pointers, as engine code passes all three.
#define UTF8_TO_TCHAR(str) (FUTF8ToTCHAR((const ANSICHAR*)(str)).Get())
#define TCHAR_TO_ANSI(str) (FTCHARToANSI(static_cast<const TCHAR*>(str)).Get())
#define ANSI_TO_TCHAR(str) (FANSIToTCHAR((const ANSICHAR*)(str)).Get())

// Our own bridges between FString and UTF-8 std strings (library calls, files, the wire).
FString VeskUtf8ToString(std::string_view Utf8);
std::string VeskStringToUtf8(const FString& Str);
