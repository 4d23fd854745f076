// Stand-in for the engine's C-string helpers: FCString over TCHAR strings and
// FChar character classes. Number parsing reads like the C library's wide
// conversions (leading blanks, sign, digits, rest ignored) but saturates on
// overflow and never depends on the process locale.
#pragma once

#include "HAL/Platform.h"

struct FChar
{
	static constexpr bool IsDigit(TCHAR C) { return C >= u'0' && C <= u'9'; }
	static constexpr bool IsUpper(TCHAR C) { return C >= u'A' && C <= u'Z'; }
	static constexpr bool IsLower(TCHAR C) { return C >= u'a' && C <= u'z'; }
	static constexpr bool IsAlpha(TCHAR C) { return IsUpper(C) || IsLower(C); }
	static constexpr bool IsAlnum(TCHAR C) { return IsAlpha(C) || IsDigit(C); }
	static constexpr bool IsWhitespace(TCHAR C)
	{
		return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r' || C == u'\v' || C == u'\f' || C == 0x00A0 || C == 0x3000 || C == 0xFEFF;
	}
	// ASCII only, so case rules never depend on a locale.
	static constexpr TCHAR ToUpper(TCHAR C) { return IsLower(C) ? static_cast<TCHAR>(C - (u'a' - u'A')) : C; }
	static constexpr TCHAR ToLower(TCHAR C) { return IsUpper(C) ? static_cast<TCHAR>(C + (u'a' - u'A')) : C; }
};

struct FCString
{
	static int32 Strlen(const TCHAR* String);
	static int32 Strcmp(const TCHAR* A, const TCHAR* B);
	static int32 Stricmp(const TCHAR* A, const TCHAR* B);
	static int32 Strncmp(const TCHAR* A, const TCHAR* B, SIZE_T Count);
	static int32 Strnicmp(const TCHAR* A, const TCHAR* B, SIZE_T Count);
	static const TCHAR* Strstr(const TCHAR* String, const TCHAR* Find);
	static TCHAR* Strstr(TCHAR* String, const TCHAR* Find);
	static const TCHAR* Stristr(const TCHAR* String, const TCHAR* Find);
	static const TCHAR* Strchr(const TCHAR* String, TCHAR C);
	static const TCHAR* Strrchr(const TCHAR* String, TCHAR C);

	// Base-10 integer prefix, saturated to the type's range.
	static int32 Atoi(const TCHAR* String);
	static int64 Atoi64(const TCHAR* String);
	static float Atof(const TCHAR* String);
	static double Atod(const TCHAR* String);
	// Base 0 detects a 0x (hex) or 0 (octal) prefix; End receives the first unread char.
	static int32 Strtoi(const TCHAR* Start, TCHAR** End, int32 Base);
	static int64 Strtoi64(const TCHAR* Start, TCHAR** End, int32 Base);
	// Negative input gives 0 (saturating instead of wrapping around).
	static uint64 Strtoui64(const TCHAR* Start, TCHAR** End, int32 Base);
	static bool ToBool(const TCHAR* String);
	// Optional sign, digits with at most one '.', nothing else; empty is not numeric.
	static bool IsNumeric(const TCHAR* String);
};
