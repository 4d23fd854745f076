/*
 * Checks conversion between UTF-8, UTF-16 and single-byte text in both directions. The same rows
 * go through the string functions VeskUtf8ToString and VeskStringToUtf8 and through the converter
 * objects FUTF8ToTCHAR and FTCHARToUTF8, whose results must agree. Valid input has to survive the
 * round trip, with iconv as an independent judge for the scalar values from 1 upward. Malformed
 * input has to turn into a fixed number of replacement characters.
 */
#include "CoreTestPrinters.h"

#include "Containers/StringConv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iconv.h>
#include <string>

namespace
{
	TEST(StringConv, Utf8RoundTripsEveryPlaneThroughUtf16)
	{
		struct FRow
		{
			std::string Utf8;
			std::u16string Utf16;
		};
		const FRow Rows[] = {
			{"", u""},
			{"plain ascii", u"plain ascii"},
			{"caf\xC3\xA9", u"caf\u00E9"},
			{"\xE4\xBD\xA0\xE5\xA5\xBD", u"\u4F60\u597D"},
			{"\xF0\x9F\x98\x80", u"\U0001F600"}, // a surrogate pair in UTF-16
			{"a\xF4\x8F\xBF\xBFz", u"a\U0010FFFFz"},
			{"\xEF\xBF\xBF", u"\uFFFF"},
			{"\xC2\x80", u"\u0080"},
		};
		for (const FRow& Row : Rows)
		{
			const FString Wide = VeskUtf8ToString(Row.Utf8);
			// The length is passed explicitly so that the comparison covers the whole string and
			// does not depend on the terminator.
			EXPECT_EQ(std::u16string(*Wide, Wide.Len()), Row.Utf16) << Row.Utf8;
			EXPECT_EQ(VeskStringToUtf8(Wide), Row.Utf8);

			const FUTF8ToTCHAR ToWide(Row.Utf8.c_str());
			EXPECT_EQ(std::u16string(ToWide.Get(), ToWide.Length()), Row.Utf16);
			// Length leaves out the terminator, which must still be there because callers use Get
			// as a C string.
			EXPECT_EQ(ToWide.Get()[ToWide.Length()], 0);
			const FTCHARToUTF8 ToNarrow(Row.Utf16.c_str());
			EXPECT_EQ(std::string(ToNarrow.Get(), ToNarrow.Length()), Row.Utf8);
			EXPECT_EQ(std::strlen(ToNarrow.Get()), static_cast<size_t>(ToNarrow.Length()));
		}
		EXPECT_EQ(FUTF8ToTCHAR(u8"\u00E9").Length(), 1);
	}

	// Every Unicode scalar value, checked against the C library's iconv.
	TEST(StringConv, AllScalarValuesAgreeWithIconv)
	{
		std::u16string Wide;
		for (uint32 CodePoint = 1; CodePoint <= 0x10FFFF; ++CodePoint)
		{
			// Surrogates are not scalar values and have no valid UTF-8 form, so they would spoil
			// the round trip.
			if (CodePoint >= 0xD800 && CodePoint <= 0xDFFF)
			{
				continue;
			}
			if (CodePoint < 0x10000)
			{
				Wide.push_back(static_cast<char16_t>(CodePoint));
			}
			else
			{
				// Code points above 0xFFFF are split into two units of ten bits each. For U+1F600
				// the offset is 0xF600: the upper bits 0x3D give 0xD83D and the lower bits 0x200
				// give 0xDE00.
				Wide.push_back(static_cast<char16_t>(0xD800 + ((CodePoint - 0x10000) >> 10)));
				Wide.push_back(static_cast<char16_t>(0xDC00 + ((CodePoint - 0x10000) & 0x3FF)));
			}
		}
		const std::string Ours = VeskStringToUtf8(FString(std::u16string_view(Wide)));

		// Naming the byte order keeps iconv from looking for a byte order mark. The units are
		// passed as they lie in memory, so this expects a little-endian machine.
		iconv_t Converter = iconv_open("UTF-8", "UTF-16LE");
		ASSERT_NE(Converter, reinterpret_cast<iconv_t>(-1));
		// Four bytes per unit is ample: a single unit needs at most three bytes and a surrogate
		// pair needs four for its two units.
		std::string Oracle(Wide.size() * 4, '\0');
		char* In = reinterpret_cast<char*>(Wide.data());
		size_t InLeft = Wide.size() * sizeof(char16_t);
		char* Out = Oracle.data();
		size_t OutLeft = Oracle.size();
		ASSERT_NE(iconv(Converter, &In, &InLeft, &Out, &OutLeft), static_cast<size_t>(-1));
		iconv_close(Converter);
		// iconv lowers OutLeft by what it wrote, so subtracting the rest trims the buffer to the
		// real output.
		Oracle.resize(Oracle.size() - OutLeft);

		EXPECT_TRUE(Ours == Oracle) << "UTF-16 to UTF-8 differs from iconv";
		const FString Back = VeskUtf8ToString(Ours);
		EXPECT_TRUE(std::u16string_view(*Back, Back.Len()) == Wide) << "UTF-8 back to UTF-16 is not the identity";
	}

	TEST(StringConv, InvalidInputBecomesReplacementCharacters)
	{
		struct FUtf8Row
		{
			std::string Utf8;
			std::u16string Expected;
		};
		// One replacement stands for the longest prefix that could still have begun a valid
		// sequence. E4 BD is such a prefix and yields one. After E0 the byte 80 is not allowed, so
		// E0 80 AF yields three.
		const FUtf8Row Utf8Rows[] = {
			{"a\x80z", u"a\uFFFDz"},                    // stray continuation byte
			{"a\xC3", u"a\uFFFD"},                      // truncated at the end
			{"\xC3z", u"\uFFFDz"},                      // lead without continuation
			{"\xC0\xAF", u"\uFFFD\uFFFD"},              // overlong '/'
			{"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},    // overlong, three bytes
			{"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},    // encoded surrogate
			{"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
			{"\xE4\xBDz", u"\uFFFDz"},                  // maximal subpart replaced once
			{"\xFF\xFE", u"\uFFFD\uFFFD"},
			{"\xF0\x9F\x98", u"\uFFFD"},
		};
		for (const FUtf8Row& Row : Utf8Rows)
		{
			const FString Wide = VeskUtf8ToString(Row.Utf8);
			EXPECT_EQ(std::u16string(*Wide, Wide.Len()), Row.Expected) << testing::PrintToString(Row.Utf8);
		}

		struct FUtf16Row
		{
			std::u16string Utf16;
			std::string Expected;
		};
		const FUtf16Row Utf16Rows[] = {
			{std::u16string(u"a") + char16_t(0xD800) + u"b", "a\xEF\xBF\xBD" "b"},
			{std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},
			{std::u16string(1, char16_t(0xD83D)), "\xEF\xBF\xBD"},
			{std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
		};
		for (const FUtf16Row& Row : Utf16Rows)
		{
			EXPECT_EQ(VeskStringToUtf8(FString(std::u16string_view(Row.Utf16))), Row.Expected);
		}
	}

	TEST(StringConv, MacrosYieldTemporariesForCallArgumentsAndAnsiIsByteWise)
	{
		const FString S(TEXT("\u00FCber \u4E2D"));
		EXPECT_STREQ(TCHAR_TO_UTF8(*S), "\xC3\xBC" "ber \xE4\xB8\xAD");
		EXPECT_TRUE(FString(UTF8_TO_TCHAR("\xC3\xBC")).Equals(TEXT("\u00FC")));
		// The ANSI form has one byte per character: U+00FC fits as FC, while U+4E2D does not fit
		// and becomes a question mark.
		EXPECT_STREQ(TCHAR_TO_ANSI(*S), "\xFC" "ber ?");
		EXPECT_TRUE(FString(ANSI_TO_TCHAR("\xFC")).Equals(TEXT("\u00FC")));
		EXPECT_STREQ(TCHAR_TO_UTF8(static_cast<const TCHAR*>(nullptr)), "");
		const uint8 Bytes[] = {0xC3, 0xA4, 0};
		EXPECT_TRUE(FString(UTF8_TO_TCHAR(Bytes)).Equals(TEXT("\u00E4")));
		EXPECT_TRUE(FString(UTF8_TO_TCHAR(u8"\u00E4")).Equals(TEXT("\u00E4")));
		// The count is in source units: five bytes cover "abc" and the two-byte U+00E9, giving
		// four characters and leaving out "zzz". In the next line one UTF-16 unit becomes two
		// bytes.
		EXPECT_EQ(FUTF8ToTCHAR("abc\xC3\xA9zzz", 5).Length(), 4);
		EXPECT_EQ(FTCHARToUTF8(TEXT("\u00E9\u00E9"), 1).Length(), 2);
	}
}
