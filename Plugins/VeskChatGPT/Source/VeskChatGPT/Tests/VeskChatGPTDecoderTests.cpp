/*
 * Checks the decoders that turn ChatGPT answers into records, plain text and sentences, both from
 * whole JSON bodies and from "data:" event streams. Small helpers build stream bodies and convert
 * results back to UTF-8, so comparisons are made on std::string. Many targets are filled
 * beforehand with a marker such as "kept", which shows whether a parser leaves a target alone,
 * appends to it or overwrites it. The incremental decoder is measured against the whole-body
 * parser: the same bytes, cut anywhere, must give the same tokens. The requests made for the
 * header test are not sent, so nothing here needs a server.
 */
#include "Containers/StringConv.h"
#include "HttpModule.h"
#include "VeskChatGPTJson.h"
#include "VeskChatGPTStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	FString Text(const char* Utf8)
	{
		return VeskUtf8ToString(Utf8);
	}

	std::string Utf8(const FString& In)
	{
		return VeskStringToUtf8(In);
	}

	std::vector<std::string> Utf8(const TArray<FString>& In)
	{
		std::vector<std::string> Out;
		for (const FString& S : In)
		{
			Out.push_back(VeskStringToUtf8(S));
		}
		return Out;
	}

	// The token is pasted into the JSON text unescaped, so callers pass it already escaped: the
	// C++ literal "\\n" reaches the parser as the JSON escape for a line break.
	std::string ChatEvent(const std::string& Token)
	{
		return "data: {\"id\":\"c1\",\"object\":\"chat.completion.chunk\",\"created\":1700000000,\"model\":\"gpt-3.5-turbo\",\"choices\":[{\"delta\":{\"content\":\"" + Token +
			"\"},\"index\":0,\"finish_reason\":null}]}\n\n";
	}

	// Completion events carry their text in "text", chat events in "delta.content". Having both
	// shapes lets the tests check that a token is found in either.
	std::string CompletionEvent(const std::string& Token)
	{
		return "data: {\"id\":\"x\",\"object\":\"text_completion\",\"created\":5,\"model\":\"text-davinci-003\",\"choices\":[{\"text\":\"" + Token +
			"\",\"index\":0,\"logprobs\":null,\"finish_reason\":null}]}\n\n";
	}

	// The closing [DONE] event is not a record, so a body built from n tokens decodes to n
	// records.
	std::string Stream(const std::vector<std::string>& Tokens, bool bChat = true)
	{
		std::string Body;
		for (const std::string& Token : Tokens)
		{
			Body += bChat ? ChatEvent(Token) : CompletionEvent(Token);
		}
		return Body + "data: [DONE]\n\n";
	}

	TEST(VeskChatGPTDecoders, WholeAnswers)
	{
		FChatGPTCompletionResponses R;
		// The numbers are chosen for their conversions. "created" loses its fraction (1680000000.9
		// gives 1680000000), the string "7" counts as 7, and a total of -3e12 is held at the
		// lowest int32.
		ParseCompletionResponses(Text(R"({"id":"cmpl-1","object":"text_completion","created":1680000000.9,"model":"text-davinci-003",
			"choices":[{"text":"One","index":0,"logprobs":{"tokens":["O",7,null],"token_logprobs":[-0.5,"x"],"text_offset":[3,4.6,"9",null,1e20]},"finish_reason":"stop"},
			{"text":"Two","index":1.9,"finish_reason":null}],
			"usage":{"prompt_tokens":5,"completion_tokens":"7","total_tokens":-3e12}})"),
			R);
		EXPECT_EQ(Utf8(R.ID), "cmpl-1");
		EXPECT_EQ(Utf8(R.Object), "text_completion");
		EXPECT_EQ(R.Created, 1680000000);
		EXPECT_EQ(R.Mode, EVeskGPTMode::TEXT_DAVINCI_003);
		ASSERT_EQ(R.Choices.Num(), 2);
		EXPECT_EQ(Utf8(R.Choices[0].Text), "One");
		EXPECT_EQ(Utf8(R.Choices[0].FinishRreason), "stop");
		// Entries of another kind keep their place in the array: the number 7 becomes "7" and null
		// becomes an empty string, so later entries do not shift.
		EXPECT_EQ(Utf8(R.Choices[0].Logprobs.Tokens), (std::vector<std::string>{"O", "7", ""}));
		ASSERT_EQ(R.Choices[0].Logprobs.TokenLogprobs.Num(), 2);
		EXPECT_DOUBLE_EQ(R.Choices[0].Logprobs.TokenLogprobs[0], -0.5);
		EXPECT_DOUBLE_EQ(R.Choices[0].Logprobs.TokenLogprobs[1], 0.0);
		ASSERT_EQ(R.Choices[0].Logprobs.TextOffset.Num(), 5);
		EXPECT_EQ(R.Choices[0].Logprobs.TextOffset[0], 3);
		// Offsets are rounded, so 4.6 gives 5, while a choice's index is cut, so 1.9 gives 1
		// further down. The two conversions must not be merged.
		EXPECT_EQ(R.Choices[0].Logprobs.TextOffset[1], 5);
		EXPECT_EQ(R.Choices[0].Logprobs.TextOffset[2], 9);
		EXPECT_EQ(R.Choices[0].Logprobs.TextOffset[3], 0);
		// An offset outside the int32 range becomes 0. It is not clamped the way the token totals
		// and the creation time are.
		EXPECT_EQ(R.Choices[0].Logprobs.TextOffset[4], 0);
		EXPECT_EQ(R.Choices[1].Index, 1);
		EXPECT_TRUE(R.Choices[1].FinishRreason.IsEmpty());
		EXPECT_EQ(R.Choices[1].Message.Role, EChatGPTRole::USER);
		EXPECT_EQ(R.Usage.PromptTokens, 5);
		EXPECT_EQ(R.Usage.CompletionTokens, 7);
		EXPECT_EQ(R.Usage.TotalTokens, MIN_int32);

		// A second answer appends its choices and overwrites the rest; no usage gives 0.
		ParseCompletionResponses(Text(R"({"model":"GPT-4","choices":[{"message":{"role":"Assistant","content":"Hi!","name":"bot"}},5]})"), R);
		// Model and role names match whatever their case: "GPT-4" and "Assistant" are both
		// recognised.
		EXPECT_EQ(R.Mode, EVeskGPTMode::GPT_4);
		EXPECT_TRUE(R.ID.IsEmpty());
		EXPECT_EQ(R.Created, 0);
		EXPECT_EQ(R.Usage.PromptTokens, 0);
		// Two choices from the first answer plus two from this one. The bare 5 in the array is no
		// object, yet it still adds a choice with default values.
		ASSERT_EQ(R.Choices.Num(), 4);
		EXPECT_EQ(R.Choices[2].Message.Role, EChatGPTRole::ASSISTANT);
		EXPECT_EQ(Utf8(R.Choices[2].Message.Conent), "Hi!");
		EXPECT_EQ(Utf8(R.Choices[2].Message.Name), "bot");
		EXPECT_EQ(R.Choices[2].Index, 0);
		EXPECT_EQ(R.Choices[3].Index, 0);

		FChatGPTCompletionResponses Dated;
		// A dated model name is not matched to its undated form and gives GPT_INVALID. The
		// creation time lies above the int32 range and is clamped to its maximum.
		ParseCompletionResponses(Text(R"({"model":"gpt-3.5-turbo-0301","created":99999999999,"choices":[{"delta":{"content":"d"}}]})"), Dated);
		EXPECT_EQ(Dated.Mode, EVeskGPTMode::GPT_INVALID);
		EXPECT_EQ(Dated.Created, MAX_int32);
		EXPECT_EQ(Utf8(Dated.Choices[0].Delta.Content), "d");
	}

	TEST(VeskChatGPTDecoders, ErrorAnswers)
	{
		// An error body is a valid JSON object, so the completion parser does run and writes empty
		// values. The image and transcription parsers find no key of theirs and leave their
		// targets as they were.
		const FString Error = Text(R"({"error":{"message":"Incorrect API key provided: x.","type":"invalid_request_error","code":"invalid_api_key"}})");
		FChatGPTCompletionResponses R;
		ParseCompletionResponses(Error, R);
		EXPECT_TRUE(R.ID.IsEmpty());
		EXPECT_EQ(R.Choices.Num(), 0);
		EXPECT_EQ(R.Usage.TotalTokens, 0);
		EXPECT_EQ(R.Mode, EVeskGPTMode::GPT_INVALID);
		TArray<FString> Images;
		FString Message = TEXT("kept");
		ParseImageGenerationResponse(Error, Images, Message);
		EXPECT_EQ(Images.Num(), 0);
		EXPECT_EQ(Utf8(Message), "kept");
		FString Transcript = TEXT("kept");
		ParseTranscriptionResponse(Error, Transcript);
		EXPECT_EQ(Utf8(Transcript), "kept");
		TArray<FString> Sentences;
		ParseStreamToSentences(Error, Sentences);
		EXPECT_EQ(Sentences.Num(), 0);
	}

	TEST(VeskChatGPTDecoders, TextThatIsNotAnObjectLeavesTheTarget)
	{
		// Covers empty text, bare values, cut-off JSON, text after the closing brace and a number
		// too large for a double. None of them may change a target.
		const char* NotObjects[] = {"", "nonsense", "42", "\"text\"", "null", "{\"id\":", "{\"id\":\"a\"} trailing", "[1,2", "{\"a\":1e999}"};
		for (const char* Input : NotObjects)
		{
			FChatGPTCompletionResponses R;
			R.ID = TEXT("kept");
			ParseCompletionResponses(Text(Input), R);
			EXPECT_EQ(Utf8(R.ID), "kept") << Input;
			// -1 is the value of a fresh record, and a parsed object without the key gives 0. The
			// difference tells "nothing was parsed" from "the answer did not say".
			EXPECT_EQ(R.Created, -1) << Input;
			EXPECT_EQ(R.Usage.TotalTokens, -1) << Input;

			FChatImageURL URL;
			URL.URL.Add(TEXT("old"));
			ParseChatImageURL(Text(Input), URL);
			EXPECT_EQ(Utf8(URL.Type), "b64_json");
			EXPECT_EQ(URL.URL.Num(), 1);

			FString Transcript = TEXT("kept");
			ParseTranscriptionResponse(Text(Input), Transcript);
			EXPECT_EQ(Utf8(Transcript), "kept");

			TArray<FString> Images;
			FString Message = TEXT("kept");
			ParseImageGenerationResponse(Text(Input), Images, Message);
			EXPECT_EQ(Images.Num(), 0);
			EXPECT_EQ(Utf8(Message), "kept");
		}
		// An array at the top is an object without keys.
		FChatGPTCompletionResponses R;
		// Unlike the unclosed array in the list above, this one is valid JSON, so it counts as
		// parsed and the missing numbers become 0 instead of staying at -1.
		ParseCompletionResponses(Text("[{\"id\":\"x\"}]"), R);
		EXPECT_TRUE(R.ID.IsEmpty());
		EXPECT_EQ(R.Created, 0);
		EXPECT_EQ(R.Usage.PromptTokens, 0);
	}

	TEST(VeskChatGPTDecoders, WrongKindsGiveEmptyValues)
	{
		FChatGPTCompletionResponses R;
		// Objects and arrays are not turned into text, and "abc" is not a number, so these fields
		// end up empty or 0. An object in place of the choices array gives no choices at all.
		ParseCompletionResponses(Text(R"({"id":{},"object":[1],"created":"abc","model":5,"usage":[1],"choices":{"text":"x"}})"), R);
		EXPECT_TRUE(R.ID.IsEmpty());
		EXPECT_TRUE(R.Object.IsEmpty());
		EXPECT_EQ(R.Created, 0);
		EXPECT_EQ(R.Mode, EVeskGPTMode::GPT_INVALID);
		EXPECT_EQ(R.Usage.PromptTokens, 0);
		EXPECT_EQ(R.Choices.Num(), 0);

		FChatGPTCompletionResponses S;
		// Simple values do convert: 12.5 becomes the text "12.5" and true becomes index 1. A
		// message, delta or logprobs of the wrong kind leaves that part at its defaults without
		// losing the choice.
		ParseCompletionResponses(Text(R"({"choices":[{"text":12.5,"index":true,"message":"no","delta":[1],"logprobs":"x"}]})"), S);
		ASSERT_EQ(S.Choices.Num(), 1);
		EXPECT_EQ(Utf8(S.Choices[0].Text), "12.5");
		EXPECT_EQ(S.Choices[0].Index, 1);
		EXPECT_EQ(S.Choices[0].Message.Role, EChatGPTRole::USER);
		EXPECT_TRUE(S.Choices[0].Message.Conent.IsEmpty());
		EXPECT_TRUE(S.Choices[0].Delta.Content.IsEmpty());
	}

	TEST(VeskChatGPTDecoders, StreamedPieces)
	{
		TArray<FChatGPTCompletionResponses> Out;
		ParseStreamResponses(Text((ChatEvent("A") + ChatEvent("B") + "data: [DONE]\n\n").c_str()), Out);
		ASSERT_EQ(Out.Num(), 2);
		EXPECT_EQ(Utf8(Out[0].Choices[0].Delta.Content), "A");
		EXPECT_EQ(Utf8(Out[1].Choices[0].Delta.Content), "B");
		EXPECT_EQ(Out[1].Mode, EVeskGPTMode::GPT_3_5_TURBO);

		// No "data:" at all: the whole body is one piece; an empty body adds nothing.
		TArray<FChatGPTCompletionResponses> Whole;
		ParseStreamResponses(Text(R"({"choices":[{"text":"all"}]})"), Whole);
		ASSERT_EQ(Whole.Num(), 1);
		EXPECT_EQ(Utf8(Whole[0].Choices[0].Text), "all");
		ParseStreamResponses(FString(), Whole);
		EXPECT_EQ(Whole.Num(), 1);

		// A piece that is not JSON keeps its defaults; [done] in any case is dropped.
		TArray<FChatGPTCompletionResponses> Odd;
		// Three events go in: one that is not JSON, an end mark with extra spaces and CR LF, and
		// one with no space after "data:" and no line end. Only the end mark is dropped, so two
		// records remain.
		ParseStreamResponses(Text("data: not json\n\ndata:  [done] \r\n\r\ndata:{\"id\":\"z\"}"), Odd);
		ASSERT_EQ(Odd.Num(), 2);
		EXPECT_EQ(Odd[0].Created, -1);
		EXPECT_EQ(Odd[0].Usage.TotalTokens, -1);
		EXPECT_EQ(Odd[0].Mode, EVeskGPTMode::GPT_INVALID);
		EXPECT_EQ(Odd[0].Choices.Num(), 0);
		EXPECT_EQ(Utf8(Odd[1].ID), "z");
		// This piece was parsed, so its missing time is 0, while the broken piece before it still
		// has -1.
		EXPECT_EQ(Odd[1].Created, 0);

		// Text before the first "data:" is a piece of its own.
		TArray<FChatGPTCompletionResponses> Prefixed;
		ParseStreamResponses(Text(("{\"id\":\"p\"}\n" + ChatEvent("A")).c_str()), Prefixed);
		ASSERT_EQ(Prefixed.Num(), 2);
		EXPECT_EQ(Utf8(Prefixed[0].ID), "p");
	}

	// Mend: the answer text may itself hold "data:"; only a line that starts with it begins an event.
	TEST(VeskChatGPTDecoders, DataInsideTheAnswerDoesNotSplitAnEvent)
	{
		// Each token sits inside a JSON string on a line that already began with "data:". The
		// third even holds an end mark, which must be kept as text because it does not make up the
		// whole event.
		const std::string Body = ChatEvent("see data: here") + ChatEvent("data:") + ChatEvent(" data:[DONE]") + "data: [DONE]\n\n";
		TArray<FChatGPTCompletionResponses> Out;
		ParseStreamResponses(Text(Body.c_str()), Out);
		ASSERT_EQ(Out.Num(), 3);
		FString Joined;
		ParseStreamToText(Text(Body.c_str()), Joined);
		EXPECT_EQ(Utf8(Joined), "see data: heredata: data:[DONE]");
	}

	TEST(VeskChatGPTDecoders, StreamToText)
	{
		// The target already holds text, and the stream is appended to it. Line breaks are trimmed
		// from the start of the joined text, so the old one goes, while the two the stream begins
		// with stay because "Old " stands before them.
		FString Out = TEXT("\nOld ");
		ParseStreamToText(Text(Stream({"\\n\\n", "Hello", ",", " world", "."}, false).c_str()), Out);
		EXPECT_EQ(Utf8(Out), "Old \n\nHello, world.");

		FString Chat;
		ParseStreamToText(Text(Stream({"\\r\\nA", "B"}).c_str()), Chat);
		EXPECT_EQ(Utf8(Chat), "AB");
	}

	// Tokens are written with JSON escapes and Sentences as decoded text. An empty FullText means
	// that the full text of that case is not checked.
	struct FSentenceCase
	{
		const char* Name;
		std::vector<std::string> Tokens;
		std::vector<std::string> Sentences;
		std::string FullText;
	};

	TEST(VeskChatGPTDecoders, StreamToSentences)
	{
		// A sentence closes only when a whole token is a mark, so "end." closes nothing, and text
		// after the last mark is not reported. A mark with no text before it gives an empty
		// sentence: ".", "a", "!", "?" yields "", "a", "". Sentences lose their spaces but keep
		// tabs and leading line breaks, while the full text keeps its spaces and loses the leading
		// breaks.
		const FSentenceCase Cases[] = {
			{"chinese", {"\xe4\xbd\xa0\xe5\xa5\xbd", "\xe3\x80\x82", "\xe4\xb8\x96\xe7\x95\x8c"}, {"\xe4\xbd\xa0\xe5\xa5\xbd"},
				"\xe4\xbd\xa0\xe5\xa5\xbd\xe3\x80\x82\xe4\xb8\x96\xe7\x95\x8c"},
			{"spaces go", {"Hello", " world", "."}, {"Helloworld"}, "Hello world."},
			{"mark first and twice", {".", "a", "!", "?"}, {"", "a", ""}, ".a!?"},
			{"word with mark is no mark", {"end.", "x"}, {}, "end.x"},
			{"every mark", {"a", ".", "b", ",", "c", "!", "d", "?", "e", ":", "f", ";", "g", "\xe3\x80\x82", "h", "\xef\xbc\x8c", "i", "\xef\xbc\x81", "j",
							   "\xef\xbc\x9f", "k", "\xef\xbc\x9a", "l", "\xef\xbc\x9b", "m"},
				{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}, ""},
			{"not marks", {"a", "\xe3\x80\x81", "\xe2\x80\xa6", "\\n", "\xe2\x80\x9d", "b", "."}, {"a\xe3\x80\x81\xe2\x80\xa6\n\xe2\x80\x9d" "b"}, ""},
			{"leading line breaks", {"\\n\\r", "x", "."}, {"\n\rx"}, "x."},
			{"tabs stay", {"a\\tb", " c", ";"}, {"a\tbc"}, "a\tb c;"},
		};
		for (const FSentenceCase& Case : Cases)
		{
			TArray<FString> Sentences;
			Sentences.Add(TEXT("before"));
			// The old value must be gone afterwards: the full text is overwritten, whereas
			// sentences are added behind those already in the array.
			FString Full = TEXT("old");
			ParseStreamToSentences(Text(Stream(Case.Tokens).c_str()), Sentences, &Full);
			std::vector<std::string> Expected = {"before"};
			Expected.insert(Expected.end(), Case.Sentences.begin(), Case.Sentences.end());
			EXPECT_EQ(Utf8(Sentences), Expected) << Case.Name;
			if (!Case.FullText.empty())
			{
				EXPECT_EQ(Utf8(Full), Case.FullText) << Case.Name;
			}
			TArray<FString> NoFull;
			// The full text argument may be left out, and the sentences found must not depend on
			// it.
			ParseStreamToSentences(Text(Stream(Case.Tokens).c_str()), NoFull);
			EXPECT_EQ(NoFull.Num(), static_cast<int32>(Case.Sentences.size())) << Case.Name;
		}
	}

	// A stream cut at every byte position, fed in two parts and in pieces of
	// every size, decodes to the same records as the whole body.
	TEST(VeskChatGPTDecoders, ChunksSplitAtEveryBytePosition)
	{
		// Characters of three and four bytes make some cuts fall inside a character, and the token
		// "data: x" makes others fall inside a false event start. The broken event checks that a
		// bad piece keeps its place among the good ones.
		const std::string Body = std::string("\n") + ChatEvent("\xe4\xbd\xa0\xe5\xa5\xbd") + ChatEvent("data: x") + CompletionEvent("\xef\xbc\x8c") +
			"data: broken\n\n" + ChatEvent("\xf0\x9f\x98\x80!") + "data: [DONE]\n\n";
		TArray<FChatGPTCompletionResponses> Expected;
		ParseStreamResponses(Text(Body.c_str()), Expected);
		// The leading line break is a piece of its own (a record with no choices).
		ASSERT_EQ(Expected.Num(), 6);

		auto Tokens = [](const TArray<FChatGPTCompletionResponses>& Records) {
			std::vector<std::string> Out;
			for (const FChatGPTCompletionResponses& R : Records)
			{
				Out.push_back(R.Choices.Num() ? Utf8(GetStreamToken(R.Choices[0])) : std::string("<none>"));
			}
			return Out;
		};
		const std::vector<std::string> Want = Tokens(Expected);
		const uint8* Bytes = reinterpret_cast<const uint8*>(Body.data());
		const int32 Size = static_cast<int32>(Body.size());
		// Runs up to and including Size, so that an empty first part and an empty second part are
		// both tried.
		for (int32 Cut = 0; Cut <= Size; ++Cut)
		{
			FVeskChatGPTStreamDecoder Decoder;
			TArray<FChatGPTCompletionResponses> Got;
			Decoder.DecodeBytes(Bytes, Cut, Got);
			Decoder.DecodeBytes(Bytes + Cut, Size - Cut, Got);
			// Finish is called once, after the last bytes, and the comparison has to wait for it.
			Decoder.Finish(Got);
			ASSERT_EQ(Tokens(Got), Want) << "cut at " << Cut;
		}
		// DecodeContent is given the whole content received so far and must pick out what is new
		// by itself, while DecodeBytes above takes only the new bytes.
		for (int32 Step = 1; Step <= 17; ++Step)
		{
			FVeskChatGPTStreamDecoder Decoder;
			TArray<uint8> Content;
			TArray<FChatGPTCompletionResponses> Got;
			for (int32 Offset = 0; Offset < Size; Offset += Step)
			{
				// The last step may reach past the end of the body, so it is cut to the bytes that
				// are left.
				Content.Append(Bytes + Offset, std::min(Step, Size - Offset));
				Decoder.DecodeContent(Content, Got);
			}
			Decoder.Finish(Got);
			ASSERT_EQ(Tokens(Got), Want) << "step " << Step;
		}
	}

	// Pieces are handed out as soon as their line is complete, not held back until the next event.
	TEST(VeskChatGPTDecoders, IncrementalDecoderReleasesEachEventAtItsLineEnd)
	{
		FVeskChatGPTStreamDecoder Decoder;
		FVeskChatGPTSentenceSplitter Splitter;
		TArray<FChatGPTCompletionResponses> Got;
		TArray<FString> Sentences;
		const std::string First = ChatEvent("Hi") + ChatEvent("!");
		TArray<uint8> Content;
		Content.Append(reinterpret_cast<const uint8*>(First.data()), static_cast<int32>(First.size()));
		Decoder.DecodeContent(Content, Got);
		// Both events are out without a call to Finish, because each one's line is already
		// complete.
		ASSERT_EQ(Got.Num(), 2);
		for (const FChatGPTCompletionResponses& R : Got)
		{
			Splitter.AddResponse(R, Sentences);
		}
		EXPECT_EQ(Utf8(Sentences), (std::vector<std::string>{"Hi"}));
		EXPECT_EQ(Decoder.GetBytesSeen(), static_cast<int64>(First.size()));
		// The same content again adds nothing.
		Decoder.DecodeContent(Content, Got);
		EXPECT_EQ(Got.Num(), 2);
		EXPECT_EQ(Utf8(Splitter.GetFullText()), "Hi!");
	}

	TEST(VeskChatGPTDecoders, SentenceMarks)
	{
		const TCHAR Marks[] = {u'.', u',', u'!', u'?', u':', u';', 0x3002, 0xFF0C, 0xFF01, 0xFF1F, 0xFF1A, 0xFF1B};
		for (const TCHAR Mark : Marks)
		{
			EXPECT_TRUE(IsSentenceEndChar(Mark)) << int(Mark);
			// The pointer refers to a single character with no terminator behind it, so this
			// overload may look only at the first character.
			EXPECT_TRUE(IsSentenceEndChar(&Mark)) << int(Mark);
			EXPECT_TRUE(IsSentenceEndToken(FString::Chr(Mark))) << int(Mark);
			// A token counts as a mark only when it is exactly one character long, so a doubled
			// mark is ordinary text.
			EXPECT_FALSE(IsSentenceEndToken(FString::Chr(Mark) + FString::Chr(Mark))) << int(Mark);
		}
		int32 Count = 0;
		// The counter is wider than 16 bits on purpose: a 16-bit one would wrap from 0xFFFF to 0
		// and the loop would not end. The sweep shows that no character besides the twelve listed
		// is accepted.
		for (uint32 C = 0; C <= 0xFFFF; ++C)
		{
			Count += IsSentenceEndChar(static_cast<TCHAR>(C)) ? 1 : 0;
		}
		EXPECT_EQ(Count, 12);
		const TCHAR NotMarks[] = {0x3001, 0x2026, u'\n', u'\r', 0x201D, u' ', 0xFF0E, 0xFE52, 0};
		for (const TCHAR C : NotMarks)
		{
			EXPECT_FALSE(IsSentenceEndChar(C)) << int(C);
		}
		EXPECT_FALSE(IsSentenceEndChar(static_cast<const TCHAR*>(nullptr)));
		EXPECT_FALSE(IsSentenceEndToken(FString()));
		EXPECT_FALSE(IsSentenceEndToken(TEXT("end.")));
	}

	TEST(VeskChatGPTDecoders, TrimLeadingLineBreaks)
	{
		// Only CR and LF at the very start are removed, in any order and number. A space or tab in
		// front stops the trimming, and later breaks stay: "\r\n\r\nword\n\rrest\n" becomes
		// "word\n\rrest\n".
		const struct
		{
			const char* In;
			const char* Out;
		} Cases[] = {{"\r\n\r\nword\n\rrest\n", "word\n\rrest\n"}, {"", ""}, {"\n\n\n", ""}, {" \nx", " \nx"}, {"x\n", "x\n"}, {"\t\nx", "\t\nx"}};
		for (const auto& Case : Cases)
		{
			FString S = Text(Case.In);
			TrimLeadingLineBreaks(S);
			EXPECT_EQ(Utf8(S), std::string(Case.Out));
		}
	}

	TEST(VeskChatGPTDecoders, ImagesTranscriptionsAndImageLists)
	{
		TArray<FString> Images;
		Images.Add(TEXT("kept"));
		FString Message;
		// Images are added behind those already there. The message takes the key name of the last
		// image read, here "b64_json" although the first entry was a URL.
		ParseImageGenerationResponse(Text(R"({"data":[{"url":"http://x/1.png"},{"b64_json":"QUJD"}]})"), Images, Message);
		EXPECT_EQ(Utf8(Images), (std::vector<std::string>{"kept", "http://x/1.png", "QUJD"}));
		EXPECT_EQ(Utf8(Message), "b64_json");
		// An entry with neither key adds no image and puts an error text in the message. An empty
		// data array, tried next, has no entry to complain about and leaves the message alone.
		ParseImageGenerationResponse(Text(R"({"data":[{"revised_prompt":"x"}]})"), Images, Message);
		EXPECT_EQ(Images.Num(), 3);
		EXPECT_EQ(Utf8(Message), "Failed to obtain image data.");
		FString Untouched = TEXT("m");
		ParseImageGenerationResponse(Text(R"({"data":[]})"), Images, Untouched);
		EXPECT_EQ(Utf8(Untouched), "m");

		FChatImageURL List;
		ParseChatImageURL(Text(R"({"URL":["a","b"]})"), List);
		EXPECT_EQ(Utf8(List.Type), "b64_json");
		EXPECT_EQ(Utf8(List.URL), (std::vector<std::string>{"a", "b"}));
		// The type is replaced, but a URL value that is not an array leaves the two earlier
		// entries in place.
		ParseChatImageURL(Text(R"({"Type":"url","URL":"notarray"})"), List);
		EXPECT_EQ(Utf8(List.Type), "url");
		EXPECT_EQ(List.URL.Num(), 2);

		FString Transcript = TEXT("kept");
		ParseTranscriptionResponse(Text(R"({"language":"en"})"), Transcript);
		EXPECT_EQ(Utf8(Transcript), "kept");
		ParseTranscriptionResponse(Text(R"({"text":"hello there"})"), Transcript);
		EXPECT_EQ(Utf8(Transcript), "hello there");
	}

	TEST(VeskChatGPTDecoders, RequestProtocolFromHeader)
	{
		EXPECT_EQ(GetRequestProtocol(FHttpRequestPtr()), EVeskChatGPTProtocol::CHATGPT_CHAT);
		// The header value starts with "GPT_", not with the enum's "CHATGPT_", and its case
		// matters. A value that does not match falls back to CHATGPT_CHAT, as do a missing header
		// and a null request.
		const struct
		{
			const TCHAR* Header;
			EVeskChatGPTProtocol Expected;
		} Cases[] = {{TEXT("GPT_WHISPER_1"), EVeskChatGPTProtocol::CHATGPT_WHISPER_1}, {TEXT("gpt_whisper_1"), EVeskChatGPTProtocol::CHATGPT_CHAT},
			{TEXT("GPT_CUSTOM_0"), EVeskChatGPTProtocol::CHATGPT_CUSTOM_0}, {TEXT("GPT_CUSTOM_9"), EVeskChatGPTProtocol::CHATGPT_CUSTOM_9},
			{TEXT("CHATGPT_CHAT"), EVeskChatGPTProtocol::CHATGPT_CHAT}, {TEXT("GPT_DOWNLOAD_IMAGES"), EVeskChatGPTProtocol::CHATGPT_DOWNLOAD_IMAGES}};
		for (const auto& Case : Cases)
		{
			const FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
			Request->SetHeader(TEXT("Access-Protocol"), Case.Header);
			EXPECT_EQ(GetRequestProtocol(Request), Case.Expected) << Utf8(Case.Header);
		}
		EXPECT_EQ(GetRequestProtocol(FHttpModule::Get().CreateRequest()), EVeskChatGPTProtocol::CHATGPT_CHAT);
	}
}
