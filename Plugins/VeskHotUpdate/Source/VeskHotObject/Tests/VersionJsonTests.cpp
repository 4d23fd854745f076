// The version records' JSON: the exact condensed text the writers produce and
// what the readers accept (other key case, member order, duplicates, the
// forms of Len and bDiscard, appending).
#include "VeskHotObject.h"

#include <gtest/gtest.h>

namespace
{
	// Converts to std::string so that expectations compare with plain literals and a failure
	// prints readable text.
	std::string Utf8(const FString& Text)
	{
		return TCHAR_TO_UTF8(*Text);
	}

	// Sets the Crc explicitly, which replaces the random one a new record starts with; without
	// that the written text could not be compared exactly.
	FRemoteDataDescribe Record(const TCHAR* Link, const TCHAR* Crc, int64 Len = 10)
	{
		FRemoteDataDescribe Data;
		Data.Link = Link;
		Data.Crc = Crc;
		Data.Len = Len;
		return Data;
	}
}

// A version made by the constructor already carries the name 1.0.0. Its empty Crc and empty
// Content are still written, so a reader finds all three members.
TEST(VersionJson, DefaultVersionWritesCondensed)
{
	FString Json;
	VersionInforToJson(FVersionInfor(), Json);
	EXPECT_EQ(Utf8(Json), R"({"Name":"1.0.0","Crc":"","Content":[]})");
}

// The two writers order the same members differently: inside a version's Content bDiscard comes
// last, while the single-record text has it straight after Crc. Both texts are compared whole, so
// moving a member in either writer fails here.
TEST(VersionJson, WritersKeepTheirMemberOrders)
{
	// The length 5000000000 is above 4294967295, the largest unsigned 32-bit number, so a writer
	// or reader that narrows Len would show up.
	FRemoteDataDescribe Data = Record(TEXT("http://h/a.pak"), TEXT("C1"), 5000000000);
	Data.bDiscard = true;
	Data.bMajorVersion = true;
	Data.InstallationPath = TEXT("NONE");
	FVersionInfor Version;
	Version.Name = TEXT("1.0.1");
	// The quote inside the Crc must come out escaped in the JSON text.
	Version.Crc = TEXT("X\"Y");
	// Set so that the exact text below proves the version's flag is left out, while the flag of
	// the record in Content is written.
	Version.bDiscard = true;
	Version.Content.Add(Data);
	FString Json;
	VersionInforToJson(Version, Json);
	EXPECT_EQ(Utf8(Json), R"({"Name":"1.0.1","Crc":"X\"Y","Content":[{"Len":5000000000,"Link":"http://h/a.pak","Crc":"C1","bMainVersion":true,"InstallationPath":"NONE","bDiscard":true}]})");
	FString Single;
	RemoteDataDescribeToJson(Data, Single);
	EXPECT_EQ(Utf8(Single), R"({"Len":5000000000,"Link":"http://h/a.pak","Crc":"C1","bDiscard":true,"bMainVersion":true,"InstallationPath":"NONE"})");

	FVersionInfor Back;
	ASSERT_TRUE(JsonToVersionInfor(Json, Back));
	EXPECT_FALSE(Back.bDiscard) << "the version's own flag has no JSON form";
	ASSERT_EQ(Back.Content.Num(), 1);
	EXPECT_EQ(Back.Content[0].Len, 5000000000);
	EXPECT_TRUE(Back.Content[0].bMajorVersion && Back.Content[0].bDiscard);
	FRemoteDataDescribe One;
	ASSERT_TRUE(JsonToRemoteDataDescribe(Single, One));
	EXPECT_EQ(One.Len, 5000000000);
	EXPECT_EQ(Utf8(One.InstallationPath), "NONE");
	FRemoteDataDescribe FromElementOrder;
	// The single-record reader gets the member order of the Content elements here and must find
	// the members by key, not by position.
	ASSERT_TRUE(JsonToRemoteDataDescribe(R"({"Len":7,"Link":"l","Crc":"c","bMainVersion":true,"InstallationPath":"p","bDiscard":false})", FromElementOrder));
	EXPECT_TRUE(FromElementOrder.bMajorVersion);
}

// Numbers, strings and booleans are all accepted for both members. Each value is read through a
// whole version text, so the reader of the Content elements is the one under test.
TEST(VersionJson, DiscardAndLenForms)
{
	struct FCase
	{
		// Spliced into the JSON as it stands, so a value that must arrive as a JSON string brings
		// its own quotes.
		const char* Value;
		bool bDiscard;
	};
	// The fractions fit rounding to the nearest whole number before the test for nonzero: 0.5
	// counts as 1 and sets the flag, 0.4 counts as 0. A negative number and 4294967296, which is 2
	// to the power of 32, both read as false although they are not zero.
	const FCase Cases[] = {{"true", true}, {"1", true}, {"0.5", true}, {"\"2\"", true}, {"false", false}, {"0", false}, {"0.4", false}, {"-1", false}, {"4294967296", false}};
	for (const FCase& Case : Cases)
	{
		FVersionInfor Version;
		const std::string Json = std::string(R"({"Content":[{"Link":"a","bDiscard":)") + Case.Value + "}]}";
		ASSERT_TRUE(JsonToVersionInfor(UTF8_TO_TCHAR(Json.c_str()), Version)) << Json;
		ASSERT_EQ(Version.Content.Num(), 1);
		EXPECT_EQ(Version.Content[0].bDiscard, Case.bDiscard) << Case.Value;
	}
	struct FLenCase
	{
		const char* Value;
		int64 Len;
	};
	// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. A string yields its leading
	// digits, 42 from 42abc, and 0 when it starts with none.
	const FLenCase LenCases[] = {{"5000000000", 5000000000}, {"2.5", 3}, {"-2.5", -3}, {"true", 1}, {"\"42abc\"", 42}, {"\"x\"", 0}};
	for (const FLenCase& Case : LenCases)
	{
		FVersionInfor Version;
		const std::string Json = std::string(R"({"Content":[{"Len":)") + Case.Value + "}]}";
		ASSERT_TRUE(JsonToVersionInfor(UTF8_TO_TCHAR(Json.c_str()), Version));
		EXPECT_EQ(Version.Content[0].Len, Case.Len) << Case.Value;
	}
}

// The counts trace as follows: one record is there before, the text holds two objects plus a
// number and a string, so the first read gives 1 + 2 = 3 records and the second 3 + 2 = 5.
TEST(VersionJson, ReaderFindsKeysInAnyCaseTakesTheLaterDuplicateAndAppends)
{
	// The name occurs twice in different letter case; both spellings mean the same member, and the
	// later value 2.1 wins.
	const FString Json = TEXT(R"({"name":"2.0","CRC":"ab","NAME":"2.1","content":[{"LINK":"x","len":3},{"link":"y","crc":"Q"}, 7, "s"]})");
	FVersionInfor Version;
	Version.Content.Add(Record(TEXT("old"), TEXT("O")));
	ASSERT_TRUE(JsonToVersionInfor(Json, Version));
	EXPECT_EQ(Utf8(Version.Name), "2.1");
	EXPECT_EQ(Utf8(Version.Crc), "ab");
	ASSERT_EQ(Version.Content.Num(), 3) << "appended to what was there; elements that are no objects skipped";
	EXPECT_EQ(Utf8(Version.Content[1].Link), "x");
	EXPECT_EQ(Version.Content[1].Len, 3);
	EXPECT_EQ(Version.Content[1].Crc.Len(), 32) << "no Crc given: a random 32-digit one";
	// A newly made record draws its own random Crc, so equality here would mean that the value is
	// fixed, not random.
	EXPECT_NE(Version.Content[1].Crc, FRemoteDataDescribe().Crc);
	EXPECT_EQ(Utf8(Version.Content[2].Crc), "Q");

	ASSERT_TRUE(JsonToVersionInfor(Json, Version));
	EXPECT_EQ(Version.Content.Num(), 5) << "reading twice doubles the content";
}

TEST(VersionJson, ReadersRefuseWhatIsNotAnObject)
{
	// Covers empty text, a web error page, valid JSON of other kinds (array, string, null) and an
	// object that breaks off in the middle.
	for (const TCHAR* Bad : {TEXT(""), TEXT("<html>404</html>"), TEXT("[1,2]"), TEXT("\"text\""), TEXT("{\"Name\":"), TEXT("null")})
	{
		FVersionInfor Version;
		Version.Name = TEXT("keep");
		EXPECT_FALSE(JsonToVersionInfor(Bad, Version)) << Utf8(Bad);
		EXPECT_EQ(Utf8(Version.Name), "keep");
		FRemoteDataDescribe One;
		EXPECT_FALSE(JsonToRemoteDataDescribe(Bad, One));
		FVersionList List;
		EXPECT_FALSE(JsonToVersionList(Bad, List));
	}
	// Filled beforehand, so the check below can tell a member that was emptied from one that was
	// never touched. An empty object is still an object, hence the read succeeds.
	FRemoteDataDescribe Empty = Record(TEXT("l"), TEXT("c"));
	ASSERT_TRUE(JsonToRemoteDataDescribe(TEXT("{}"), Empty));
	EXPECT_TRUE(Empty.Link.IsEmpty() && Empty.Crc.IsEmpty() && Empty.Len == 0) << "the single-record reader empties what is missing";
}

TEST(VersionJson, ListRoundTripAndMissingMembers)
{
	FVersionList List;
	List.Name = TEXT("L");
	List.Crc = TEXT("C");
	List.Content = {TEXT("a"), TEXT("b")};
	FString Json;
	VersionListToJson(List, Json);
	EXPECT_EQ(Utf8(Json), R"({"Name":"L","Crc":"C","Content":["a","b"]})");
	FVersionList Back;
	ASSERT_TRUE(JsonToVersionList(Json, Back));
	EXPECT_EQ(Back.Content.Num(), 2);
	FVersionList Partial;
	// Content is required for a list: without it the reader returns false, but only after Name has
	// been stored. A caller must therefore not take false to mean that the record is unchanged.
	EXPECT_FALSE(JsonToVersionList(TEXT(R"({"Name":"N","Crc":"C"})"), Partial));
	EXPECT_EQ(Utf8(Partial.Name), "N") << "fields read so far stay set";
}
