/*
 * Checks how FCString turns text into numbers and how it compares and searches strings. Tables of
 * hand-picked input cover prefixes, bases and limits, and a generated run compares the integer
 * scan with the C library as a reference. A further test switches the process to a comma-decimal
 * locale to show that parsing does not follow it. Each table row names its input in the failure
 * message, since one loop runs them all.
 */
#include "CoreTestPrinters.h"

#include "Containers/UnrealString.h"
#include "Misc/CString.h"

#include <gtest/gtest.h>

#include "CommaLocale.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <cmath>
#include <limits>
#include <string>

namespace
{
	TEST(FCStringParse, IntegersReadAPrefixAndSaturate)
	{
		struct FRow
		{
			const TCHAR* Text;
			int32 Atoi;
			int64 Atoi64;
		};
		// Leading blanks and one sign are skipped, then digits are read until something else
		// appears; with no digit the result is 0, as in "- 5". Each width saturates on its own:
		// 2147483648 stops at MAX_int32 in the first column but fits the second.
		const FRow Rows[] = {
			{TEXT("42"), 42, 42},
			{TEXT("  \t-17xyz"), -17, -17},
			{TEXT("+8"), 8, 8},
			{TEXT("abc"), 0, 0},
			{TEXT(""), 0, 0},
			{TEXT("- 5"), 0, 0},
			{TEXT("3.99"), 3, 3},
			{TEXT("0x1F"), 0, 0}, // base 10: the x ends the number
			{TEXT("2147483647"), MAX_int32, 2147483647LL},
			{TEXT("2147483648"), MAX_int32, 2147483648LL},
			{TEXT("-2147483648"), MIN_int32, -2147483648LL},
			{TEXT("-2147483649"), MIN_int32, -2147483649LL},
			{TEXT("99999999999999999999999"), MAX_int32, MAX_int64},
			{TEXT("-99999999999999999999999"), MIN_int32, MIN_int64},
			{TEXT("9223372036854775807"), MAX_int32, MAX_int64},
			{TEXT("-9223372036854775808"), MIN_int32, MIN_int64},
			{TEXT("\u0661"), 0, 0}, // non-ASCII digits are not digits
		};
		for (const FRow& Row : Rows)
		{
			EXPECT_EQ(FCString::Atoi(Row.Text), Row.Atoi) << testing::PrintToString(FString(Row.Text));
			EXPECT_EQ(FCString::Atoi64(Row.Text), Row.Atoi64) << testing::PrintToString(FString(Row.Text));
		}
	}

	TEST(FCStringParse, StrtoiHonoursBasesAndReportsWhereItStopped)
	{
		struct FRow
		{
			const TCHAR* Text;
			int32 Base;
			int64 Expected;
			// Counted from the start of the text, so blanks, sign and prefix are included: "
			// -101b" in base 2 uses 2 + 1 + 3 = 6 characters.
			int32 Consumed;
		};
		// Base 0 picks the base from the prefix, so "017" is octal 15. In "0xg" no hex digit
		// follows the x, so only the 0 is read and scanning stops after one character. "zz" in
		// base 36 is 35 * 36 + 35 = 1295.
		const FRow Rows[] = {
			{TEXT("0x1F!"), 0, 31, 4},
			{TEXT("0X1f"), 16, 31, 4},
			{TEXT("1f"), 16, 31, 2},
			{TEXT("017"), 0, 15, 3},
			{TEXT("  -101b"), 2, -5, 6},
			{TEXT("zz"), 36, 1295, 2},
			{TEXT("xyz"), 10, 0, 0}, // nothing read: End stays at the start
			{TEXT("0xg"), 0, 0, 1},
			{TEXT("12"), 1, 0, 0},   // invalid base
		};
		for (const FRow& Row : Rows)
		{
			TCHAR* End = nullptr;
			EXPECT_EQ(FCString::Strtoi64(Row.Text, &End, Row.Base), Row.Expected) << testing::PrintToString(FString(Row.Text));
			EXPECT_EQ(End - Row.Text, Row.Consumed) << testing::PrintToString(FString(Row.Text));
			// The cast loses nothing because every expected value in the table fits int32.
			EXPECT_EQ(FCString::Strtoi(Row.Text, nullptr, Row.Base), static_cast<int32>(Row.Expected));
		}
		TCHAR* End = nullptr;
		EXPECT_EQ(FCString::Strtoi(TEXT("0xFFFFFFFFFF"), &End, 16), MAX_int32);
		EXPECT_EQ(*End, 0) << "an overflowing number is still consumed whole";
		EXPECT_EQ(FCString::Strtoui64(TEXT("18446744073709551615"), nullptr, 10), MAX_uint64);
		// One more than the largest uint64, which must saturate rather than wrap to 0.
		EXPECT_EQ(FCString::Strtoui64(TEXT("18446744073709551616"), nullptr, 10), MAX_uint64);
		EXPECT_EQ(FCString::Strtoui64(TEXT("-5"), nullptr, 10), 0u) << "negative saturates at zero instead of wrapping";
		EXPECT_EQ(FCString::Strtoui64(TEXT("ff"), nullptr, 16), 255u);
	}

	// strtoll in the C locale already saturates; on ASCII input Strtoi64 must
	// agree with it exactly, including where it stops.
	TEST(FCStringParse, IntegerScanAgreesWithTheCLibraryOnGeneratedInput)
	{
		// A fixed seed makes the same 20000 cases come up on each run, so a failure can be
		// repeated.
		std::mt19937 Random(20261218);
		const char Alphabet[] = " \t+-0123456789xXabcdefzABCDEFZ.";
		const int32 Bases[] = {0, 2, 8, 10, 16, 36};
		for (int32 Case = 0; Case < 20000; ++Case)
		{
			std::string Text;
			// Lengths run from 0 to 23, which includes empty input and numbers longer than the 19
			// digits of the int64 maximum.
			const int32 Length = static_cast<int32>(Random() % 24);
			for (int32 Index = 0; Index < Length; ++Index)
			{
				// Mostly digits, so long numbers (and overflow) are common.
				Text.push_back(Random() % 3 ? static_cast<char>('0' + Random() % 10) : Alphabet[Random() % (sizeof(Alphabet) - 1)]);
			}
			const int32 Base = Bases[Random() % UE_ARRAY_COUNT(Bases)];
			char* CEnd = nullptr;
			errno = 0;
			const long long CValue = std::strtoll(Text.c_str(), &CEnd, Base);
			const FString Wide(Text.c_str());
			TCHAR* OurEnd = nullptr;
			const int64 OurValue = FCString::Strtoi64(*Wide, &OurEnd, Base);
			ASSERT_EQ(OurValue, CValue) << '"' << Text << "\" base " << Base;
			// The input is ASCII, so one char matches one TCHAR and the two offsets can be
			// compared directly.
			ASSERT_EQ(OurEnd - *Wide, CEnd - Text.c_str()) << '"' << Text << "\" base " << Base;
			const int32 Narrow = FCString::Strtoi(*Wide, nullptr, Base);
			// The 32-bit result must equal the 64-bit one clamped to int32, not cut down to its
			// low bits.
			ASSERT_EQ(Narrow, static_cast<int32>(std::clamp<long long>(CValue, MIN_int32, MAX_int32))) << Text;
			// Input with a minus is left out because strtoull wraps negative values, turning -5
			// into 2^64 - 5, while Strtoui64 stops at zero.
			if (Text.find('-') == std::string::npos)
			{
				const unsigned long long CUnsigned = std::strtoull(Text.c_str(), nullptr, Base);
				ASSERT_EQ(FCString::Strtoui64(*Wide, nullptr, Base), CUnsigned) << Text;
			}
		}
	}

	TEST(FCStringParse, FloatsReadAPrefixAndOverflowToInfinity)
	{
		struct FRow
		{
			const TCHAR* Text;
			double Expected;
		};
		const double Inf = std::numeric_limits<double>::infinity();
		// An exponent without digits is ignored, so "1e" is 1. Too large a value becomes infinity
		// and too small a one zero, and a 0x prefix is read as hexadecimal, unlike in Atoi.
		const FRow Rows[] = {
			{TEXT("3.25"), 3.25},
			{TEXT("  -0.5kg"), -0.5},
			{TEXT("+1e3"), 1000.0},
			{TEXT("1e"), 1.0},
			{TEXT(".5"), 0.5},
			{TEXT("5."), 5.0},
			{TEXT("1,5"), 1.0}, // a comma is never a decimal point
			{TEXT("abc"), 0.0},
			{TEXT(""), 0.0},
			{TEXT("1e999"), Inf},
			{TEXT("-1e999"), -Inf},
			{TEXT("1e-999"), 0.0},
			{TEXT("inf"), Inf},
			{TEXT("0x10"), 16.0},
		};
		for (const FRow& Row : Rows)
		{
			EXPECT_EQ(FCString::Atod(Row.Text), Row.Expected) << testing::PrintToString(FString(Row.Text));
		}
		// Kept out of the table because NaN never compares equal, not even to itself.
		EXPECT_TRUE(std::isnan(FCString::Atod(TEXT("nan"))));
		EXPECT_FLOAT_EQ(FCString::Atof(TEXT("0.1")), 0.1f);
		// The largest float is about 3.4e38, so 1e39 is finite as a double but not as a float.
		EXPECT_EQ(FCString::Atof(TEXT("1e39")), std::numeric_limits<float>::infinity()) << "beyond float range saturates to infinity";
		EXPECT_EQ(FCString::Atof(TEXT("-1e39")), -std::numeric_limits<float>::infinity());
	}

	TEST(FCStringParse, ParsingIgnoresACommaDecimalLocale)
	{
		// Must be a named object: the locale is restored when it is destroyed, so a temporary
		// would undo the switch before the checks ran.
		const FScopedCommaLocale Comma;
		ASSERT_TRUE(Comma.IsActive()) << "could not switch to a comma-decimal locale";
		// Confirms that the switch took effect; without it the checks below would pass in any
		// locale.
		EXPECT_DOUBLE_EQ(std::strtod("2,75", nullptr), 2.75) << "the C library does follow the locale";
		EXPECT_DOUBLE_EQ(FCString::Atod(TEXT("2.75")), 2.75);
		// Parsing ends at the comma even now, leaving 2.
		EXPECT_DOUBLE_EQ(FCString::Atod(TEXT("2,75")), 2.0);
		EXPECT_FLOAT_EQ(FCString::Atof(TEXT("-0.125")), -0.125f);
		float F = 0;
		LexFromString(F, TEXT("6.5"));
		EXPECT_FLOAT_EQ(F, 6.5f);
	}

	TEST(FCStringCompare, ComparisonsAndSearches)
	{
		EXPECT_EQ(FCString::Strlen(TEXT("abc")), 3);
		EXPECT_EQ(FCString::Strlen(nullptr), 0);
		// Compares character codes, where 'B' (66) is below 'a' (97); Stricmp on the next line
		// ignores case and reverses the order.
		EXPECT_LT(FCString::Strcmp(TEXT("B"), TEXT("a")), 0);
		EXPECT_GT(FCString::Stricmp(TEXT("B"), TEXT("a")), 0);
		EXPECT_EQ(FCString::Stricmp(TEXT("MiXeD"), TEXT("mixed")), 0);
		EXPECT_EQ(FCString::Strncmp(TEXT("abcX"), TEXT("abcY"), 3), 0);
		EXPECT_EQ(FCString::Strnicmp(TEXT("ABCx"), TEXT("abcy"), 3), 0);
		// The first string ends before the third character, and that counts as a difference even
		// within the limit.
		EXPECT_NE(FCString::Strnicmp(TEXT("AB"), TEXT("abc"), 3), 0);
		const TCHAR* Hay = TEXT("one Two three");
		EXPECT_EQ(FCString::Strstr(Hay, TEXT("Two")), Hay + 4);
		EXPECT_EQ(FCString::Strstr(Hay, TEXT("two")), nullptr);
		EXPECT_EQ(FCString::Stristr(Hay, TEXT("TWO")), Hay + 4);
		EXPECT_EQ(FCString::Strchr(Hay, TEXT('e')), Hay + 2);
		// Finds the last 'e', at index 12, whereas Strchr above stops at index 2.
		EXPECT_EQ(FCString::Strrchr(Hay, TEXT('e')), Hay + 12);
		EXPECT_TRUE(FCString::IsNumeric(TEXT("-12.5")));
		EXPECT_FALSE(FCString::IsNumeric(TEXT("12-5")));
		EXPECT_TRUE(FChar::IsWhitespace(TEXT('\t')));
		EXPECT_FALSE(FChar::IsAlpha(TEXT('1')));
		EXPECT_EQ(FChar::ToUpper(TEXT('q')), TEXT('Q'));
		// A letter outside ASCII comes back unchanged, although Unicode has a lower-case form for
		// it.
		EXPECT_EQ(FChar::ToLower(TEXT('\u00C4')), TEXT('\u00C4'));
	}
}
