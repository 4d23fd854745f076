// The exact text of both writers, byte for byte: layouts, numbers, escapes,
// and the streaming calls the builders of this code base make.
#include "JsonTestHelpers.h"

#include <limits>

using namespace JsonTest;

namespace
{
	using FCondensedWriter = TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>;
	using FCondensedFactory = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>;

	// Runs Body on a new condensed writer and returns the text. Close must succeed, so Body has to
	// end whatever objects and arrays it starts. The check does not stop the test, so the text is
	// still returned and compared after a failed Close.
	FString Write(TFunction<void(FCondensedWriter&)> Body)
	{
		FString Out;
		const TSharedRef<FCondensedWriter> Writer = FCondensedFactory::Create(&Out);
		Body(Writer.Get());
		EXPECT_TRUE(Writer->Close());
		return Out;
	}
}

TEST(JsonWriter, DocumentsPrintInBothLayouts)
{
	struct FCase
	{
		const TCHAR* Condensed;
		const TCHAR* Pretty;
	};
	// In the pretty layout an empty object takes two lines but an empty array stays "[]". Numbers,
	// bools and nulls share a line, while strings, objects and nested arrays start a new one. Once
	// an array has broken its line, later elements and the closing bracket follow on lines of
	// their own: [1,"s",2] keeps the 1 beside the bracket but puts the 2 below "s". An object held
	// by a field opens its brace on the line under the key.
	const FCase Cases[] = {
		{TEXT("{}"), TEXT("{\r\n}")},
		{TEXT("[]"), TEXT("[]")},
		{TEXT("{\"a\":1}"), TEXT("{\r\n\t\"a\": 1\r\n}")},
		{TEXT("[1,2.5,true,false,null]"), TEXT("[ 1, 2.5, true, false, null ]")},
		{TEXT("[\"x\"]"), TEXT("[\r\n\t\"x\"\r\n]")},
		{TEXT("{\"a\":[1,2],\"b\":[],\"c\":[\"x\",\"y\"],\"d\":{},\"e\":{\"f\":true},\"g\":null,\"h\":\"s\"}"),
			TEXT("{\r\n\t\"a\": [ 1, 2 ],\r\n\t\"b\": [],\r\n\t\"c\": [\r\n\t\t\"x\",\r\n\t\t\"y\"\r\n\t],\r\n\t\"d\":\r\n\t{\r\n\t},\r\n")
			TEXT("\t\"e\":\r\n\t{\r\n\t\t\"f\": true\r\n\t},\r\n\t\"g\": null,\r\n\t\"h\": \"s\"\r\n}")},
		{TEXT("[{\"a\":1},[2],\"s\",3]"), TEXT("[\r\n\t{\r\n\t\t\"a\": 1\r\n\t},\r\n\t[ 2 ],\r\n\t\"s\",\r\n\t3\r\n]")},
		{TEXT("[1,\"s\",2]"), TEXT("[ 1,\r\n\t\"s\",\r\n\t2\r\n]")},
		{TEXT("{\"a\":{\"b\":{}}}"), TEXT("{\r\n\t\"a\":\r\n\t{\r\n\t\t\"b\":\r\n\t\t{\r\n\t\t}\r\n\t}\r\n}")},
		{TEXT("[[[]],[[1]]]"), TEXT("[\r\n\t[\r\n\t\t[]\r\n\t],\r\n\t[\r\n\t\t[ 1 ]\r\n\t]\r\n]")},
		{TEXT("{\"k\":\"\u4e2d\U0001F600\",\"e\":\"a\\\"b\\\\c\\n\"}"), TEXT("{\r\n\t\"k\": \"\u4e2d\U0001F600\",\r\n\t\"e\": \"a\\\"b\\\\c\\n\"\r\n}")},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonValue> Value = ParseValue(Case.Condensed);
		// Parsing must work before the layouts can be compared. A failure here ends the whole
		// test, so later cases are not run.
		ASSERT_TRUE(Value.IsValid()) << Visible(Case.Condensed);
		EXPECT_TRUE(SameText(Condensed(Value), Case.Condensed));
		EXPECT_TRUE(SameText(Pretty(Value), Case.Pretty));
		// The pretty text reads back to the same document.
		const TSharedPtr<FJsonValue> Again = ParseValue(Case.Pretty);
		ASSERT_TRUE(Again.IsValid()) << Visible(Case.Pretty);
		EXPECT_TRUE(FJsonValue::CompareEqual(*Value, *Again)) << Visible(Case.Pretty);
	}
}

TEST(JsonWriter, PrettyHonoursTheInitialIndentLevel)
{
	FString Out;
	// The level of 2 applies to new lines only. The opening brace gets no tabs because it
	// continues the caller's line, the member gets 2 + 1 = 3 tabs, and the closing brace gets 2.
	const TSharedRef<TJsonWriter<>> Writer = TJsonWriterFactory<>::Create(&Out, 2);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("a"), 1);
	Writer->WriteObjectEnd();
	ASSERT_TRUE(Writer->Close());
	EXPECT_TRUE(SameText(Out, TEXT("{\r\n\t\t\t\"a\": 1\r\n\t\t}")));
}

TEST(JsonWriter, NumbersPrintInTheEngineForms)
{
	struct FCase
	{
		const char* Name;
		TFunction<void(FCondensedWriter&)> Write;
		const TCHAR* Expected;
	};
	// Floats print with up to six significant digits and doubles with up to 17. So 0.7f gives 0.7,
	// but the double 0.7 gives 0.69999999999999996, and 1.1f widened to double shows the float's
	// rounding error. Doubles switch to an exponent between 1e16 and 1e17. Negative zero keeps its
	// sign here, unlike in TryGetString. The 8-bit integers must print as numbers, not characters,
	// and raw text is copied as it stands.
	const FCase Cases[] = {
		{"float half", [](FCondensedWriter& W) { W.WriteValue(0.5f); }, TEXT("0.5")},
		{"float one", [](FCondensedWriter& W) { W.WriteValue(1.0f); }, TEXT("1")},
		{"float 0.7", [](FCondensedWriter& W) { W.WriteValue(0.7f); }, TEXT("0.7")},
		{"float small", [](FCondensedWriter& W) { W.WriteValue(1e-7f); }, TEXT("1e-07")},
		{"float six digits", [](FCondensedWriter& W) { W.WriteValue(123456789.0f); }, TEXT("1.23457e+08")},
		{"float negative", [](FCondensedWriter& W) { W.WriteValue(-2.25f); }, TEXT("-2.25")},
		{"double 0.7", [](FCondensedWriter& W) { W.WriteValue(0.7); }, TEXT("0.69999999999999996")},
		{"double 2.5", [](FCondensedWriter& W) { W.WriteValue(2.5); }, TEXT("2.5")},
		{"float widened", [](FCondensedWriter& W) { W.WriteValue(static_cast<double>(1.1f)); }, TEXT("1.1000000238418579")},
		{"double zero", [](FCondensedWriter& W) { W.WriteValue(0.0); }, TEXT("0")},
		{"double negative zero", [](FCondensedWriter& W) { W.WriteValue(-0.0); }, TEXT("-0")},
		{"double whole", [](FCondensedWriter& W) { W.WriteValue(12345.0); }, TEXT("12345")},
		{"double minus one", [](FCondensedWriter& W) { W.WriteValue(-1.0); }, TEXT("-1")},
		{"double 1e16", [](FCondensedWriter& W) { W.WriteValue(1e16); }, TEXT("10000000000000000")},
		{"double 1e17", [](FCondensedWriter& W) { W.WriteValue(1e17); }, TEXT("1e+17")},
		{"double tiny", [](FCondensedWriter& W) { W.WriteValue(1.5e-300); }, TEXT("1.5000000000000001e-300")},
		{"int32", [](FCondensedWriter& W) { W.WriteValue(int32(-1)); }, TEXT("-1")},
		{"int64 min", [](FCondensedWriter& W) { W.WriteValue(std::numeric_limits<int64>::min()); }, TEXT("-9223372036854775808")},
		{"uint64 max", [](FCondensedWriter& W) { W.WriteValue(std::numeric_limits<uint64>::max()); }, TEXT("18446744073709551615")},
		{"uint8", [](FCondensedWriter& W) { W.WriteValue(uint8(255)); }, TEXT("255")},
		{"int8", [](FCondensedWriter& W) { W.WriteValue(int8(-128)); }, TEXT("-128")},
		{"raw", [](FCondensedWriter& W) { W.WriteRawJSONValue(TEXT("1.50")); }, TEXT("1.50")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// An array gives the unnamed value a complete document to sit in. The plain Write is the
		// helper above, while Case.Write is the call under test; the expected text adds the same
		// brackets.
		const FString Out = Write([&Case](FCondensedWriter& W) {
			W.WriteArrayStart();
			Case.Write(W);
			W.WriteArrayEnd();
		});
		EXPECT_TRUE(SameText(Out, FString(TEXT("[")) + Case.Expected + TEXT("]")));
	}
}

TEST(JsonWriter, DocumentNumbersPrintAsDoubles)
{
	FJsonObject Chat;
	// SetNumberField stores a double, so whole numbers take the double path too and must come out
	// without a decimal point or exponent.
	Chat.SetNumberField(TEXT("chatID"), -1);
	Chat.SetNumberField(TEXT("big"), 12345);
	// Once widened, the value prints with double precision. Writing the float straight to a writer
	// would use the shorter six-digit form.
	Chat.SetNumberField(TEXT("prev_audio_length"), static_cast<double>(1.1f));
	Chat.SetNumberField(TEXT("half"), 2.5);
	FString Out;
	ASSERT_TRUE(FJsonSerializer::Serialize(MakeShared<FJsonObject>(Chat), FCondensedFactory::Create(&Out)));
	EXPECT_TRUE(SameText(Out, TEXT("{\"chatID\":-1,\"big\":12345,\"prev_audio_length\":1.1000000238418579,\"half\":2.5}")));
}

TEST(JsonWriter, StringsEscapeQuotesBackslashesAndControlCharacters)
{
	struct FCase
	{
		FString Text;
		const TCHAR* Expected;
	};
	FString Controls;
	// Built one character at a time, starting with zero, because a zero inside a literal would end
	// the text when it is converted from a pointer.
	for (TCHAR C = 0; C < 0x20; ++C)
	{
		Controls.AppendChar(C);
	}
	// The second half of a surrogate pair without its first half. The writer passes it through
	// unchanged instead of replacing or escaping it.
	FString LoneSurrogate;
	LoneSurrogate.AppendChar(static_cast<TCHAR>(0xDC00));
	// Quotes, backslashes and characters below 0x20 are escaped, with the short forms for \b, \t,
	// \n, \f and \r and four lower-case hex digits for the others. The slash, 0x7f and characters
	// beyond ASCII stay as they are.
	const FCase Cases[] = {
		{TEXT("plain"), TEXT("\"plain\"")},
		{TEXT(""), TEXT("\"\"")},
		{TEXT("a\"b"), TEXT("\"a\\\"b\"")},
		{TEXT("a\\b"), TEXT("\"a\\\\b\"")},
		{TEXT("a/b"), TEXT("\"a/b\"")},
		{Controls,
			TEXT("\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e\\u000f")
			TEXT("\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f\"")},
		{TEXT("\x7f \u00e9 \u4e2d \U0001F600 \uFEFF"), TEXT("\"\x7f \u00e9 \u4e2d \U0001F600 \uFEFF\"")},
		{LoneSurrogate, TEXT("\"\xDC00\"")},
	};
	for (const FCase& Case : Cases)
	{
		const FString Out = Write([&Case](FCondensedWriter& W) {
			W.WriteObjectStart();
			// Using the text as both key and value proves that names go through the same escaping
			// as strings.
			W.WriteValue(Case.Text, Case.Text);
			W.WriteObjectEnd();
		});
		EXPECT_TRUE(SameText(Out, FString(TEXT("{")) + Case.Expected + TEXT(":") + Case.Expected + TEXT("}")));
	}
}

TEST(JsonWriter, StreamingCallsBuildTheRequestBodies)
{
	// A text-completion body as the chat builders write it.
	const FString Completion = Write([](FCondensedWriter& W) {
		W.WriteObjectStart();
		// A pointer converts implicitly to bool in C++, so a literal needs its own overload to
		// print as text instead of true. The next line covers the FString form.
		W.WriteValue(TEXT("model"), TEXT("text-davinci-003"));
		W.WriteValue(TEXT("prompt"), FString(TEXT("Hello")));
		W.WriteValue(TEXT("max_tokens"), 1024);
		// Passed as float on purpose: the body then holds the short float form, and 1.0f on the
		// next line prints as 1.
		W.WriteValue(TEXT("temperature"), 0.5f);
		W.WriteValue(TEXT("top_p"), 1.0f);
		W.WriteValue(TEXT("n"), 1);
		W.WriteValue(TEXT("stream"), true);
		W.WriteValue(TEXT("logprobs"), 0);
		W.WriteObjectEnd();
	});
	EXPECT_TRUE(SameText(Completion, TEXT("{\"model\":\"text-davinci-003\",\"prompt\":\"Hello\",\"max_tokens\":1024,\"temperature\":0.5,\"top_p\":1,\"n\":1,\"stream\":true,\"logprobs\":0}")));

	// An array of key/value objects, nested objects and arrays by name, nulls.
	const FString Contents = Write([](FCondensedWriter& W) {
		W.WriteArrayStart();
		for (int32 Key : {3, -1})
		{
			W.WriteObjectStart();
			W.WriteValue(TEXT("Key"), Key);
			W.WriteValue(TEXT("Value"), TEXT("a\tb"));
			W.WriteObjectEnd();
		}
		W.WriteObjectStart();
		// Inside an object a nested start takes the field name, while inside an array it takes
		// none. The writer adds the commas and colons itself.
		W.WriteObjectStart(TEXT("data"));
		W.WriteArrayStart(TEXT("list"));
		W.WriteValue(TEXT("x"));
		W.WriteNull();
		W.WriteArrayEnd();
		W.WriteNull(TEXT("none"));
		// Writes only the key; the unnamed value that follows completes the field. This serves
		// callers that learn the name before they know the kind of value.
		W.WriteIdentifierPrefix(TEXT("later"));
		W.WriteValue(false);
		// The first end closes "data" and the second the object around it, so the order of the
		// ends mirrors the starts.
		W.WriteObjectEnd();
		W.WriteObjectEnd();
		W.WriteArrayEnd();
	});
	EXPECT_TRUE(SameText(Contents, TEXT("[{\"Key\":3,\"Value\":\"a\\tb\"},{\"Key\":-1,\"Value\":\"a\\tb\"},{\"data\":{\"list\":[\"x\",null],\"none\":null,\"later\":false}}]")));
}

TEST(JsonWriter, CloseReplacesTheCallersTextAndReportsCompleteness)
{
	// Old text shows both when the writer touches the string and that Close replaces it instead of
	// appending.
	FString Out = TEXT("previous content");
	{
		const TSharedRef<FCondensedWriter> Writer = FCondensedFactory::Create(&Out);
		Writer->WriteObjectStart();
		Writer->WriteValue(TEXT("a"), 1);
		Writer->WriteObjectEnd();
		// Nothing reaches the caller's string before Close.
		EXPECT_TRUE(SameText(Out, TEXT("previous content")));
		EXPECT_TRUE(Writer->Close());
	}
	EXPECT_TRUE(SameText(Out, TEXT("{\"a\":1}")));

	FString Open;
	const TSharedRef<TJsonWriter<>> Unfinished = TJsonWriterFactory<>::Create(&Open);
	Unfinished->WriteObjectStart();
	// An object left open makes Close report failure, yet the text so far is still handed over.
	// Callers must go by the result, not by whether the string is filled.
	EXPECT_FALSE(Unfinished->Close());
	EXPECT_TRUE(SameText(Open, TEXT("{")));

	FString Nothing = TEXT("x");
	// A writer that received no value is incomplete too, and its Close still clears the caller's
	// old text.
	EXPECT_FALSE(TJsonWriterFactory<>::Create(&Nothing)->Close());
	EXPECT_TRUE(SameText(Nothing, TEXT("")));
}

TEST(JsonWriter, SerializeWritesSingleValuesAndKeepsWritersOpenOnRequest)
{
	FString Scalar;
	ASSERT_TRUE(FJsonSerializer::Serialize(MakeShared<FJsonValueString>(TEXT("s")), FString(), FCondensedFactory::Create(&Scalar)));
	EXPECT_TRUE(SameText(Scalar, TEXT("\"s\"")));

	// A value written as a member of an object the caller keeps open.
	FString Out;
	const TSharedRef<FCondensedWriter> Writer = FCondensedFactory::Create(&Out);
	Writer->WriteObjectStart();
	// The last argument keeps the writer open. If Serialize closed it here, the outer object would
	// be unfinished and the fields below could not be added.
	EXPECT_TRUE(FJsonSerializer::Serialize(ParseValue(TEXT("[1,{\"b\":2}]")), TEXT("a"), Writer, false));
	TArray<TSharedPtr<FJsonValue>> Array;
	Array.Add(MakeShared<FJsonValueBoolean>(true));
	// A null pointer in an array is written as null, so the positions of the other elements do not
	// shift.
	Array.Add(nullptr);
	// The array form of Serialize is given no name, so the key has to be written beforehand.
	Writer->WriteIdentifierPrefix(TEXT("c"));
	EXPECT_TRUE(FJsonSerializer::Serialize(Array, Writer, false));
	Writer->WriteObjectEnd();
	ASSERT_TRUE(Writer->Close());
	EXPECT_TRUE(SameText(Out, TEXT("{\"a\":[1,{\"b\":2}],\"c\":[true,null]}")));
}

TEST(JsonWriter, ParsedDocumentsRoundTripExactly)
{
	// The comparison is exact, so each text must already be in the form the condensed writer
	// produces: no blanks, 1e+21 and not 1e21, and fractions such as 0.5 or 1.25 that a double
	// holds exactly. A value like 0.7 would come back as 0.69999999999999996 and fail.
	const TCHAR* Cases[] = {
		TEXT("{\"Email\":\"\",\"UserID\":0,\"Name\":\"\",\"URL\":\"\",\"UserLogin\":\"\",\"CRC\":\"\"}"),
		TEXT("{\"Type\":\"b64_json\",\"URL\":[]}"),
		TEXT("{\"version\":\"1\",\"fps\":30,\"blendShapesNames\":[\"a\",\"b\"],\"frames\":[{\"timesec\":0,\"blendshapes\":[0.5,100],\"bones\":[{\"eul\":[1.25,-2,0]}]}]}"),
		TEXT("[{\"Key\":2,\"Value\":\"\u4e2d\"},{\"Key\":3,\"Value\":\"\\\"q\\\"\"}]"),
		TEXT("{\"z\":1,\"y\":{\"x\":[true,false,null,-0.5,1e+21]}}"),
	};
	for (const TCHAR* Text : Cases)
	{
		const TSharedPtr<FJsonValue> Value = ParseValue(Text);
		ASSERT_TRUE(Value.IsValid()) << Visible(Text);
		EXPECT_TRUE(SameText(Condensed(Value), Text));
		// The second trip goes through the indented layout, which shows that its blanks and line
		// ends change neither values nor field order.
		const TSharedPtr<FJsonValue> FromPretty = ParseValue(Pretty(Value));
		ASSERT_TRUE(FromPretty.IsValid());
		EXPECT_TRUE(SameText(Condensed(FromPretty), Text));
	}
}
