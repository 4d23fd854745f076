/*
 * Implements C-style string comparison, search and number parsing for TCHAR text. The integer
 * parsers share one scanner that works on an unsigned magnitude with the sign apart, and the
 * signed forms then clamp it to their type. Floating-point parsing goes through strtod in a fixed
 * C locale, so the process locale does not change the result. Parsers and substring searches
 * accept null, while the comparisons and single-character searches need real strings.
 */
#include "Misc/CString.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

int32 FCString::Strlen(const TCHAR* String)
{
	if (!String)
	{
		return 0;
	}
	const TCHAR* P = String;
	while (*P)
	{
		++P;
	}
	return static_cast<int32>(P - String);
}

int32 FCString::Strcmp(const TCHAR* A, const TCHAR* B)
{
	for (;; ++A, ++B)
	{
		// Equal characters that are both zero end the loop with a difference of 0; a shorter
		// string sorts first, as its terminator is the lower value.
		if (*A != *B || *A == 0)
		{
			return static_cast<int32>(*A) - static_cast<int32>(*B);
		}
	}
}

int32 FCString::Stricmp(const TCHAR* A, const TCHAR* B)
{
	for (;; ++A, ++B)
	{
		const TCHAR CA = FChar::ToLower(*A);
		const TCHAR CB = FChar::ToLower(*B);
		if (CA != CB || CA == 0)
		{
			return static_cast<int32>(CA) - static_cast<int32>(CB);
		}
	}
}

int32 FCString::Strncmp(const TCHAR* A, const TCHAR* B, SIZE_T Count)
{
	for (; Count > 0; --Count, ++A, ++B)
	{
		if (*A != *B || *A == 0)
		{
			return static_cast<int32>(*A) - static_cast<int32>(*B);
		}
	}
	// Count ran out with no difference, so the prefixes are equal; a Count of 0 reads neither
	// string.
	return 0;
}

int32 FCString::Strnicmp(const TCHAR* A, const TCHAR* B, SIZE_T Count)
{
	for (; Count > 0; --Count, ++A, ++B)
	{
		const TCHAR CA = FChar::ToLower(*A);
		const TCHAR CB = FChar::ToLower(*B);
		if (CA != CB || CA == 0)
		{
			return static_cast<int32>(CA) - static_cast<int32>(CB);
		}
	}
	return 0;
}

namespace
{
	template <bool bIgnoreCase>
	const TCHAR* FindSub(const TCHAR* String, const TCHAR* Find)
	{
		if (!String || !Find)
		{
			return nullptr;
		}
		// An empty search string matches at the start, as with the standard strstr.
		if (!*Find)
		{
			return String;
		}
		const SIZE_T FindLen = static_cast<SIZE_T>(FCString::Strlen(Find));
		for (const TCHAR* P = String; *P; ++P)
		{
			// The comparison stops at String's terminator, so a Find longer than the rest is not
			// read past the end.
			const int32 Cmp = bIgnoreCase ? FCString::Strnicmp(P, Find, FindLen) : FCString::Strncmp(P, Find, FindLen);
			if (Cmp == 0)
			{
				return P;
			}
		}
		return nullptr;
	}
}

const TCHAR* FCString::Strstr(const TCHAR* String, const TCHAR* Find)
{
	return FindSub<false>(String, Find);
}

TCHAR* FCString::Strstr(TCHAR* String, const TCHAR* Find)
{
	// The pointer leads into String, which the caller passed as writable, so casting const away is
	// valid.
	return const_cast<TCHAR*>(FindSub<false>(String, Find));
}

const TCHAR* FCString::Stristr(const TCHAR* String, const TCHAR* Find)
{
	return FindSub<true>(String, Find);
}

const TCHAR* FCString::Strchr(const TCHAR* String, TCHAR C)
{
	for (; *String; ++String)
	{
		if (*String == C)
		{
			return String;
		}
	}
	// The loop cannot match a zero, so a search for it returns the terminator, as strchr does.
	return C == 0 ? String : nullptr;
}

const TCHAR* FCString::Strrchr(const TCHAR* String, TCHAR C)
{
	const TCHAR* Last = nullptr;
	for (; *String; ++String)
	{
		if (*String == C)
		{
			Last = String;
		}
	}
	return C == 0 ? String : Last;
}

namespace
{
	bool IsCSpace(TCHAR C)
	{
		return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r' || C == u'\v' || C == u'\f';
	}

	int32 DigitValue(TCHAR C)
	{
		if (C >= u'0' && C <= u'9')
		{
			return C - u'0';
		}
		if (C >= u'a' && C <= u'z')
		{
			return C - u'a' + 10;
		}
		if (C >= u'A' && C <= u'Z')
		{
			return C - u'A' + 10;
		}
		// Above the largest base of 36, so a character that is no digit ends any scan.
		return 99;
	}

	// strtoull-style scan: magnitude saturated at Limit, sign reported apart.
	// End points at the first unread character, or at Start when no digit was read.
	uint64 ScanInteger(const TCHAR* Start, const TCHAR** End, int32 Base, uint64 Limit, bool& bNegative)
	{
		const TCHAR* P = Start;
		bNegative = false;
		if (End)
		{
			*End = Start;
		}
		if (!P || (Base != 0 && (Base < 2 || Base > 36)))
		{
			return 0;
		}
		while (IsCSpace(*P))
		{
			++P;
		}
		if (*P == u'+' || *P == u'-')
		{
			bNegative = *P == u'-';
			++P;
		}
		// The prefix counts only if a hex digit follows. "0xg" is read as 0 and stops at the x.
		if ((Base == 0 || Base == 16) && P[0] == u'0' && (P[1] == u'x' || P[1] == u'X') && DigitValue(P[2]) < 16)
		{
			P += 2;
			Base = 16;
		}
		else if (Base == 0)
		{
			Base = P[0] == u'0' ? 8 : 10;
		}
		uint64 Value = 0;
		bool bAny = false;
		bool bOverflow = false;
		// Digits are still consumed after an overflow, so End lands behind the whole number.
		for (; DigitValue(*P) < Base; ++P)
		{
			bAny = true;
			const uint64 Digit = static_cast<uint64>(DigitValue(*P));
			// Tested before multiplying, so Value cannot wrap. With int32's Limit of 2147483648
			// and Value 214748364, digit 8 gives (Limit - 8) / 10 = 214748364 and fits, while
			// digit 9 gives 214748363 and overflows.
			if (!bOverflow && (Value > (Limit - Digit) / static_cast<uint64>(Base)))
			{
				bOverflow = true;
			}
			if (!bOverflow)
			{
				Value = Value * static_cast<uint64>(Base) + Digit;
			}
		}
		if (!bAny)
		{
			// A lone sign is no number, so it is dropped and End stays at Start.
			bNegative = false;
			return 0;
		}
		if (End)
		{
			*End = P;
		}
		return bOverflow ? Limit : Value;
	}

	template <typename SignedType>
	SignedType ScanSigned(const TCHAR* Start, TCHAR** End, int32 Base)
	{
		constexpr uint64 Max = static_cast<uint64>(std::numeric_limits<SignedType>::max());
		bool bNegative = false;
		const TCHAR* Stop = nullptr;
		// One more than Max, so the most negative value is reachable.
		const uint64 Magnitude = ScanInteger(Start, &Stop, Base, Max + 1, bNegative);
		if (End)
		{
			*End = const_cast<TCHAR*>(Stop);
		}
		if (bNegative)
		{
			// A magnitude of Max + 1 or more maps straight to the minimum, because Max + 1 does
			// not fit the signed type and so cannot be negated there.
			return Magnitude > Max ? std::numeric_limits<SignedType>::min() : -static_cast<SignedType>(Magnitude);
		}
		return Magnitude > Max ? std::numeric_limits<SignedType>::max() : static_cast<SignedType>(Magnitude);
	}

	locale_t CLocale()
	{
		static const locale_t Locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
		return Locale;
	}

	// strtod in the C locale on an ASCII copy of the number's characters.
	double ScanDouble(const TCHAR* String)
	{
		if (!String)
		{
			return 0.0;
		}
		std::string Ascii;
		// A non-ASCII character cannot belong to the number, so copying stops there. The size cap
		// bounds the work when long text follows.
		for (const TCHAR* P = String; *P && *P < 0x80; ++P)
		{
			Ascii.push_back(static_cast<char>(*P));
			if (Ascii.size() > 4096)
			{
				break;
			}
		}
		return strtod_l(Ascii.c_str(), nullptr, CLocale());
	}
}

int32 FCString::Atoi(const TCHAR* String)
{
	return ScanSigned<int32>(String, nullptr, 10);
}

int64 FCString::Atoi64(const TCHAR* String)
{
	return ScanSigned<int64>(String, nullptr, 10);
}

double FCString::Atod(const TCHAR* String)
{
	return ScanDouble(String);
}

float FCString::Atof(const TCHAR* String)
{
	const double D = ScanDouble(String);
	// Converting a double beyond float's range is undefined, so 1e39 is turned into infinity by
	// hand. NaN and infinity convert directly.
	if (std::isfinite(D) && std::fabs(D) > static_cast<double>(std::numeric_limits<float>::max()))
	{
		return D > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
	}
	return static_cast<float>(D);
}

int32 FCString::Strtoi(const TCHAR* Start, TCHAR** End, int32 Base)
{
	return ScanSigned<int32>(Start, End, Base);
}

int64 FCString::Strtoi64(const TCHAR* Start, TCHAR** End, int32 Base)
{
	return ScanSigned<int64>(Start, End, Base);
}

uint64 FCString::Strtoui64(const TCHAR* Start, TCHAR** End, int32 Base)
{
	bool bNegative = false;
	const TCHAR* Stop = nullptr;
	const uint64 Magnitude = ScanInteger(Start, &Stop, Base, std::numeric_limits<uint64>::max(), bNegative);
	if (End)
	{
		*End = const_cast<TCHAR*>(Stop);
	}
	// Negative input clamps to 0 instead of wrapping as strtoull does; for "-5" End still points
	// behind the 5.
	return bNegative ? 0 : Magnitude;
}

bool FCString::ToBool(const TCHAR* String)
{
	if (!String)
	{
		return false;
	}
	if (Stricmp(String, u"true") == 0 || Stricmp(String, u"yes") == 0 || Stricmp(String, u"on") == 0)
	{
		return true;
	}
	if (Stricmp(String, u"false") == 0 || Stricmp(String, u"no") == 0 || Stricmp(String, u"off") == 0)
	{
		return false;
	}
	// Text that is none of these words counts by its leading integer: "2" is true, "0.5" and "abc"
	// are false.
	return Atoi(String) != 0;
}

// Accepts an optional sign, digits and at most one dot, with at least one digit. "-.5" and "5."
// pass; "1e5", "." and " 1" do not.
bool FCString::IsNumeric(const TCHAR* String)
{
	if (!String)
	{
		return false;
	}
	if (*String == u'-' || *String == u'+')
	{
		++String;
	}
	bool bDot = false;
	bool bDigit = false;
	for (; *String; ++String)
	{
		if (*String == u'.')
		{
			if (bDot)
			{
				return false;
			}
			bDot = true;
		}
		else if (FChar::IsDigit(*String))
		{
			bDigit = true;
		}
		else
		{
			return false;
		}
	}
	return bDigit;
}
