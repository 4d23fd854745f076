// The library's text rules as tables: URL encoding, verbs, the fixed
// Content-Type bytes and the file name a saved GET body takes.
#include "Core/VeskHTTPMethod.h"
#include "HttpTestSupport.h"

using namespace VeskHttpTest;

namespace
{
	TEST(VeskHTTPMethod, EncodeURLTable)
	{
		struct FCase
		{
			const char* What;
			// UTF-16, so a character above U+FFFF arrives as two code units that must become one
			// UTF-8 sequence: U+1F600 gives F0 9F 98 80.
			std::u16string Input;
			const char* Expected;
		};
		// A percent sign stays only when two hex digits follow. In "%2G%4%" none of the three
		// qualifies, so each becomes %25 and the result is "%252G%254%25".
		const FCase Cases[] = {
			{"space and a lone percent", u"a b%c", "a%20b%25c"},
			{"two-byte character", u"\u00e9", "%C3%A9"},
			{"three-byte character", u"\u6d4b", "%E6%B5%8B"},
			{"four-byte character", u"\U0001F600", "%F0%9F%98%80"},
			{"tilde stays, comma and asterisk do not", u"~,*", "~%2C%2A"},
			{"empty", u"", ""},
			{"all allowed characters", u"ABCXYZabcxyz0189-+=_.~:/#@?&", "ABCXYZabcxyz0189-+=_.~:/#@?&"},
			{"byte below 16 keeps its leading zero", u"a\tb", "a%09b"},
			{"zero code unit dropped", std::u16string(u"a\0b", 3), "ab"},
			{"existing triplets kept, either case", u"http://h/a%20b%2fc?x=%7E", "http://h/a%20b%2fc?x=%7E"},
			{"pre-signed query kept", u"http://h/o?Signature=ab%2Bc%3D&Expires=1", "http://h/o?Signature=ab%2Bc%3D&Expires=1"},
			{"broken triplets encoded", u"%2G%4%", "%252G%254%25"},
			{"reserved characters", u"<>\"[]{}|\\^`!$'();", "%3C%3E%22%5B%5D%7B%7D%7C%5C%5E%60%21%24%27%28%29%3B"},
		};
		for (const FCase& Case : Cases)
		{
			SCOPED_TRACE(Case.What);
			// The view carries its length, so the zero code unit in "a\0b" does not cut the input
			// short.
			const FString Input{std::u16string_view(Case.Input)};
			const FString Encoded = EncodeURL(Input);
			EXPECT_EQ(Utf8(Encoded), Case.Expected);
			// Encoding again changes nothing: no URL is encoded twice.
			EXPECT_EQ(Utf8(EncodeURL(Encoded)), Case.Expected);
		}
	}

	TEST(VeskHTTPMethod, VerbMapping)
	{
		// Only 0 to 3 have a verb of their own; numbers outside that range, such as 4, -1 and 255,
		// fall back to POST.
		const std::pair<int32, const char*> Cases[] = {{0, "POST"}, {1, "PUT"}, {2, "GET"}, {3, "DELETE"}, {4, "POST"}, {-1, "POST"}, {255, "POST"}};
		for (const auto& [Code, Verb] : Cases)
		{
			SCOPED_TRACE(Code);
			EXPECT_EQ(Utf8(VeskHTTP::VerbOf(Code)), Verb);
			// The enum is one byte wide, so -1 is tried through the integer overload alone.
			if (Code >= 0 && Code <= 255)
			{
				EXPECT_EQ(Utf8(VeskHTTP::VerbOf(static_cast<EVeskHTTPVerbType>(Code))), Verb);
			}
		}
	}

	TEST(VeskHTTPMethod, FixedContentTypesCarryTheirQuotes)
	{
		const std::string Form = Utf8(VeskHTTP::FormContentType);
		const std::string Multipart = Utf8(VeskHTTP::MultipartContentType);
		// The quotes belong to the value: 47 characters and two quotes make 49 here, 33 and two
		// make 35 below.
		EXPECT_EQ(Form, "\"application/x-www-form-urlencoded;charset=utf-8\"");
		EXPECT_EQ(Form.size(), 49u);
		EXPECT_EQ(Multipart, "\"multipart/form-data;charset=utf-8\"");
		EXPECT_EQ(Multipart.size(), 35u);
	}

	TEST(VeskHTTPMethod, SavedFileNameComesFromThePathAndStaysInItsFolder)
	{
		struct FCase
		{
			const char* URL;
			const char* Expected;
		};
		// The last path segment is cut out first and decoded afterwards. "..%2F..%2Fetc" is
		// therefore one segment that decodes to "../../etc" and is refused; decoding first would
		// have given "etc". An empty result means there is no usable name. "..a" passes, because
		// only the exact names "." and ".." stand for folders.
		const FCase Cases[] = {
			{"http://h/bucket/a.bin", "a.bin"},
			{"http://h/bucket/a.bin?x-sign=1&y=2", "a.bin"},
			{"http://h/bucket/a.bin#part", "a.bin"},
			{"http://h/bucket/a%20b%C3%A9.txt", "a b\xC3\xA9.txt"},
			{"http://h/bucket/", ""},
			{"http://h/bucket/..", ""},
			{"http://h/bucket/%2E%2E", ""},
			{"http://h/bucket/.", ""},
			{"http://h/bucket/..%2F..%2Fetc", ""},
			{"http://h/bucket/a%5Cb", ""},
			{"http://h/bucket/c%3Aevil", ""},
			{"http://h/bucket/a%00b", ""},
			{"http://h/bucket/..a", "..a"},
		};
		for (const FCase& Case : Cases)
		{
			SCOPED_TRACE(Case.URL);
			EXPECT_EQ(Utf8(VeskHTTP::SaveFileNameOfURL(Wide(Case.URL))), Case.Expected);
		}
	}
}
