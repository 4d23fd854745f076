// What callers of FJsonSerializer::Deserialize rely on: which texts parse,
// that every failure is a clean false with the output untouched, and what the
// document holds afterwards.
#include "JsonTestHelpers.h"

#include <string>

using namespace JsonTest;

namespace
{
	// Builds Depth opening brackets followed by as many closing ones, so Nested(3) is [[[]]]. The
	// innermost array is empty, which makes Depth the exact number of arrays, the same count that
	// MaxDepth limits.
	FString Nested(int32 Depth)
	{
		const std::u16string Text = std::u16string(static_cast<size_t>(Depth), u'[') + std::u16string(static_cast<size_t>(Depth), u']');
		return FString(std::u16string_view(Text));
	}

	struct FDeserializeResults
	{
		bool bObject;
		bool bArray;
		bool bValue;
	};

	// Runs one text through the object, array and value forms and returns which succeeded, so a
	// test only states the expected outcome. The rule that a failure leaves its output alone is
	// checked here for all three forms, whichever test calls it.
	FDeserializeResults DeserializeAllForms(const FString& Text)
	{
		// Each output starts as a sentinel that a failure must leave in place.
		const TSharedPtr<FJsonObject> SentinelObject = MakeShared<FJsonObject>();
		const TSharedPtr<FJsonValue> SentinelValue = MakeShared<FJsonValueString>(TEXT("sentinel"));

		TSharedPtr<FJsonObject> Object = SentinelObject;
		TArray<TSharedPtr<FJsonValue>> Array;
		// One known element lets the later check notice an array that was emptied as well as one
		// that was appended to or had its element replaced.
		Array.Add(SentinelValue);
		TSharedPtr<FJsonValue> Value = SentinelValue;

		// This reader is kept in a variable because its error message is read below. The other two
		// forms get readers of their own, so their outcomes cannot overwrite that message.
		const TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(Text);
		FDeserializeResults Results;
		Results.bObject = FJsonSerializer::Deserialize(Reader, Object);
		Results.bArray = FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Array);
		Results.bValue = FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Value);

		if (!Results.bObject)
		{
			// Shared pointers compare by identity, so even a different empty object put in place
			// of the sentinel would be caught.
			EXPECT_EQ(Object, SentinelObject) << Visible(Text);
			EXPECT_FALSE(Reader->GetErrorMessage().IsEmpty()) << Visible(Text);
		}
		else
		{
			EXPECT_TRUE(Object.IsValid() && Object != SentinelObject);
			EXPECT_TRUE(Reader->GetErrorMessage().IsEmpty());
		}
		if (!Results.bArray)
		{
			EXPECT_TRUE(Array.Num() == 1 && Array[0] == SentinelValue) << Visible(Text);
		}
		if (!Results.bValue)
		{
			EXPECT_EQ(Value, SentinelValue) << Visible(Text);
		}
		else
		{
			EXPECT_TRUE(Value.IsValid() && Value != SentinelValue);
		}
		return Results;
	}
}

TEST(JsonReader, TopLevelKindDecidesWhichFormSucceeds)
{
	struct FCase
	{
		const TCHAR* Text;
		bool bObject;
		bool bArray;
	};
	const FCase Cases[] = {
		{TEXT("{}"), true, false},
		{TEXT("[]"), false, true},
		{TEXT(" \t\r\n{ \"a\" : 1 } \r\n\r\n"), true, false},
		{TEXT("\n[1, 2]\n"), false, true},
		{TEXT("\uFEFF{\"bom\":true}"), true, false},
		{TEXT("{\"a\":{\"b\":[{\"c\":null}]}}"), true, false},
		{TEXT("[{},[],\"s\",1,true,false,null]"), false, true},
	};
	for (const FCase& Case : Cases)
	{
		const FDeserializeResults Results = DeserializeAllForms(Case.Text);
		EXPECT_EQ(Results.bObject, Case.bObject) << Visible(Case.Text);
		EXPECT_EQ(Results.bArray, Case.bArray) << Visible(Case.Text);
		// The value form takes an object or an array, so it must succeed for every row, whichever
		// of the other two flags is set.
		EXPECT_TRUE(Results.bValue) << Visible(Case.Text);
	}
}

TEST(JsonReader, InvalidTextFailsCleanlyInEveryForm)
{
	// The rows are FString and not TCHAR pointers because the last two are built at run time.
	// MaxDepth + 1 gives 257 arrays, the first depth to be refused; 100000 shows that far deeper
	// input also ends in a plain false.
	const FString Cases[] = {
		TEXT(""),
		TEXT("   "),
		TEXT("null"),
		TEXT("true"),
		TEXT("12"),
		TEXT("\"text\""),
		TEXT("{"),
		TEXT("["),
		TEXT("{]"),
		TEXT("[1,]"),
		TEXT("{\"a\":1,}"),
		TEXT("{\"a\" 1}"),
		TEXT("{'a':1}"),
		TEXT("{a:1}"),
		TEXT("{\"a\":1} x"),
		TEXT("{} {}"),
		TEXT("[] []"),
		TEXT("[01]"),
		TEXT("[1.]"),
		TEXT("[.5]"),
		TEXT("[+1]"),
		TEXT("[NaN]"),
		TEXT("[Infinity]"),
		TEXT("[1e400]"),
		TEXT("[-1e400]"),
		TEXT("[tru]"),
		TEXT("{\"a\":nul}"),
		TEXT("[\"\\x\"]"),
		TEXT("[\"\\u12\"]"),
		TEXT("[\"\\uD800\"]"),
		TEXT("[\"\\uDC00\"]"),
		TEXT("[\"\\uD800\\u0041\"]"),
		TEXT("[\"a\nb\"]"),
		TEXT("[\"unterminated]"),
		TEXT("/* comment */ {}"),
		TEXT("{} // comment"),
		TEXT("data: {\"a\":1}"),
		Nested(FJsonSerializer::MaxDepth + 1),
		Nested(100000),
	};
	for (const FString& Text : Cases)
	{
		const FDeserializeResults Results = DeserializeAllForms(Text);
		// The text is cut to 60 characters because the deepest case is 200000 characters long.
		EXPECT_FALSE(Results.bObject) << Visible(Text.Left(60));
		EXPECT_FALSE(Results.bArray) << Visible(Text.Left(60));
		EXPECT_FALSE(Results.bValue) << Visible(Text.Left(60));
	}
}

TEST(JsonReader, NestingUpToTheLimitParses)
{
	TArray<TSharedPtr<FJsonValue>> Array;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Nested(FJsonSerializer::MaxDepth)), Array));
	// The outer array is already level 1. Each pass enters the sole element and adds one, and the
	// empty innermost array ends the loop, so 256 levels take 255 passes.
	int32 Depth = 1;
	const TArray<TSharedPtr<FJsonValue>>* Level = &Array;
	while (Level->Num() == 1)
	{
		// A successful call points Level at the array inside that element, which stays alive
		// because Array owns the whole tree. The assertion has to leave the test on failure: Level
		// would then be unchanged and the loop would never end.
		ASSERT_TRUE((*Level)[0]->TryGetArray(Level));
		++Depth;
	}
	EXPECT_EQ(Depth, FJsonSerializer::MaxDepth);
}

TEST(JsonReader, NumbersBecomeDoubles)
{
	struct FCase
	{
		const TCHAR* Text;
		double Expected;
	};
	// Two rows show rounding to the nearest double: 9007199254740993 is 2^53 + 1, a tie that goes
	// to the even 2^53, and 18446744073709551615 becomes 2^64. A number too small for a double,
	// 1e-400, reads as 0, whereas the too large 1e400 is a failure in the test above.
	const FCase Cases[] = {
		{TEXT("0"), 0.0},
		{TEXT("-0"), 0.0},
		{TEXT("12"), 12.0},
		{TEXT("-7"), -7.0},
		{TEXT("1.5"), 1.5},
		{TEXT("-2.25e2"), -225.0},
		{TEXT("1E3"), 1000.0},
		{TEXT("0.1"), 0.1},
		{TEXT("1.7976931348623157e308"), 1.7976931348623157e308},
		{TEXT("1e-400"), 0.0},
		{TEXT("9007199254740993"), 9007199254740992.0},
		{TEXT("18446744073709551615"), 18446744073709551615.0},
		{TEXT("-9223372036854775808"), -9223372036854775808.0},
		{TEXT("123456789012345678901234567890"), 1.2345678901234568e29},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Object = ParseObject(FString(TEXT("{\"n\":")) + Case.Text + TEXT("}"));
		ASSERT_TRUE(Object.IsValid()) << Visible(Case.Text);
		const TSharedPtr<FJsonValue> Value = Object->TryGetField(TEXT("n"));
		ASSERT_TRUE(Value.IsValid());
		EXPECT_EQ(Value->Type, EJson::Number);
		// No row expects -1, so a call that returned true without writing a number would show up.
		double Number = -1.0;
		ASSERT_TRUE(Value->TryGetNumber(Number));
		// The comparison is exact, without tolerance. It treats -0.0 and 0.0 as equal, so the "-0"
		// row does not check the sign.
		EXPECT_EQ(Number, Case.Expected) << Visible(Case.Text);
	}
}

TEST(JsonReader, StringEscapesAndUnicodeDecodeToUtf16)
{
	struct FCase
	{
		FString Json;
		FString Expected;
	};
	// The escaped pair d83d, de00 forms the single character U+1F600, which the next row has
	// unescaped in the text.
	const FCase Cases[] = {
		{TEXT("\"plain\""), TEXT("plain")},
		{TEXT("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\""), TEXT("\"\\/\b\f\n\r\t")},
		{TEXT("\"\\u0041\\u00e9\\u00E9\\u4e2d\""), TEXT("A\u00e9\u00e9\u4e2d")},
		{TEXT("\"\\ud83d\\ude00\""), TEXT("\U0001F600")},
		{TEXT("\"\u4e2d\u6587 \U0001F600 \u00e9\""), TEXT("\u4e2d\u6587 \U0001F600 \u00e9")},
		{TEXT("\"\""), TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Object = ParseObject(TEXT("{\"s\":") + Case.Json + TEXT("}"));
		ASSERT_TRUE(Object.IsValid()) << Visible(Case.Json);
		EXPECT_TRUE(SameText(Object->GetStringField(TEXT("s")), Case.Expected)) << Visible(Case.Json);
	}

	// An escaped NUL is kept inside the text.
	const TSharedPtr<FJsonObject> WithNul = ParseObject(TEXT("{\"s\":\"a\\u0000b\"}"));
	ASSERT_TRUE(WithNul.IsValid());
	const FString Text = WithNul->GetStringField(TEXT("s"));
	// The escape counts as one code unit, giving a, NUL, b. A text cut at the NUL would have
	// length 1, and asserting the length first keeps the indexing below in range.
	ASSERT_EQ(Text.Len(), 3);
	EXPECT_EQ(Text[1], TCHAR(0));
	EXPECT_EQ(Text[2], TCHAR('b'));
}

TEST(JsonReader, UnpairedSurrogateInTheTextReadsAsReplacementCharacter)
{
	FString Json = TEXT("{\"s\":\"a");
	Json.AppendChar(static_cast<TCHAR>(0xD800));
	Json += TEXT("b\"}");
	const TSharedPtr<FJsonObject> Object = ParseObject(Json);
	ASSERT_TRUE(Object.IsValid());
	EXPECT_TRUE(SameText(Object->GetStringField(TEXT("s")), TEXT("a\uFFFDb")));
}

TEST(JsonReader, MembersKeepTextOrderAndRepeatedKeysKeepTheLaterValue)
{
	const TSharedPtr<FJsonObject> Object = ParseObject(TEXT("{\"z\":1,\"a\":2,\"m\":3,\"Z\":4}"));
	ASSERT_TRUE(Object.IsValid());
	// Four members are in the text but three remain, since "z" and "Z" are the same key.
	ASSERT_EQ(Object->Values.Num(), 3);
	TArray<FString> Keys;
	TArray<double> Numbers;
	for (const auto& Pair : Object->Values)
	{
		Keys.Add(Pair.Key);
		Numbers.Add(Pair.Value->AsNumber());
	}
	// Keys match without regard to case, so "Z" replaces "z" in its place.
	EXPECT_TRUE(Keys[0] == TEXT("z"));
	EXPECT_TRUE(SameText(Keys[1], TEXT("a")));
	EXPECT_TRUE(SameText(Keys[2], TEXT("m")));
	EXPECT_EQ(Numbers[0], 4.0);
	EXPECT_EQ(Numbers[1], 2.0);
	EXPECT_EQ(Numbers[2], 3.0);
	// Lookups ignore case as well: "M" finds the member written as "m".
	EXPECT_EQ(Object->GetNumberField(TEXT("Z")), 4.0);
	EXPECT_EQ(Object->GetNumberField(TEXT("M")), 3.0);
}

TEST(JsonReader, ArraysKeepElementOrderAndKinds)
{
	TArray<TSharedPtr<FJsonValue>> Array;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(TEXT("[{\"k\":1},[2],\"s\",3,true,null]")), Array));
	// Stops the test on a wrong count, as the loop and the checks below index up to 5.
	ASSERT_EQ(Array.Num(), 6);
	const EJson Kinds[] = {EJson::Object, EJson::Array, EJson::String, EJson::Number, EJson::Boolean, EJson::Null};
	for (int32 Index = 0; Index < 6; ++Index)
	{
		EXPECT_EQ(Array[Index]->Type, Kinds[Index]) << Index;
	}
	EXPECT_EQ(Array[0]->AsObject()->GetNumberField(TEXT("k")), 1.0);
	EXPECT_EQ(Array[1]->AsArray()[0]->AsNumber(), 2.0);
	EXPECT_TRUE(Array[5]->IsNull());
}

TEST(JsonReader, ArrayTopLevelReadAsValueGivesAnObjectWithoutKeys)
{
	// How the chat decoders read a top-level array: the value form, then AsObject.
	FVeskLogCapture Capture;
	const TSharedPtr<FJsonValue> Value = ParseValue(TEXT("[1,2]"));
	ASSERT_TRUE(Value.IsValid());
	// AsObject on an array value logs an error and returns a new empty object instead of null, so
	// the caller can read fields without a null check. The capture above must already exist at
	// this point to record the message.
	const TSharedPtr<FJsonObject> Object = Value->AsObject();
	ASSERT_TRUE(Object.IsValid());
	EXPECT_EQ(Object->Values.Num(), 0);
	EXPECT_TRUE(SameText(Object->GetStringField(TEXT("id")), TEXT("")));
	EXPECT_TRUE(Capture.Contains(TEXT("Json Value of type 'Array' used as a 'Object'.")));
}

TEST(JsonReader, ReaderTakesItsTextByMove)
{
	FString Text = TEXT("{\"a\":\"b\"}");
	// MoveTemp selects the FString&& overload of Create. Text is not read after this, and the
	// parse below has to work from the reader's own copy.
	const TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(MoveTemp(Text));
	TSharedPtr<FJsonObject> Object;
	ASSERT_TRUE(FJsonSerializer::Deserialize(Reader, Object));
	EXPECT_TRUE(SameText(Object->GetStringField(TEXT("a")), TEXT("b")));
}
