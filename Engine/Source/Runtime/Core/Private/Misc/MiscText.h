// Small text helpers shared by the file, path, hash and config code of Core:
// UTF-16 <-> UTF-8 with the strictness the file loader needs, and the
// conversion of engine paths to the form the operating system takes, and the
// expansion of the "%x" patterns of date and time-span text.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace VeskText
{
	int32 Strlen(const TCHAR* Str);

	// Lone surrogates become U+FFFD.
	std::string ToUtf8(const TCHAR* Str, int32 Len);
	inline std::string ToUtf8(const FString& Str) { return ToUtf8(*Str, Str.Len()); }

	// False (and Out untouched) when Bytes is not well-formed UTF-8.
	bool FromUtf8Strict(const uint8* Bytes, size_t Num, std::u16string& Out);
	// Ill-formed sequences become U+FFFD.
	void FromUtf8Lenient(const uint8* Bytes, size_t Num, std::u16string& Out);

	inline FString ToFString(const std::u16string& Str) { return FString(std::u16string_view(Str)); }
	inline std::u16string ToStd(const FString& Str) { return std::u16string(*Str, Str.Len()); }
	FString FromAscii(std::string_view Str);

	// The engine writes '\' or '/'; the OS takes UTF-8 with '/'.
	std::string ToOsPath(const TCHAR* Path);
	inline std::string ToOsPath(const FString& Path) { return ToOsPath(*Path); }
	FString FromOsPath(const std::string& Path);

	inline TCHAR ToLowerAscii(TCHAR C) { return (C >= 'A' && C <= 'Z') ? TCHAR(C + ('a' - 'A')) : C; }
	inline bool IsSpace(TCHAR C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\v' || C == '\f'; }
	inline bool IsDigit(TCHAR C) { return C >= '0' && C <= '9'; }
	inline bool IsAlnum(TCHAR C) { return IsDigit(C) || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }
	bool EqualsIgnoreCase(std::u16string_view X, std::u16string_view Y);

	// Appends Value as printf's Fmt (one int conversion) writes it.
	inline void AppendInt(std::string& Out, const char* Fmt, int32 Value)
	{
		char Buffer[32];
		std::snprintf(Buffer, sizeof(Buffer), Fmt, Value);
		Out += Buffer;
	}

	// Expands a pattern of "%x" conversions: Convert(Letter, Out) appends what
	// "%<Letter>" stands for, or returns false for a letter it does not know,
	// which is then copied as it is. "%%" is a '%'; a '%' at the end and all
	// other text are copied.
	template <typename ConvertFunc>
	FString ExpandPattern(const TCHAR* Format, ConvertFunc&& Convert)
	{
		std::string Out;
		for (const TCHAR* P = Format; P && *P; ++P)
		{
			if (*P != '%' || P[1] == 0)
			{
				Out += ToUtf8(P, 1);
				continue;
			}
			++P;
			if (*P == '%')
			{
				Out += '%';
			}
			else if (!Convert(*P, Out))
			{
				Out += ToUtf8(P, 1);
			}
		}
		std::u16string Wide;
		FromUtf8Lenient(reinterpret_cast<const uint8*>(Out.data()), Out.size(), Wide);
		return ToFString(Wide);
	}
}
