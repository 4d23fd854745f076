// Reflected structs to and from JSON: key case, enums by name, nested structs
// and arrays, flags, and what a failed or partial read leaves behind.
#include "JsonObjectConverter.h"
#include "Logging/LogCapture.h"

#include <gtest/gtest.h>
#include <string>

// The values run 0, 1, 2 in this order, and the tests depend on it: the number 2 must read as
// Angry.
enum class EJsonTestMood : uint8
{
	Calm,
	Happy,
	Angry
};
VESK_ENUM(EJsonTestMood, Calm, Happy, Angry)

struct FJsonTestInner
{
	VESK_STRUCT(FJsonTestInner)

	FString Label;
	int32 Count = 0;
};

// Holds scalars, text kinds, an enum, a nested struct, and arrays of structs, strings and enums,
// so one record exercises most paths of the converter. UserID is spelled with "ID" to bring in
// that key rule.
struct FJsonTestRecord
{
	VESK_STRUCT(FJsonTestRecord)

	int32 UserID = 0;
	FString Name;
	float Ratio = 0.5f;
	double Precise = 0.0;
	bool bEnabled = false;
	int64 Big = 0;
	uint8 Small = 0;
	EJsonTestMood Mood = EJsonTestMood::Calm;
	FName Tag;
	FText Title;
	FJsonTestInner Inner;
	TArray<FJsonTestInner> Items;
	TArray<FString> Words;
	TArray<EJsonTestMood> Moods;
	FString Secret;
};

// The map has no JSON form and sits between two plain fields, so a test can tell whether
// conversion carries on past it.
struct FJsonTestWithMap
{
	VESK_STRUCT(FJsonTestWithMap)

	int32 Before = 0;
	TMap<FString, int32> Table;
	int32 After = 0;
};

IMPLEMENT_VESK_STRUCT(FJsonTestInner, "/Script/JsonUtilitiesTests")
{
	VESK_PROPERTY(Label);
	VESK_PROPERTY(Count);
}

IMPLEMENT_VESK_STRUCT(FJsonTestRecord, "/Script/JsonUtilitiesTests")
{
	// Registration order is the order of the written keys, so moving a line or adding an unflagged
	// field changes the text expected below. The flag test counts on CPF_SaveGame being on exactly
	// two fields.
	VESK_PROPERTY(UserID, CPF_SaveGame);
	VESK_PROPERTY(Name, CPF_SaveGame);
	VESK_PROPERTY(Ratio);
	VESK_PROPERTY(Precise);
	VESK_PROPERTY(bEnabled);
	VESK_PROPERTY(Big);
	VESK_PROPERTY(Small);
	VESK_PROPERTY(Mood);
	VESK_PROPERTY(Tag);
	VESK_PROPERTY(Title);
	VESK_PROPERTY(Inner);
	VESK_PROPERTY(Items);
	VESK_PROPERTY(Words);
	VESK_PROPERTY(Moods);
	// The flag lets tests leave this field out through SkipFlags.
	VESK_PROPERTY(Secret, CPF_Transient);
}

IMPLEMENT_VESK_STRUCT(FJsonTestWithMap, "/Script/JsonUtilitiesTests")
{
	VESK_PROPERTY(Before);
	VESK_PROPERTY(Table);
	VESK_PROPERTY(After);
}

namespace
{
	// FString's == ignores case, which would let a wrongly cased key or name pass.
	bool Same(const FString& A, const FString& B) { return A.Len() == B.Len() && A.Equals(B, ESearchCase::CaseSensitive); }

	// Gives gtest a string it can print in failure messages.
	std::string Utf8(const FString& Text) { return VeskStringToUtf8(Text); }

	// Sets each field to something other than its default, so a field that is lost on the way
	// shows up as a difference.
	FJsonTestRecord FilledRecord()
	{
		FJsonTestRecord Record;
		Record.UserID = 7;
		// The quotes make the writer escape and the reader unescape.
		Record.Name = TEXT("Ann \"A\"");
		Record.Ratio = 0.25f;
		Record.Precise = 0.1;
		Record.bEnabled = true;
		// This is -2^53, the edge of the range in which a double holds each integer exactly, so
		// the value survives the trip through a JSON number.
		Record.Big = -9007199254740992LL;
		Record.Small = 200;
		Record.Mood = EJsonTestMood::Angry;
		Record.Tag = FName(TEXT("TagOne"));
		Record.Title = FText::FromString(TEXT("Hello"));
		Record.Inner.Label = TEXT("in");
		Record.Inner.Count = 3;
		FJsonTestInner Item;
		Item.Label = TEXT("first");
		Item.Count = 1;
		Record.Items.Add(Item);
		Item.Label = TEXT("second");
		Item.Count = 2;
		Record.Items.Add(Item);
		Record.Words.Add(TEXT("x"));
		Record.Words.Add(TEXT("y"));
		Record.Moods.Add(EJsonTestMood::Happy);
		Record.Moods.Add(EJsonTestMood::Calm);
		Record.Secret = TEXT("s3cret");
		return Record;
	}

	// Secret is not compared, because the round trip leaves it out and checks it separately.
	// Floating-point values are compared exactly: text and back must not lose a bit.
	void ExpectSameRecord(const FJsonTestRecord& A, const FJsonTestRecord& B)
	{
		EXPECT_EQ(A.UserID, B.UserID);
		EXPECT_TRUE(Same(A.Name, B.Name));
		EXPECT_EQ(A.Ratio, B.Ratio);
		EXPECT_EQ(A.Precise, B.Precise);
		EXPECT_EQ(A.bEnabled, B.bEnabled);
		EXPECT_EQ(A.Big, B.Big);
		EXPECT_EQ(A.Small, B.Small);
		EXPECT_EQ(A.Mood, B.Mood);
		EXPECT_TRUE(Same(A.Tag.ToString(), B.Tag.ToString()));
		EXPECT_TRUE(Same(A.Title.ToString(), B.Title.ToString()));
		EXPECT_TRUE(Same(A.Inner.Label, B.Inner.Label));
		EXPECT_EQ(A.Inner.Count, B.Inner.Count);
		// ASSERT leaves this helper when the counts differ, before the loop can index past the
		// shorter array. It does not stop the calling test.
		ASSERT_EQ(A.Items.Num(), B.Items.Num());
		for (int32 Index = 0; Index < A.Items.Num(); ++Index)
		{
			EXPECT_TRUE(Same(A.Items[Index].Label, B.Items[Index].Label));
			EXPECT_EQ(A.Items[Index].Count, B.Items[Index].Count);
		}
		ASSERT_EQ(A.Words.Num(), B.Words.Num());
		for (int32 Index = 0; Index < A.Words.Num(); ++Index)
		{
			EXPECT_TRUE(Same(A.Words[Index], B.Words[Index]));
		}
		EXPECT_TRUE(A.Moods == B.Moods);
	}
}

TEST(JsonObjectConverter, StandardizeCaseLowersTheFirstLetterAndWritesIdForID)
{
	// "bEnabled" already starts in lower case and stays as it is; "URL" shows that only the first
	// letter is lowered.
	const std::pair<const TCHAR*, const TCHAR*> Cases[] = {
		{TEXT("UserID"), TEXT("userId")},
		{TEXT("Name"), TEXT("name")},
		{TEXT("bEnabled"), TEXT("bEnabled")},
		{TEXT("URL"), TEXT("uRL")},
		{TEXT("TaskIDList"), TEXT("taskIdList")},
		// The letter is lowered first, so a leading ID loses the pair.
		{TEXT("ID"), TEXT("iD")},
		{TEXT(""), TEXT("")},
	};
	for (const auto& [In, Expected] : Cases)
	{
		EXPECT_TRUE(Same(FJsonObjectConverter::StandardizeCase(In), Expected)) << Utf8(In);
	}
}

TEST(JsonObjectConverter, WritesFieldsInOrderWithStandardKeysAndEnumNames)
{
	// Starts with text in it, so the exact comparison shows that the result replaces the old
	// content and is not appended.
	FString Out = TEXT("old");
	ASSERT_TRUE(FJsonObjectConverter::UStructToJsonObjectString(FilledRecord(), Out, 0, CPF_Transient, 0, nullptr, false));
	// 0.1 has no exact binary form and is written with 17 significant digits, enough to read back
	// the same double; 0.25 is exact and stays short. Secret is missing because CPF_Transient is
	// passed as SkipFlags.
	const FString Expected = TEXT("{\"userId\":7,\"name\":\"Ann \\\"A\\\"\",\"ratio\":0.25,\"precise\":0.10000000000000001,\"bEnabled\":true,")
		TEXT("\"big\":-9007199254740992,\"small\":200,\"mood\":\"Angry\",\"tag\":\"TagOne\",\"title\":\"Hello\",")
		TEXT("\"inner\":{\"label\":\"in\",\"count\":3},\"items\":[{\"label\":\"first\",\"count\":1},{\"label\":\"second\",\"count\":2}],")
		TEXT("\"words\":[\"x\",\"y\"],\"moods\":[\"Happy\",\"Calm\"]}");
	EXPECT_TRUE(Same(Out, Expected)) << Utf8(Out);

	FString Pretty;
	FJsonTestInner Inner;
	Inner.Label = TEXT("a");
	// Uses the defaults, which are pretty printing from indent level 0. The expected text fixes
	// the CRLF line ends, the tab and the space after the colon, and shows that a field still at
	// its default is written.
	ASSERT_TRUE(FJsonObjectConverter::UStructToJsonObjectString(Inner, Pretty));
	EXPECT_TRUE(Same(Pretty, TEXT("{\r\n\t\"label\": \"a\",\r\n\t\"count\": 0\r\n}"))) << Utf8(Pretty);
}

TEST(JsonObjectConverter, FlagsChooseTheFieldsOnBothWays)
{
	const FJsonTestRecord Record = FilledRecord();
	const TSharedPtr<FJsonObject> All = FJsonObjectConverter::UStructToJsonObject(Record);
	ASSERT_TRUE(All.IsValid());
	EXPECT_TRUE(All->HasField(TEXT("secret")));

	// With CheckFlags set, an unflagged field is left out, which leaves UserID and Name.
	const TSharedPtr<FJsonObject> SaveGame = FJsonObjectConverter::UStructToJsonObject(Record, CPF_SaveGame);
	ASSERT_TRUE(SaveGame.IsValid());
	EXPECT_EQ(SaveGame->Values.Num(), 2);
	EXPECT_TRUE(SaveGame->HasField(TEXT("userId")) && SaveGame->HasField(TEXT("name")));

	FJsonTestRecord Read;
	// The object does contain "secret", as checked above, so an empty Read.Secret shows that
	// SkipFlags works while reading too.
	ASSERT_TRUE(FJsonObjectConverter::JsonObjectToUStruct(All.ToSharedRef(), &Read, 0, CPF_Transient));
	EXPECT_TRUE(Read.Secret.IsEmpty());
	EXPECT_EQ(Read.UserID, 7);
}

TEST(JsonObjectConverter, ReadsKeysInAnyCaseEnumsByNameOrNumberAndKeepsMissingFields)
{
	// These three values are set beforehand to tell keeping from replacing: the JSON has no "name"
	// and no label inside "inner", but it does have "words".
	FJsonTestRecord Record;
	Record.Name = TEXT("kept");
	Record.Inner.Label = TEXT("inner kept");
	Record.Words.Add(TEXT("replaced"));
	// Each value differs from its field in key case, in JSON type or in form: a fraction for an
	// integer, text for a float, a number for a bool, a number for a name. The keys "unknown" and
	// "extra" match no field and must not cause a failure.
	const FString Json = TEXT("{\"USERID\":12.6,\"RATIO\":\"0.75\",\"benabled\":1,\"Big\":4e15,\"small\":255,\"mood\":\"eJsonTestMood::happy\",")
		TEXT("\"Tag\":3,\"title\":true,\"inner\":{\"COUNT\":9,\"unknown\":1},\"words\":[\"a\",2],\"moods\":[2,\"calm\"],\"extra\":[1,2]}");
	ASSERT_TRUE(FJsonObjectConverter::JsonObjectStringToUStruct(Json, &Record));
	// 12.6 is rounded to 13, not cut to 12.
	EXPECT_EQ(Record.UserID, 13);
	EXPECT_TRUE(Same(Record.Name, TEXT("kept")));
	EXPECT_EQ(Record.Ratio, 0.75f);
	EXPECT_TRUE(Record.bEnabled);
	EXPECT_EQ(Record.Big, 4000000000000000LL);
	EXPECT_EQ(Record.Small, 255);
	EXPECT_EQ(Record.Mood, EJsonTestMood::Happy);
	EXPECT_TRUE(Same(Record.Tag.ToString(), TEXT("3")));
	EXPECT_TRUE(Same(Record.Title.ToString(), TEXT("true")));
	// A nested struct is merged: "COUNT" is read, and the label without a key stays.
	EXPECT_TRUE(Same(Record.Inner.Label, TEXT("inner kept")));
	EXPECT_EQ(Record.Inner.Count, 9);
	// An array is replaced: the earlier element is gone, and the number 2 arrives as the text "2".
	ASSERT_EQ(Record.Words.Num(), 2);
	EXPECT_TRUE(Same(Record.Words[0], TEXT("a")));
	EXPECT_TRUE(Same(Record.Words[1], TEXT("2")));
	ASSERT_EQ(Record.Moods.Num(), 2);
	EXPECT_EQ(Record.Moods[0], EJsonTestMood::Angry);
	EXPECT_EQ(Record.Moods[1], EJsonTestMood::Calm);
}

TEST(JsonObjectConverter, RoundTripGivesTheSameRecord)
{
	const FJsonTestRecord Record = FilledRecord();
	// Both layouts must parse back to the same values.
	for (const bool bPretty : {false, true})
	{
		FString Text;
		ASSERT_TRUE(FJsonObjectConverter::UStructToJsonObjectString(Record, Text, 0, CPF_Transient, 0, nullptr, bPretty));
		// A new record on each pass, so values from the first layout can't hide a loss in the
		// second.
		FJsonTestRecord Read;
		// No flags are given here: Secret stays empty because the text never held it.
		ASSERT_TRUE(FJsonObjectConverter::JsonObjectStringToUStruct(Text, &Read));
		ExpectSameRecord(Record, Read);
		EXPECT_TRUE(Read.Secret.IsEmpty());
	}
}

TEST(JsonObjectConverter, FailedReadsReportFalse)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Json;
		// False when the text can't be parsed as an object. The read then stops before the struct,
		// so the record must be unchanged; in the other cases the failure comes from a field.
		bool bParses;
	};
	const FCase Cases[] = {
		{"not json", TEXT("{\"userId\":"), false},
		{"array at the top", TEXT("[{\"userId\":1}]"), false},
		{"unknown enum name", TEXT("{\"mood\":\"Sleepy\"}"), true},
		{"number out of range", TEXT("{\"small\":256}"), true},
		{"object for a number", TEXT("{\"userId\":{}}"), true},
		{"text for a struct", TEXT("{\"inner\":\"x\"}"), true},
		{"object for an array", TEXT("{\"words\":{}}"), true},
		{"bad array element", TEXT("{\"items\":[{\"count\":1},3]}"), true},
		{"null for a text", TEXT("{\"name\":null}"), true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Made anew for each case, so a warning from an earlier one is not counted.
		FVeskLogCapture Capture;
		FJsonTestRecord Record = FilledRecord();
		EXPECT_FALSE(FJsonObjectConverter::JsonObjectStringToUStruct(Case.Json, &Record));
		// At least one and not exactly one, since a failure inside a nested struct logs once per
		// level.
		EXPECT_GE(Capture.Count(FName(TEXT("LogJson")), ELogVerbosity::Warning), 1);
		if (!Case.bParses)
		{
			ExpectSameRecord(Record, FilledRecord());
			// The text itself never reaches the log.
			EXPECT_FALSE(Capture.Contains(TEXT("userId")));
		}
	}
}

TEST(JsonObjectConverter, FieldsWithoutAJsonFormFailButTheOthersConvert)
{
	FJsonTestWithMap Value;
	Value.Before = 1;
	Value.Table.Add(TEXT("k"), 2);
	Value.After = 3;
	FVeskLogCapture Capture;
	const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	// Calls the overload that fills a given object. The templated one returns null on failure, and
	// the fields that did convert could not be checked.
	EXPECT_FALSE(FJsonObjectConverter::UStructToJsonObject(FJsonTestWithMap::StaticStruct(), &Value, Object));
	EXPECT_EQ(Object->GetNumberField(TEXT("before")), 1.0);
	EXPECT_EQ(Object->GetNumberField(TEXT("after")), 3.0);
	EXPECT_FALSE(Object->HasField(TEXT("table")));
	EXPECT_TRUE(Capture.Contains(TEXT("Unhandled property type")));

	FJsonTestWithMap Read;
	// Without a "table" key the map is never looked at, so the same struct reads without failure.
	EXPECT_TRUE(FJsonObjectConverter::JsonObjectStringToUStruct(TEXT("{\"before\":5}"), &Read));
	EXPECT_EQ(Read.Before, 5);
	EXPECT_FALSE(FJsonObjectConverter::JsonObjectStringToUStruct(TEXT("{\"table\":{\"k\":1},\"after\":6}"), &Read));
	// "after" is registered behind the failing map and is still read.
	EXPECT_EQ(Read.After, 6);
}

TEST(JsonObjectConverter, ArrayTextReadsIntoAnArrayOfStructs)
{
	TArray<FJsonTestInner> Items;
	// Starts longer than the JSON array, so the count has to shrink from 5 to 2.
	Items.AddDefaulted(5);
	ASSERT_TRUE(FJsonObjectConverter::JsonArrayStringToUStruct(TEXT("[{\"label\":\"a\",\"count\":1},{\"Count\":2}]"), &Items));
	ASSERT_EQ(Items.Num(), 2);
	EXPECT_TRUE(Same(Items[0].Label, TEXT("a")));
	EXPECT_EQ(Items[1].Count, 2);
	EXPECT_TRUE(Items[1].Label.IsEmpty());

	// An object at the top fails in ParseArray, before the array is resized, so the two items
	// remain.
	EXPECT_FALSE(FJsonObjectConverter::JsonArrayStringToUStruct(TEXT("{\"label\":\"a\"}"), &Items));
	EXPECT_EQ(Items.Num(), 2);
	// This text is a valid array and fails later, at the check that its element is an object.
	EXPECT_FALSE(FJsonObjectConverter::JsonArrayStringToUStruct(TEXT("[1]"), &Items));
}
