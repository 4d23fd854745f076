/*
 * Turns UTF-16 text and doubles into numbers for the JSON value kinds, under three policies. The
 * leading-integer readers never fail: they stop at the first non-digit and clamp to the target
 * range. The whole-text parsers narrow the text to ASCII, run std::from_chars and insist that it
 * used all of it. The rounding pair refuses an out-of-range double instead of clamping it. Where a
 * function returns false, its output argument has not been written.
 */
#include "JsonConversions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace VeskJson
{
	namespace
	{
		bool IsDigit(TCHAR C) { return C >= u'0' && C <= u'9'; }

		// Narrows ASCII code units; anything else becomes a character no
		// number syntax accepts, so parsing stops there.
		std::string ToAscii(const TCHAR* Text, int32 Len)
		{
			std::string Out;
			Out.reserve(Len > 0 ? static_cast<size_t>(Len) : 0);
			for (int32 I = 0; I < Len; ++I)
			{
				Out.push_back(Text[I] < 0x80 ? static_cast<char>(Text[I]) : '\x7f');
			}
			return Out;
		}

		// Sign and saturated magnitude of the leading integer.
		void LeadingInteger(const TCHAR* Text, int32 Len, bool& bNegative, uint64& Magnitude)
		{
			int32 I = 0;
			while (I < Len && (Text[I] == u' ' || Text[I] == u'\t' || Text[I] == u'\n' || Text[I] == u'\r' || Text[I] == u'\v' || Text[I] == u'\f'))
			{
				++I;
			}
			bNegative = false;
			if (I < Len && (Text[I] == u'+' || Text[I] == u'-'))
			{
				bNegative = Text[I] == u'-';
				++I;
			}
			Magnitude = 0;
			for (; I < Len && IsDigit(Text[I]); ++I)
			{
				const uint64 Digit = static_cast<uint64>(Text[I] - u'0');
				// Tests for overflow before multiplying, since uint64 would wrap silently. Once
				// Magnitude is saturated this test holds for each later digit, so it stays at the
				// maximum while the rest of the digits are consumed.
				if (Magnitude > (std::numeric_limits<uint64>::max() - Digit) / 10)
				{
					Magnitude = std::numeric_limits<uint64>::max();
					continue;
				}
				Magnitude = Magnitude * 10 + Digit;
			}
		}
	}

	bool ParseWholeNumber(const TCHAR* Text, int32 Len, double& OutNumber)
	{
		const std::string Ascii = ToAscii(Text, Len);
		if (Ascii.empty() || Ascii[0] == '+')
		{
			return false;
		}
		double Value = 0.0;
		const std::from_chars_result Result = std::from_chars(Ascii.data(), Ascii.data() + Ascii.size(), Value, std::chars_format::general);
		// from_chars stops quietly at the first character it cannot use, so the end pointer must
		// be compared too: "12x" parses as 12 but is refused here.
		if (Result.ec != std::errc() || Result.ptr != Ascii.data() + Ascii.size())
		{
			return false;
		}
		OutNumber = Value;
		return true;
	}

	int64 LeadingSignedInteger(const TCHAR* Text, int32 Len, int64 Min, int64 Max)
	{
		bool bNegative = false;
		uint64 Magnitude = 0;
		LeadingInteger(Text, Len, bNegative, Magnitude);
		if (bNegative)
		{
			// Negating Min directly would overflow for the lowest int64, so the magnitude is built
			// one step short. For Min = -128 this gives 127 + 1 = 128, and "-200" then returns
			// -128. Magnitudes that reach the negation are below 2^63 and fit an int64.
			const uint64 MinMagnitude = static_cast<uint64>(-(Min + 1)) + 1;
			return Magnitude >= MinMagnitude ? Min : -static_cast<int64>(Magnitude);
		}
		return Magnitude >= static_cast<uint64>(Max) ? Max : static_cast<int64>(Magnitude);
	}

	uint64 LeadingUnsignedInteger(const TCHAR* Text, int32 Len, uint64 Max)
	{
		bool bNegative = false;
		uint64 Magnitude = 0;
		LeadingInteger(Text, Len, bNegative, Magnitude);
		if (bNegative)
		{
			return 0;
		}
		return Magnitude > Max ? Max : Magnitude;
	}

	bool RoundToSigned(double Value, int64 Min, int64 Max, int64& OutNumber)
	{
		// Ranges up to 32 bits are exact in a double; the 64-bit top is 2^63,
		// which is excluded.
		const bool bWide = Max > static_cast<int64>(std::numeric_limits<int32>::max());
		const double Low = static_cast<double>(Min);
		// The range test comes before rounding, so 127.4 is refused for a Max of 127 although it
		// would round to 127. NaN fails both comparisons and is refused as well.
		const bool bInRange = bWide ? (Value >= Low && Value < 9223372036854775808.0) : (Value >= Low && Value <= static_cast<double>(Max));
		if (!bInRange)
		{
			return false;
		}
		OutNumber = static_cast<int64>(std::round(Value));
		return true;
	}

	bool RoundToUnsigned(double Value, uint64 Max, uint64& OutNumber)
	{
		const bool bWide = Max > static_cast<uint64>(std::numeric_limits<uint32>::max());
		// The wide bound is 2^64, because the uint64 maximum itself has no exact double. Small
		// negatives such as -0.4 are refused, not rounded to 0.
		const bool bInRange = bWide ? (Value >= 0.0 && Value < 18446744073709551616.0) : (Value >= 0.0 && Value <= static_cast<double>(Max));
		if (!bInRange)
		{
			return false;
		}
		OutNumber = static_cast<uint64>(std::round(Value));
		return true;
	}

	bool ParseExactSigned(const TCHAR* Text, int32 Len, int64& OutNumber)
	{
		const std::string Ascii = ToAscii(Text, Len);
		int64 Value = 0;
		const std::from_chars_result Result = std::from_chars(Ascii.data(), Ascii.data() + Ascii.size(), Value);
		// "1.5" and "1e3" stop early at '.' and 'e', and 9223372036854775808 sets an error code;
		// each returns false, which lets the caller try the double route.
		if (Ascii.empty() || Result.ec != std::errc() || Result.ptr != Ascii.data() + Ascii.size())
		{
			return false;
		}
		OutNumber = Value;
		return true;
	}

	bool ParseExactUnsigned(const TCHAR* Text, int32 Len, uint64& OutNumber)
	{
		const std::string Ascii = ToAscii(Text, Len);
		if (Ascii.empty() || Ascii[0] == '-')
		{
			return false;
		}
		uint64 Value = 0;
		const std::from_chars_result Result = std::from_chars(Ascii.data(), Ascii.data() + Ascii.size(), Value);
		if (Result.ec != std::errc() || Result.ptr != Ascii.data() + Ascii.size())
		{
			return false;
		}
		OutNumber = Value;
		return true;
	}
}
