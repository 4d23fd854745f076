/*
 * Checks FString::Printf against fixed expected texts and against the C library's snprintf. The
 * fixed cases go through EXPECT_FORMAT, which formats the arguments and hands the result to
 * ExpectFormat for an exact comparison. The oracle test runs tables of formats over tables of
 * values and compares both outputs as UTF-8. The remaining tests cover what C leaves undefined,
 * such as missing or mismatched arguments, and a process locale with a decimal comma.
 */
#include "CoreTestPrinters.h"

#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"

#include <gtest/gtest.h>

#include "CommaLocale.h"

#include <cstdio>
#include <cmath>
#include <limits>

namespace
{
	// The value is 2 rather than 0, so a formatter that lost the argument and printed zero would
	// fail.
	enum class EColor : uint8
	{
		Red = 2,
	};

	// The caller's line is passed in because a failure inside this helper would otherwise be
	// reported at the helper's own line. The comparison is case-sensitive so that "FF" and "ff"
	// from %X and %x stay distinct.
	void ExpectFormat(const FString& Actual, const TCHAR* Expected, int Line)
	{
		EXPECT_TRUE(Actual.Equals(Expected, ESearchCase::CaseSensitive)) << "line " << Line << ": got " << testing::PrintToString(Actual) << " want " << testing::PrintToString(FString(Expected));
	}
// The expected text comes first so that the format and its arguments can be passed on as one
// variadic list.
#define EXPECT_FORMAT(Expected, ...) ExpectFormat(FString::Printf(__VA_ARGS__), Expected, __LINE__)

	TEST(FStringPrintf, IntegersWithFlagsWidthsAndLengthModifiers)
	{
		EXPECT_FORMAT(TEXT("42"), TEXT("%d"), 42);
		EXPECT_FORMAT(TEXT("-42"), TEXT("%i"), -42);
		EXPECT_FORMAT(TEXT("   42"), TEXT("%5d"), 42);
		EXPECT_FORMAT(TEXT("42   |"), TEXT("%-5d|"), 42);
		EXPECT_FORMAT(TEXT("00042"), TEXT("%05d"), 42);
		// The sign counts toward the width and goes before the zeros: "-0042" is five characters.
		EXPECT_FORMAT(TEXT("-0042"), TEXT("%05d"), -42);
		EXPECT_FORMAT(TEXT("+42"), TEXT("%+d"), 42);
		EXPECT_FORMAT(TEXT(" 42"), TEXT("% d"), 42);
		// Precision sets the least number of digits and width the least number of characters: 42
		// becomes "042", then two spaces fill it to five.
		EXPECT_FORMAT(TEXT("  042"), TEXT("%5.3d"), 42);
		// The star takes the width from the argument list, so 5 is used up before 42 is formatted.
		EXPECT_FORMAT(TEXT("   42"), TEXT("%*d"), 5, 42);
		EXPECT_FORMAT(TEXT("-2147483648"), TEXT("%d"), MIN_int32);
		EXPECT_FORMAT(TEXT("4294967295"), TEXT("%u"), MAX_uint32);
		EXPECT_FORMAT(TEXT("4294967295"), TEXT("%u"), -1); // a negative int32 under %u reads as its 32 bits
		EXPECT_FORMAT(TEXT("ffffffff"), TEXT("%x"), -1);
		EXPECT_FORMAT(TEXT("FF 0xff"), TEXT("%X %#x"), 255, 255);
		EXPECT_FORMAT(TEXT("17"), TEXT("%o"), 15);
		EXPECT_FORMAT(TEXT("-9223372036854775808"), TEXT("%lld"), MIN_int64);
		EXPECT_FORMAT(TEXT("18446744073709551615"), TEXT("%llu"), MAX_uint64);
		EXPECT_FORMAT(TEXT("123456789012"), TEXT("%ld"), 123456789012L);
		EXPECT_FORMAT(TEXT("7"), TEXT("%I64d"), static_cast<int64>(7));
		EXPECT_FORMAT(TEXT("5"), TEXT("%zu"), sizeof(int32) + 1);
		EXPECT_FORMAT(TEXT("1 0"), TEXT("%d %d"), true, false);
		// A scoped enum has no implicit conversion to int, so Printf itself has to accept it and
		// format the underlying value.
		EXPECT_FORMAT(TEXT("2"), TEXT("%d"), EColor::Red);
		// Small integers keep their value when widened: int8 -1 stays -1 and uint8 255 does not
		// turn negative.
		EXPECT_FORMAT(TEXT("-1"), TEXT("%d"), static_cast<int8>(-1));
		EXPECT_FORMAT(TEXT("255"), TEXT("%d"), static_cast<uint8>(255));
	}

	TEST(FStringPrintf, FloatsAreFormattedLikeTheCLocale)
	{
		EXPECT_FORMAT(TEXT("3.141593"), TEXT("%f"), 3.14159265);
		EXPECT_FORMAT(TEXT("3.14"), TEXT("%.2f"), 3.14159265);
		EXPECT_FORMAT(TEXT("3"), TEXT("%.0f"), 3.14159265);
		EXPECT_FORMAT(TEXT("0.5"), TEXT("%.1f"), 0.5f);
		EXPECT_FORMAT(TEXT("  -1.50"), TEXT("%7.2f"), -1.5);
		EXPECT_FORMAT(TEXT("-001.50"), TEXT("%07.2f"), -1.5);
		EXPECT_FORMAT(TEXT("+1.0"), TEXT("%+.1f"), 1.0);
		EXPECT_FORMAT(TEXT("1.000000e+03"), TEXT("%e"), 1000.0);
		EXPECT_FORMAT(TEXT("1.5E-07"), TEXT("%.1E"), 1.5e-7);
		// With the default precision of 6, %g uses an exponent when the decimal exponent is below
		// -4 or at least 6. So 0.0001 and 100000 stay plain, while 0.00001 and 1000000 do not.
		EXPECT_FORMAT(TEXT("0.0001 1e-05 100000 1e+06"), TEXT("%g %g %g %g"), 0.0001, 0.00001, 100000.0, 1000000.0);
		EXPECT_FORMAT(TEXT("3.14"), TEXT("%.3g"), 3.14159);
		EXPECT_FORMAT(TEXT("inf -inf nan"), TEXT("%f %f %f"), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), std::nan(""));
		EXPECT_FORMAT(TEXT("2.50"), TEXT("%.*f"), 2, 2.5);
		EXPECT_FORMAT(TEXT("0.333"), TEXT("%.3lf"), 1.0 / 3.0);
		// 1e22 is exactly representable as a double, so each of its 23 integer digits is
		// determined.
		EXPECT_FORMAT(TEXT("10000000000000000000000.000000"), TEXT("%f"), 1e22);
	}

	TEST(FStringPrintf, StringsCharactersPointersAndPercent)
	{
		const FString Name(TEXT("W\u00F6rld"));
		EXPECT_FORMAT(TEXT("Hello W\u00F6rld!"), TEXT("Hello %s!"), *Name);
		// Width pads on the left, or on the right with a minus, and precision cuts the text:
		// "%.2s" keeps "ab".
		EXPECT_FORMAT(TEXT("[  abc][abc  ][ab]"), TEXT("[%5s][%-5s][%.2s]"), TEXT("abc"), TEXT("abc"), TEXT("abc"));
		EXPECT_FORMAT(TEXT("(null)"), TEXT("%s"), static_cast<const TCHAR*>(nullptr));
		EXPECT_FORMAT(TEXT("ansi \u00E9"), TEXT("%s"), "ansi \xE9"); // read byte by byte, never as TCHARs
		EXPECT_FORMAT(TEXT("x=z"), TEXT("x=%c"), TEXT('z'));
		EXPECT_FORMAT(TEXT("A"), TEXT("%c"), 65);
		EXPECT_FORMAT(TEXT("100%"), TEXT("%d%%"), 100);
		EXPECT_FORMAT(TEXT("0x0"), TEXT("%p"), static_cast<void*>(nullptr));
		// A stack address changes from run to run, so just the prefix and a length beyond "0x"
		// plus one digit are checked.
		int32 Local = 0;
		const FString Pointer = FString::Printf(TEXT("%p"), &Local);
		EXPECT_TRUE(Pointer.StartsWith(TEXT("0x")));
		EXPECT_GT(Pointer.Len(), 3);
		EXPECT_FORMAT(TEXT("no args"), TEXT("no args"));
		EXPECT_FORMAT(TEXT(""), TEXT(""));
	}

	// The C library in the C locale is the oracle for every flag, width and
	// precision combination of the numeric conversions.
	TEST(FStringPrintf, NumericConversionsMatchTheCLibrary)
	{
		const char* IntFormats[] = {"%d", "%5d", "%-5d|", "%05d", "%+d", "% d", "%.3d", "%8.3d", "%-+6d|", "%.0d", "%u", "%x", "%#x", "%X", "%#X", "%o", "%#o", "%08x", "%#10x"};
		// Zero is a case of its own in C: "%.0d" prints nothing for it and "%#x" leaves out the 0x
		// prefix. MIN_int32 has no positive counterpart in 32 bits.
		const int32 Ints[] = {0, 1, -1, 7, 42, -42, 255, 65536, MAX_int32, MIN_int32};
		for (const char* Format : IntFormats)
		{
			// The format is widened once per row, so both formatters work from the same
			// specification.
			const FString WideFormat(Format);
			for (const int32 Value : Ints)
			{
				char Expected[128];
				std::snprintf(Expected, sizeof(Expected), Format, Value);
				EXPECT_EQ(VeskStringToUtf8(FString::Printf(*WideFormat, Value)), Expected) << Format << " with " << Value;
			}
		}
		const char* Int64Formats[] = {"%lld", "%+20lld", "%-20lld|", "%llx", "%llu"};
		// 1LL << 40 has its low 32 bits clear, so a formatter that dropped the upper half would
		// print 0.
		const int64 Int64s[] = {0, MAX_int64, MIN_int64, -5, 1LL << 40};
		for (const char* Format : Int64Formats)
		{
			const FString WideFormat(Format);
			for (const int64 Value : Int64s)
			{
				char Expected[128];
				std::snprintf(Expected, sizeof(Expected), Format, static_cast<long long>(Value));
				EXPECT_EQ(VeskStringToUtf8(FString::Printf(*WideFormat, Value)), Expected) << Format << " with " << Value;
			}
		}
		const char* FloatFormats[] = {"%f", "%.0f", "%.1f", "%.2f", "%10.3f", "%-10.3f|", "%+f", "% f", "%010.2f", "%#.0f", "%e", "%.0e", "%+.3e", "%E", "%g", "%.3g", "%.10g", "%G", "%#g", "%12g", "%.0g"};
		// 0.5, 1.5 and 2.5 are exact ties under "%.0f" and round to even, giving 0, 2 and 2. -0.0
		// and -0.00049 check that the sign survives rounding to zero, and 5e-324 is the smallest
		// positive double.
		const double Floats[] = {0.0, -0.0, 0.1, 0.5, 1.5, 2.5, -2.25, 1e-5, 123456789.0, 1e22, 1e300, 5e-324, 3.14159265358979, 999.9995, -0.00049};
		for (const char* Format : FloatFormats)
		{
			const FString WideFormat(Format);
			for (const double Value : Floats)
			{
				// 1e300 under "%f" has 301 integer digits, a point and six decimals, 308
				// characters, which would not fit the 128 bytes used for integers.
				char Expected[512];
				std::snprintf(Expected, sizeof(Expected), Format, Value);
				EXPECT_EQ(VeskStringToUtf8(FString::Printf(*WideFormat, Value)), Expected) << Format << " with " << Value;
			}
		}
	}

	TEST(FStringPrintf, MismatchedOrMissingArgumentsStaySafe)
	{
		// The C library would read garbage here; we print what we were given.
		EXPECT_FORMAT(TEXT("7"), TEXT("%s"), 7);
		// The conversion decides the output and the argument is converted to suit it: 2.9 is
		// truncated to 2, and the integer 3 gains decimals.
		EXPECT_FORMAT(TEXT("2"), TEXT("%d"), 2.9);
		EXPECT_FORMAT(TEXT("3.000000"), TEXT("%f"), 3);
		// A conversion with no argument left prints nothing while the text around it stays.
		// Surplus arguments are ignored, and an unknown conversion is copied as written.
		EXPECT_FORMAT(TEXT("a= b="), TEXT("a=%d b=%s"));
		EXPECT_FORMAT(TEXT("1 "), TEXT("%d %d"), 1);
		EXPECT_FORMAT(TEXT("1"), TEXT("%d"), 1, 2, 3);
		EXPECT_FORMAT(TEXT("%y %"), TEXT("%y %"));
		EXPECT_FORMAT(TEXT("0"), TEXT("%d"), TEXT("text"));
	}

	TEST(FStringPrintf, DoesNotDependOnTheProcessLocale)
	{
		// A comma-decimal locale must not leak into formatting.
		const FScopedCommaLocale Comma;
		// Without the comma locale the checks below would prove nothing, so the test stops here if
		// the switch failed.
		ASSERT_TRUE(Comma.IsActive()) << "could not switch to a comma-decimal locale";
		char Native[32];
		// This is the control: the C library has to print a comma first, otherwise the dot from
		// Printf could merely reflect an unchanged locale.
		std::snprintf(Native, sizeof(Native), "%.2f", 1.5);
		EXPECT_STREQ(Native, "1,50") << "the C library does follow the locale";
		EXPECT_FORMAT(TEXT("1.50"), TEXT("%.2f"), 1.5);
		EXPECT_FORMAT(TEXT("2.5e+00"), TEXT("%.1e"), 2.5);
		EXPECT_TRUE(FString::SanitizeFloat(0.25).Equals(TEXT("0.25")));
	}
}
