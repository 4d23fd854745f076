// Conversions between value kinds and the accessor families of FJsonObject:
// the rules the decoders of this code base depend on.
#include "JsonTestHelpers.h"

#include <cmath>
#include <limits>

using namespace JsonTest;

namespace
{
	// One value and what its text, number and bool reads should give. Where a flag is false, the
	// expected text or number beside it is ignored, and Bool merely decides which sentinel the
	// bool target starts from.
	struct FConversionCase
	{
		const char* Name;
		TSharedPtr<FJsonValue> Value;
		bool bString;
		const TCHAR* String;
		bool bNumber;
		double Number;
		bool bBool;
		bool Bool;
	};

	TSharedPtr<FJsonValue> Str(const TCHAR* Text) { return MakeShared<FJsonValueString>(FString(Text)); }
	TSharedPtr<FJsonValue> Num(double Number) { return MakeShared<FJsonValueNumber>(Number); }
	// Keeps the number as its source text, so "12.50" reads back as "12.50" while still giving
	// 12.5 as a number.
	TSharedPtr<FJsonValue> NumText(const TCHAR* Text) { return MakeShared<FJsonValueNumberString>(FString(Text)); }
	TSharedPtr<FJsonValue> Bool(bool Value) { return MakeShared<FJsonValueBoolean>(Value); }
	TSharedPtr<FJsonValue> Null() { return MakeShared<FJsonValueNull>(); }
	TSharedPtr<FJsonValue> Arr() { return MakeShared<FJsonValueArray>(TArray<TSharedPtr<FJsonValue>>()); }
	TSharedPtr<FJsonValue> Obj() { return MakeShared<FJsonValueObject>(MakeShared<FJsonObject>()); }
}

TEST(JsonValue, ScalarConversionsFollowTheEngineRules)
{
	// Text has separate rules for numbers and bools. "1e5" and " 5" are refused as numbers but
	// still read as true, and "abc" is a successful false. Numbers turn into text with at most six
	// decimals and no trailing zeros: 2.3456789 gives "2.345679", and 1e-7 gives "0" even though
	// its bool is true because the value is not zero. Null, arrays and objects fail all three
	// reads.
	const FConversionCase Cases[] = {
		// name, value, string ok/text, number ok/value, bool ok/value
		{"text", Str(TEXT("abc")), true, TEXT("abc"), false, 0, true, false},
		{"numeric text", Str(TEXT("12.5")), true, TEXT("12.5"), true, 12.5, true, true},
		{"negative numeric text", Str(TEXT("-3")), true, TEXT("-3"), true, -3, true, true},
		{"signed numeric text", Str(TEXT("+4.")), true, TEXT("+4."), true, 4, true, true},
		{"exponent is not numeric", Str(TEXT("1e5")), true, TEXT("1e5"), false, 0, true, true},
		{"blank is not numeric", Str(TEXT(" 5")), true, TEXT(" 5"), false, 0, true, true},
		{"empty text", Str(TEXT("")), true, TEXT(""), false, 0, true, false},
		{"yes", Str(TEXT("Yes")), true, TEXT("Yes"), false, 0, true, true},
		{"off", Str(TEXT("OFF")), true, TEXT("OFF"), false, 0, true, false},
		{"zero text", Str(TEXT("0")), true, TEXT("0"), true, 0, true, false},
		{"true text", Str(TEXT("TRUE")), true, TEXT("TRUE"), false, 0, true, true},
		{"integral number", Num(12), true, TEXT("12"), true, 12, true, true},
		{"fraction", Num(12.5), true, TEXT("12.5"), true, 12.5, true, true},
		{"negative fraction", Num(-2.25), true, TEXT("-2.25"), true, -2.25, true, true},
		{"zero", Num(0), true, TEXT("0"), true, 0, true, false},
		{"negative zero", Num(-0.0), true, TEXT("0"), true, 0, true, false},
		{"tenth", Num(0.1), true, TEXT("0.1"), true, 0.1, true, true},
		{"below six decimals", Num(1e-7), true, TEXT("0"), true, 1e-7, true, true},
		{"six decimals rounded", Num(2.3456789), true, TEXT("2.345679"), true, 2.3456789, true, true},
		{"large", Num(1e20), true, TEXT("100000000000000000000"), true, 1e20, true, true},
		{"number kept as text", NumText(TEXT("12.50")), true, TEXT("12.50"), true, 12.5, true, true},
		{"zero kept as text", NumText(TEXT("0e3")), true, TEXT("0e3"), true, 0, true, false},
		{"true", Bool(true), true, TEXT("true"), true, 1, true, true},
		{"false", Bool(false), true, TEXT("false"), true, 0, true, false},
		{"null", Null(), false, TEXT(""), false, 0, false, false},
		{"array", Arr(), false, TEXT(""), false, 0, false, false},
		{"object", Obj(), false, TEXT(""), false, 0, false, false},
	};
	for (const FConversionCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// This text and the -99 below appear nowhere in the table, so a target that was written
		// despite a failed read is noticed.
		FString String = TEXT("untouched");
		double Number = -99.0;
		bool bBool = Case.Bool;
		// A failing read must leave each target as it was, so start from a
		// value no success would give.
		const bool bBoolSentinel = !Case.Bool;
		bBool = bBoolSentinel;

		EXPECT_EQ(Case.Value->TryGetString(String), Case.bString);
		EXPECT_TRUE(SameText(String, Case.bString ? Case.String : TEXT("untouched")));
		EXPECT_EQ(Case.Value->TryGetNumber(Number), Case.bNumber);
		// Exact comparison is intended: the numeric reads should give the very double in the
		// table, with no tolerance.
		EXPECT_EQ(Number, Case.bNumber ? Case.Number : -99.0);
		EXPECT_EQ(Case.Value->TryGetBool(bBool), Case.bBool);
		EXPECT_EQ(bBool, Case.bBool ? Case.Bool : bBoolSentinel);
	}
}

TEST(JsonValue, IntegerReadsRoundHalfAwayFromZeroWithinRange)
{
	// Expected result of one value read into four integer types. The number beside a false flag is
	// a filler and is never compared.
	struct FCase
	{
		const char* Name;
		TSharedPtr<FJsonValue> Value;
		bool bInt32;
		int32 Int32;
		bool bUInt32;
		uint32 UInt32;
		bool bInt64;
		int64 Int64;
		bool bUInt8;
		uint8 UInt8;
	};
	const double NaN = std::numeric_limits<double>::quiet_NaN();
	// For numbers, the range is checked on the unrounded value. 2147483647.4 would round to the
	// int32 maximum but is refused for int32, while uint32 and int64 accept it. Likewise 254.5
	// gives 255 as uint8 but 255.4 fails, and -0.3 fails for unsigned types although int32 gets 0.
	// Negative zero is not below zero, so it passes. 2^63 is one above the int64 maximum and
	// fails, whereas -2^63 is exactly the minimum and passes. Plain text follows other rules:
	// leading digits count, fractions are cut, no digits give 0, and out-of-range values are
	// clamped.
	const FCase Cases[] = {
		{"half up", Num(2.5), true, 3, true, 3, true, 3, true, 3},
		{"half down negative", Num(-2.5), true, -3, false, 0, true, -3, false, 0},
		{"below half", Num(2.4999), true, 2, true, 2, true, 2, true, 2},
		{"fps-like", Num(29.97), true, 30, true, 30, true, 30, true, 30},
		{"int32 max", Num(2147483647.0), true, 2147483647, true, 2147483647u, true, 2147483647, false, 0},
		{"above int32 max", Num(2147483647.4), false, 0, true, 2147483647u, true, 2147483647, false, 0},
		{"int32 min", Num(-2147483648.0), true, std::numeric_limits<int32>::min(), false, 0, true, -2147483648LL, false, 0},
		{"below int32 min", Num(-2147483648.5), false, 0, false, 0, true, -2147483649LL, false, 0},
		{"small negative", Num(-0.3), true, 0, false, 0, true, 0, false, 0},
		{"negative zero", Num(-0.0), true, 0, true, 0, true, 0, true, 0},
		{"uint32 max", Num(4294967295.0), false, 0, true, 4294967295u, true, 4294967295LL, false, 0},
		{"above uint32", Num(4294967296.0), false, 0, false, 0, true, 4294967296LL, false, 0},
		{"2^63", Num(9223372036854775808.0), false, 0, false, 0, false, 0, false, 0},
		{"-2^63", Num(-9223372036854775808.0), false, 0, false, 0, true, std::numeric_limits<int64>::min(), false, 0},
		{"uint8 top", Num(254.5), true, 255, true, 255, true, 255, true, 255},
		{"above uint8", Num(255.4), true, 255, true, 255, true, 255, false, 0},
		{"nan", Num(NaN), false, 0, false, 0, false, 0, false, 0},
		{"true", Bool(true), true, 1, true, 1, true, 1, true, 1},
		{"text with trailing letters", Str(TEXT("42abc")), true, 42, true, 42, true, 42, true, 42},
		{"text without digits", Str(TEXT("abc")), true, 0, true, 0, true, 0, true, 0},
		{"text with blanks and sign", Str(TEXT("  +7")), true, 7, true, 7, true, 7, true, 7},
		{"negative text", Str(TEXT("-5")), true, -5, true, 0, true, -5, true, 0},
		{"text fraction is cut", Str(TEXT("2.9")), true, 2, true, 2, true, 2, true, 2},
		{"huge text saturates", Str(TEXT("99999999999999999999")), true, 2147483647, true, 4294967295u, true, std::numeric_limits<int64>::max(), true, 255},
		{"exact big integer kept as text", NumText(TEXT("9007199254740993")), false, 0, false, 0, true, 9007199254740993LL, false, 0},
		{"fraction kept as text", NumText(TEXT("2.5")), true, 3, true, 3, true, 3, true, 3},
		{"null", Null(), false, 0, false, 0, false, 0, false, 0},
		{"object", Obj(), false, 0, false, 0, false, 0, false, 0},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// No row expects 77, so finding it afterwards proves that a failed read did not write to
		// the target.
		int32 Int32 = 77;
		uint32 UInt32 = 77;
		int64 Int64 = 77;
		uint8 UInt8 = 77;
		EXPECT_EQ(Case.Value->TryGetNumber(Int32), Case.bInt32);
		EXPECT_EQ(Int32, Case.bInt32 ? Case.Int32 : 77);
		EXPECT_EQ(Case.Value->TryGetNumber(UInt32), Case.bUInt32);
		EXPECT_EQ(UInt32, Case.bUInt32 ? Case.UInt32 : 77u);
		// The case "exact big integer kept as text" matters most here: 9007199254740993 is 2^53 +
		// 1, which a double cannot hold, so the read must take the digits from the text instead of
		// going through a double.
		EXPECT_EQ(Case.Value->TryGetNumber(Int64), Case.bInt64);
		EXPECT_EQ(Int64, Case.bInt64 ? Case.Int64 : 77);
		EXPECT_EQ(Case.Value->TryGetNumber(UInt8), Case.bUInt8);
		EXPECT_EQ(UInt8, Case.bUInt8 ? Case.UInt8 : 77);
	}
}

TEST(JsonValue, AsOnTheWrongKindLogsAnErrorAndGivesTheDefault)
{
	FVeskLogCapture Capture;
	const TSharedPtr<FJsonValue> Value = Null();
	EXPECT_TRUE(SameText(Value->AsString(), TEXT("")));
	EXPECT_EQ(Value->AsNumber(), 0.0);
	EXPECT_FALSE(Value->AsBool());
	EXPECT_EQ(Value->AsArray().Num(), 0);
	const TSharedPtr<FJsonObject> First = Value->AsObject();
	const TSharedPtr<FJsonObject> Second = Value->AsObject();
	// Stops the test before the pointers are used, since a null default object would crash the
	// lines below.
	ASSERT_TRUE(First.IsValid() && Second.IsValid());
	// Each default object is the caller's own.
	First->SetStringField(TEXT("k"), TEXT("v"));
	EXPECT_EQ(Second->Values.Num(), 0);
	// One error for each accessor call on the null value: AsString, AsNumber, AsBool, AsArray and
	// two calls of AsObject make six. Adding another As call above changes this count.
	EXPECT_EQ(Capture.Count(FName(TEXT("LogJson")), ELogVerbosity::Error), 6);
	EXPECT_TRUE(Capture.Contains(TEXT("Json Value of type 'Null' used as a 'String'.")));
	EXPECT_TRUE(Capture.Contains(TEXT("Json Value of type 'Null' used as a 'Object'.")));

	// Clearing makes the final count cover only the two conversions below. Number to text and
	// numeric text to number are allowed, so neither logs anything.
	Capture.Clear();
	EXPECT_TRUE(SameText(Num(3)->AsString(), TEXT("3")));
	EXPECT_EQ(Str(TEXT("8"))->AsNumber(), 8.0);
	EXPECT_EQ(Capture.Num(), 0);
}

TEST(JsonValue, CompareEqualIsDeep)
{
	// The three documents after this one each differ from it in a single respect: field order, the
	// case of a nested string, or a nested number. Only the difference in order should still
	// compare equal.
	const TSharedPtr<FJsonValue> A = ParseValue(TEXT("{\"a\":[1,\"x\",{\"b\":true}],\"c\":null}"));
	const TSharedPtr<FJsonValue> SameOtherOrder = ParseValue(TEXT("{\"c\":null,\"a\":[1,\"x\",{\"b\":true}]}"));
	const TSharedPtr<FJsonValue> OtherCase = ParseValue(TEXT("{\"a\":[1,\"X\",{\"b\":true}],\"c\":null}"));
	const TSharedPtr<FJsonValue> OtherNumber = ParseValue(TEXT("{\"a\":[2,\"x\",{\"b\":true}],\"c\":null}"));
	ASSERT_TRUE(A && SameOtherOrder && OtherCase && OtherNumber);
	EXPECT_TRUE(FJsonValue::CompareEqual(*A, *SameOtherOrder));
	EXPECT_FALSE(FJsonValue::CompareEqual(*A, *OtherCase));
	EXPECT_FALSE(FJsonValue::CompareEqual(*A, *OtherNumber));
	// A number held as a double and one held as text are compared by numeric value, not by the way
	// they are stored.
	EXPECT_TRUE(FJsonValue::CompareEqual(*Num(12.5), *NumText(TEXT("12.5"))));
}

// FJsonObject

TEST(JsonObject, GetOnAMissingFieldWarnsAndGivesTheDefault)
{
	// Starts before the first read, because the test ends by counting the warnings.
	FVeskLogCapture Capture;
	const FJsonObject Object;
	EXPECT_TRUE(SameText(Object.GetStringField(TEXT("Name")), TEXT("")));
	EXPECT_EQ(Object.GetNumberField(TEXT("Len")), 0.0);
	EXPECT_EQ(Object.GetIntegerField(TEXT("UserID")), 0);
	EXPECT_FALSE(Object.GetBoolField(TEXT("bDiscard")));
	EXPECT_EQ(Object.GetArrayField(TEXT("Content")).Num(), 0);
	// A missing object reads as an empty object instead of null, so callers can chain reads
	// without a check. The chained read then logs its own warning about total_tokens.
	const TSharedPtr<FJsonObject> Usage = Object.GetObjectField(TEXT("usage"));
	ASSERT_TRUE(Usage.IsValid());
	EXPECT_EQ(Usage->GetNumberField(TEXT("total_tokens")), 0.0);
	EXPECT_TRUE(Capture.Contains(TEXT("Field Name was not found.")));
	EXPECT_TRUE(Capture.Contains(TEXT("Field total_tokens was not found.")));
	// Six reads on the empty object and one on the default usage object give seven warnings. They
	// are warnings, not the errors logged when a value of the wrong kind is used.
	EXPECT_EQ(Capture.Count(FName(TEXT("LogJson")), ELogVerbosity::Warning), 7);
}

TEST(JsonObject, GetConvertsLikeTheValueKinds)
{
	const TSharedPtr<FJsonObject> Object = ParseObject(
		TEXT("{\"UserID\":12.9,\"Neg\":-12.9,\"Huge\":1e20,\"Text\":\"7.5\",\"Num\":12.5,\"Flag\":1,\"Null\":null,\"Obj\":{\"k\":1},\"Arr\":[1]}"));
	ASSERT_TRUE(Object.IsValid());
	// GetIntegerField cuts toward zero, so 12.9 gives 12 and -12.9 gives -12. This differs from
	// the TryGetNumber family, which rounds 2.5 to 3. Swapping one for the other changes results.
	EXPECT_EQ(Object->GetIntegerField(TEXT("UserID")), 12);
	EXPECT_EQ(Object->GetIntegerField(TEXT("Neg")), -12);
	// 1e20 does not fit in int32 and is clamped to the maximum, where the TryGet form would refuse
	// it.
	EXPECT_EQ(Object->GetIntegerField(TEXT("Huge")), std::numeric_limits<int32>::max());
	EXPECT_EQ(Object->GetNumberField(TEXT("Text")), 7.5);
	EXPECT_TRUE(SameText(Object->GetStringField(TEXT("Num")), TEXT("12.5")));
	EXPECT_TRUE(Object->GetBoolField(TEXT("Flag")));
	// A null field is present but has no text form, so the getter falls back to the empty default.
	EXPECT_TRUE(SameText(Object->GetStringField(TEXT("Null")), TEXT("")));
	EXPECT_EQ(Object->GetObjectField(TEXT("Obj"))->GetNumberField(TEXT("k")), 1.0);
	// A value of another kind where an object or array is wanted reads empty.
	EXPECT_EQ(Object->GetObjectField(TEXT("Arr"))->Values.Num(), 0);
	EXPECT_EQ(Object->GetArrayField(TEXT("Obj")).Num(), 0);
	EXPECT_EQ(Object->GetArrayField(TEXT("Arr")).Num(), 1);
}

TEST(JsonObject, TryGetLeavesTheTargetUnchangedOnFailure)
{
	// Each field holds a different kind: text, a fraction, a bool, an array, an object, null, and
	// a number too large for int32.
	const TSharedPtr<FJsonObject> Object = ParseObject(
		TEXT("{\"s\":\"x\",\"n\":2.5,\"b\":true,\"a\":[\"p\",\"q\"],\"o\":{\"k\":1},\"z\":null,\"big\":5e9}"));
	ASSERT_TRUE(Object.IsValid());

	// Field, then whether each family succeeds on it.
	struct FCase
	{
		const TCHAR* Field;
		bool bString;
		bool bNumber;
		bool bInt32;
		bool bBool;
		bool bArray;
		bool bObject;
	};
	// Two rows are easy to misread. "s" holds "x", which is no double, yet the int32 read succeeds
	// because text without digits reads as 0. "big" holds 5e9, which is fine as a double but above
	// 2147483647, so only its int32 read fails among the scalar ones.
	const FCase Cases[] = {
		{TEXT("s"), true, false, true, true, false, false},
		{TEXT("n"), true, true, true, true, false, false},
		{TEXT("b"), true, true, true, true, false, false},
		{TEXT("a"), false, false, false, false, true, false},
		{TEXT("o"), false, false, false, false, false, true},
		{TEXT("z"), false, false, false, false, false, false},
		{TEXT("big"), true, true, false, true, false, false},
		{TEXT("missing"), false, false, false, false, false, false},
	};
	for (const FCase& Case : Cases)
	{
		// The field name is wide text, while the trace message needs a narrow string.
		SCOPED_TRACE(VeskStringToUtf8(Case.Field));
		FString String = TEXT("keep");
		double Number = -1.0;
		int32 Int32 = -1;
		bool Bool = false;
		// Array and object reads hand back a pointer through the last argument. Starting from null
		// lets the checks at the end of the loop tell success from failure.
		const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
		const TSharedPtr<FJsonObject>* Child = nullptr;
		EXPECT_EQ(Object->TryGetStringField(Case.Field, String), Case.bString);
		EXPECT_EQ(Object->TryGetNumberField(Case.Field, Number), Case.bNumber);
		EXPECT_EQ(Object->TryGetNumberField(Case.Field, Int32), Case.bInt32);
		EXPECT_EQ(Object->TryGetBoolField(Case.Field, Bool), Case.bBool);
		EXPECT_EQ(Object->TryGetArrayField(Case.Field, Array), Case.bArray);
		EXPECT_EQ(Object->TryGetObjectField(Case.Field, Child), Case.bObject);
		// The value is checked only when the read should fail; a successful read overwrites the
		// starting value with one the table does not list.
		if (!Case.bString)
		{
			EXPECT_TRUE(SameText(String, TEXT("keep")));
		}
		if (!Case.bNumber)
		{
			EXPECT_EQ(Number, -1.0);
		}
		if (!Case.bInt32)
		{
			EXPECT_EQ(Int32, -1);
		}
		if (!Case.bBool)
		{
			EXPECT_FALSE(Bool);
		}
		EXPECT_EQ(Array != nullptr, Case.bArray);
		EXPECT_EQ(Child != nullptr, Case.bObject);
	}

	// Covers the success value that the loop leaves out: 2.5 rounds away from zero to 3, as it
	// does when read from the value directly.
	int32 Rounded = 0;
	ASSERT_TRUE(Object->TryGetNumberField(TEXT("n"), Rounded));
	EXPECT_EQ(Rounded, 3);
}

TEST(JsonObject, TryGetStringArrayFieldNeedsEveryElementAsText)
{
	const TSharedPtr<FJsonObject> Object = ParseObject(
		TEXT("{\"names\":[\"a\",1.5,true],\"mixed\":[\"a\",null],\"objects\":[{}],\"text\":\"a\",\"empty\":[]}"));
	ASSERT_TRUE(Object.IsValid());

	TArray<FString> Names;
	// The old entry must be gone after a successful read: three elements are expected, not four,
	// so the result replaces the array instead of being added to it.
	Names.Add(TEXT("old"));
	ASSERT_TRUE(Object->TryGetStringArrayField(TEXT("names"), Names));
	ASSERT_EQ(Names.Num(), 3);
	EXPECT_TRUE(SameText(Names[0], TEXT("a")));
	EXPECT_TRUE(SameText(Names[1], TEXT("1.5")));
	EXPECT_TRUE(SameText(Names[2], TEXT("true")));

	// The read is all or nothing. In "mixed" the first element converts and the second is null,
	// yet the target must still hold only "old", so no partial result may reach it. A lone string
	// such as "text" is not taken as an array of one element.
	for (const TCHAR* Field : {TEXT("mixed"), TEXT("objects"), TEXT("text"), TEXT("missing")})
	{
		TArray<FString> Kept;
		Kept.Add(TEXT("old"));
		EXPECT_FALSE(Object->TryGetStringArrayField(Field, Kept)) << VeskStringToUtf8(Field);
		ASSERT_EQ(Kept.Num(), 1);
		EXPECT_TRUE(SameText(Kept[0], TEXT("old")));
	}

	// An empty array counts as success, so it must clear the three names left from the earlier
	// read. That sets it apart from a missing field, which leaves the target alone.
	ASSERT_TRUE(Object->TryGetStringArrayField(TEXT("empty"), Names));
	EXPECT_EQ(Names.Num(), 0);
}

TEST(JsonObject, FieldsKeepInsertionOrderAndMatchKeysWithoutCase)
{
	FJsonObject Object;
	Object.SetStringField(TEXT("Email"), TEXT("e"));
	Object.SetNumberField(TEXT("UserID"), 1);
	Object.SetBoolField(TEXT("bOk"), true);
	Object.SetArrayField(TEXT("List"), TArray<TSharedPtr<FJsonValue>>());
	Object.SetObjectField(TEXT("Child"), MakeShared<FJsonObject>());
	// A null object pointer is stored as a null value, not skipped, so the field exists and is
	// later written as null.
	Object.SetObjectField(TEXT("NoChild"), nullptr);
	// A number kept as text still reports the Number kind, and it is written without quotes at the
	// end.
	Object.SetField(TEXT("Raw"), MakeShared<FJsonValueNumberString>(TEXT("7")));

	// Replacing through another spelling keeps one entry, in its place.
	Object.SetNumberField(TEXT("USERID"), 2);
	// Seven fields were set under different names. The second write to UserID used another
	// spelling and must not have added an eighth.
	EXPECT_EQ(Object.Values.Num(), 7);
	EXPECT_EQ(Object.GetNumberField(TEXT("userid")), 2.0);
	EXPECT_TRUE(Object.HasField(TEXT("EMAIL")));
	EXPECT_TRUE(Object.HasTypedField<EJson::Number>(TEXT("UserID")));
	EXPECT_FALSE(Object.HasTypedField<EJson::String>(TEXT("UserID")));
	EXPECT_TRUE(Object.HasTypedField<EJson::Null>(TEXT("NoChild")));
	EXPECT_TRUE(Object.HasTypedField<EJson::Number>(TEXT("Raw")));

	// Removal ignores case as well. The fields behind it must keep their order, which the text
	// check below confirms.
	Object.RemoveField(TEXT("bok"));
	EXPECT_FALSE(Object.HasField(TEXT("bOk")));

	FString Out;
	// Serialize takes a shared object, so the local one is copied into a new shared one first.
	ASSERT_TRUE(FJsonSerializer::Serialize(MakeShared<FJsonObject>(Object), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out)));
	EXPECT_TRUE(Out.StartsWith(TEXT("{\"Email\":\"e\","), ESearchCase::CaseSensitive)) << Visible(Out);
	// The start and end of the text are checked separately so that neither depends on which
	// spelling of the replaced UserID key is kept. The end begins at ":2", the new value, and so
	// still proves that the entry stayed between Email and List.
	EXPECT_TRUE(Out.EndsWith(TEXT(":2,\"List\":[],\"Child\":{},\"NoChild\":null,\"Raw\":7}"), ESearchCase::CaseSensitive)) << Visible(Out);
}
