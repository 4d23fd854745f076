/*
 * Pins the JSON form of the user record from both sides: the exact text written, what the reader
 * accepts or ignores, and a round trip through both.
 */
#include "ServerCommon.h"

#include <gtest/gtest.h>

namespace
{
	// Narrows each character to one char, which is enough for the ASCII text compared with it
	// here.
	std::string Utf8(const FString& Text)
	{
		std::string Out;
		for (int32 i = 0; i < Text.Len(); ++i)
		{
			Out.push_back((char)(*Text)[i]);
		}
		return Out;
	}
}

TEST(ServerCommon, UserDataIsWrittenCondensedInKeyOrderWithANumericUserID)
{
	struct FCase
	{
		FServerUserData Data;
		const char* Json;
	};
	FServerUserData Named;
	Named.UserID = -1;
	Named.Name = TEXT("Ann");
	Named.Email = TEXT("a@b.c");
	// The quotes inside the URL check that the writer escapes them.
	Named.URL = TEXT("http://x/\"q\"");
	Named.UserLogin = TEXT("ann");
	Named.CRC = TEXT("00FF");
	const FCase Cases[] = {
		{FServerUserData(), R"({"Email":"","UserID":0,"Name":"","URL":"","UserLogin":"","CRC":""})"},
		{Named, R"({"Email":"a@b.c","UserID":-1,"Name":"Ann","URL":"http://x/\"q\"","UserLogin":"ann","CRC":"00FF"})"},
	};
	for (const FCase& Case : Cases)
	{
		FString Out;
		ServerCommon::UserDataToJson(Case.Data, Out);
		EXPECT_EQ(Utf8(Out), Case.Json);
	}
}

TEST(ServerCommon, UserDataReadsObjectsAndLeavesEverythingElseAlone)
{
	FServerUserData Filled;
	Filled.UserID = 5;
	Filled.Name = TEXT("kept");
	Filled.CRC = TEXT("kept");

	// Broken text, an array, an empty string and a bare string are not objects, so the filled
	// record must survive each of them.
	const TCHAR* Ignored[] = {TEXT("not json"), TEXT("[1,2]"), TEXT(""), TEXT("\"text\"")};
	for (const TCHAR* Text : Ignored)
	{
		FServerUserData Out = Filled;
		ServerCommon::JsonToUserData(Text, Out);
		EXPECT_EQ(Out.UserID, 5);
		EXPECT_TRUE(Out.Name.Equals(TEXT("kept"), ESearchCase::CaseSensitive));
	}

	FServerUserData Out = Filled;
	// Starts from the filled record to show that an object with missing keys clears the old texts
	// instead of keeping them.
	ServerCommon::JsonToUserData(TEXT("{\"UserID\":12.9}"), Out);
	EXPECT_EQ(Out.UserID, 12);
	EXPECT_TRUE(Out.Name.IsEmpty());
	EXPECT_TRUE(Out.CRC.IsEmpty());

	ServerCommon::JsonToUserData(TEXT("{\"UserID\":-3.7,\"Name\":\"Bo\",\"Email\":\"e\",\"URL\":\"u\",\"UserLogin\":\"l\",\"CRC\":\"c\"}"), Out);
	// Truncation gives -3 where rounding down would give -4.
	EXPECT_EQ(Out.UserID, -3);
	EXPECT_EQ(Utf8(Out.Name + Out.Email + Out.URL + Out.UserLogin + Out.CRC), "Boeulc");

	// What the writer makes the reader takes back.
	FServerUserData Source;
	Source.UserID = 77;
	// The non-ASCII name is compared as FString, not through Utf8.
	Source.Name = TEXT("Zoë");
	FString Json;
	ServerCommon::UserDataToJson(Source, Json);
	FServerUserData Back;
	ServerCommon::JsonToUserData(Json, Back);
	EXPECT_EQ(Back.UserID, 77);
	EXPECT_TRUE(Back.Name.Equals(Source.Name, ESearchCase::CaseSensitive));
}
