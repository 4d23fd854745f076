/*
 * Turns request parameters into JSON bodies and JSON answers back into the plugin's structs. The
 * builders share one condensed writer setup; the decoders call ParseObject and then read keys
 * through the tolerant VeskChatGPTJson helpers, so a damaged field becomes a default value and not
 * an error. Streamed bodies pass through FVeskChatGPTStreamDecoder, which calls back into the
 * completion decoding here, and are then joined as text or cut up by FVeskChatGPTSentenceSplitter.
 * The Parse functions outside the namespace return no status, so callers must judge by what was
 * filled in.
 */
#include "VeskChatGPTJson.h"

#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "VeskChatGPTJsonRead.h"
#include "VeskChatGPTStream.h"

#include <cmath>
#include <cstdlib>

namespace
{
	using FCondensedWriter = TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>;

	// The writer keeps a pointer to Out, so Out must outlive it. The string writer hands over its
	// text on Close, which is why each builder ends with that call.
	TSharedRef<FCondensedWriter> MakeWriter(FString& Out)
	{
		return TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out);
	}
}

// The environment variable wins when it is set and not empty, and it is read again on each call.
// The result must end in a slash because relative paths are appended: host/api becomes host/api/,
// from which GetCompletionsURL makes host/api/v1/completions.
FString GetChatGPTBaseURL()
{
	const char* Override = std::getenv("VESKCHATGPT_BASE_URL");
	FString URL = (Override && *Override) ? VeskUtf8ToString(Override) : FString(TEXT("https://api.openai.com/"));
	if (!URL.EndsWith(TEXT("/")))
	{
		URL += TEXT("/");
	}
	return URL;
}

FString GetCompletionsURL(EVeskGPTMode Mode)
{
	// The first group takes a prompt, the second a list of messages, and each has its own
	// endpoint. A new mode must join one of the groups, or the bare base URL is returned for it.
	switch (Mode)
	{
	case EVeskGPTMode::TEXT_DAVINCI_003:
	case EVeskGPTMode::TEXT_DAVINCI_002:
	case EVeskGPTMode::CODE_DAVINCI_002:
		return GetChatGPTBaseURL() + TEXT("v1/completions");
	case EVeskGPTMode::GPT_3_5_TURBO:
	case EVeskGPTMode::GPT_4:
	case EVeskGPTMode::GPT_4_32K:
		return GetChatGPTBaseURL() + TEXT("v1/chat/completions");
	default:
		return GetChatGPTBaseURL();
	}
}

// ---- Builders ----------------------------------------------------------------

void CompletionParamToJson(const FChatGPTCompletionParam& InParam, FString& OutJson)
{
	const TSharedRef<FCondensedWriter> Writer = MakeWriter(OutJson);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("model"), GPTModeToModelName(InParam.Mode));
	Writer->WriteValue(TEXT("prompt"), InParam.Prompt);
	Writer->WriteValue(TEXT("max_tokens"), InParam.MaxTokens);
	Writer->WriteValue(TEXT("temperature"), InParam.Temperature);
	Writer->WriteValue(TEXT("top_p"), InParam.Top_p);
	Writer->WriteValue(TEXT("n"), InParam.N);
	Writer->WriteValue(TEXT("stream"), InParam.bStream);
	Writer->WriteValue(TEXT("logprobs"), 0);
	// An empty stop is left out, so the server sees no stop sequence at all instead of an empty
	// one.
	if (!InParam.Stop.IsEmpty())
	{
		Writer->WriteValue(TEXT("stop"), InParam.Stop);
	}
	Writer->WriteObjectEnd();
	Writer->Close();
}

void ContextParamToJson(const FString& InContent, const FChatGPTCompletionContextParam& InParam, FString& OutJson)
{
	const TSharedRef<FCondensedWriter> Writer = MakeWriter(OutJson);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("model"), GPTModeToModelName(InParam.Mode));
	Writer->WriteValue(TEXT("max_tokens"), InParam.MaxTokens);
	Writer->WriteValue(TEXT("temperature"), InParam.Temperature);
	Writer->WriteValue(TEXT("stream"), InParam.bStream);
	Writer->WriteArrayStart(TEXT("messages"));
	// The history goes first and InContent last, as the user's turn. Messages must therefore not
	// hold the new question already, or it would be sent twice.
	for (const FChatGPTContextMessages& Message : InParam.Messages)
	{
		Writer->WriteObjectStart();
		Writer->WriteValue(TEXT("role"), ChatGPTRoleToString(Message.Role));
		Writer->WriteValue(TEXT("content"), Message.Conent);
		if (!Message.Name.IsEmpty())
		{
			Writer->WriteValue(TEXT("name"), Message.Name);
		}
		Writer->WriteObjectEnd();
	}
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("role"), TEXT("user"));
	Writer->WriteValue(TEXT("content"), InContent);
	Writer->WriteObjectEnd();
	Writer->WriteArrayEnd();
	Writer->WriteObjectEnd();
	Writer->Close();
}

void ImageGenerationParamToJson(const FChatGPTImageGenerationParam& InParam, FString& OutJson)
{
	const TSharedRef<FCondensedWriter> Writer = MakeWriter(OutJson);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("prompt"), InParam.Prompt);
	Writer->WriteValue(TEXT("num_images"), InParam.ImageNumber);
	Writer->WriteValue(TEXT("size"), ImageSizeTypeToString(InParam.ImageSizeType));
	Writer->WriteValue(TEXT("response_format"), ImageEncodingToString(InParam.ImageEncoding));
	Writer->WriteObjectEnd();
	Writer->Close();
}

// ParseChatImageURL looks up the same capitalised keys, Type and URL, so the two functions must
// change together.
void ChatImageURLToJson(const FChatImageURL& InImageURL, FString& OutJson)
{
	const TSharedRef<FCondensedWriter> Writer = MakeWriter(OutJson);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("Type"), InImageURL.Type);
	Writer->WriteArrayStart(TEXT("URL"));
	for (const FString& Entry : InImageURL.URL)
	{
		Writer->WriteValue(Entry);
	}
	Writer->WriteArrayEnd();
	Writer->WriteObjectEnd();
	Writer->Close();
}

// ---- Reading -----------------------------------------------------------------

namespace VeskChatGPTJson
{
	// OutObject is set only on a true result, so callers must check it before dereferencing.
	bool ParseObject(const FString& Text, TSharedPtr<FJsonObject>& OutObject)
	{
		TSharedPtr<FJsonValue> Value;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Value) || !Value.IsValid())
		{
			return false;
		}
		if (Value->Type == EJson::Object)
		{
			const TSharedPtr<FJsonObject>* Object = nullptr;
			if (Value->TryGetObject(Object) && Object && Object->IsValid())
			{
				OutObject = *Object;
				return true;
			}
			return false;
		}
		// Because an array counts as readable, the stream decoder adds a response with default
		// values for a piece such as [1] and does not wait for more lines.
		if (Value->Type == EJson::Array)
		{
			OutObject = MakeShared<FJsonObject>();
			return true;
		}
		return false;
	}

	FString ReadText(const FJsonObject& Object, const TCHAR* Key)
	{
		FString Text;
		const TSharedPtr<FJsonValue> Value = Object.TryGetField(Key);
		if (!Value.IsValid() || !Value->TryGetString(Text))
		{
			return FString();
		}
		return Text;
	}

	double ReadNumber(const FJsonObject& Object, const TCHAR* Key)
	{
		double Number = 0.0;
		const TSharedPtr<FJsonValue> Value = Object.TryGetField(Key);
		if (!Value.IsValid() || !Value->TryGetNumber(Number))
		{
			return 0.0;
		}
		return Number;
	}

	int32 TruncateToInt32(double Number)
	{
		// The checks must come before the cast: casting a double outside the int32 range is
		// undefined, and NaN compares false with both limits, so it needs its own test. 3.9 gives
		// 3, -3.9 gives -3 and 3000000000 gives 2147483647.
		if (std::isnan(Number))
		{
			return 0;
		}
		if (Number >= 2147483647.0)
		{
			return MAX_int32;
		}
		if (Number <= -2147483648.0)
		{
			return MIN_int32;
		}
		return static_cast<int32>(Number);
	}

	int32 ReadInt32(const FJsonObject& Object, const TCHAR* Key)
	{
		return TruncateToInt32(ReadNumber(Object, Key));
	}

	// The result is never null, so callers dereference it unchecked and can chain lookups through
	// absent levels, such as logprobs and then tokens.
	TSharedPtr<FJsonObject> AsObjectOrEmpty(const TSharedPtr<FJsonValue>& Value)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (Value.IsValid() && Value->TryGetObject(Object) && Object && Object->IsValid())
		{
			return *Object;
		}
		return MakeShared<FJsonObject>();
	}

	TSharedPtr<FJsonObject> ReadObject(const FJsonObject& Object, const TCHAR* Key)
	{
		return AsObjectOrEmpty(Object.TryGetField(Key));
	}

	// The reference points into the JSON tree, so Object must stay alive while the caller walks
	// the array. The static empty array gives the failure path something that outlives the call.
	const TArray<TSharedPtr<FJsonValue>>& ReadArray(const FJsonObject& Object, const TCHAR* Key)
	{
		static const TArray<TSharedPtr<FJsonValue>> None;
		const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
		const TSharedPtr<FJsonValue> Value = Object.TryGetField(Key);
		if (Value.IsValid() && Value->TryGetArray(Array) && Array)
		{
			return *Array;
		}
		return None;
	}
}

using namespace VeskChatGPTJson;

// Plain fields are overwritten but choices are appended, so a reused OutResponses would keep its
// old choices. Whole answers and stream chunks both come through here.
void DecodeCompletionObject(const FJsonObject& Root, FChatGPTCompletionResponses& OutResponses)
{
	OutResponses.ID = ReadText(Root, TEXT("id"));
	OutResponses.Object = ReadText(Root, TEXT("object"));
	OutResponses.Created = ReadInt32(Root, TEXT("created"));
	OutResponses.Mode = ModelNameToGPTMode(ReadText(Root, TEXT("model")));

	const TSharedPtr<FJsonObject> Usage = ReadObject(Root, TEXT("usage"));
	OutResponses.Usage.PromptTokens = ReadInt32(*Usage, TEXT("prompt_tokens"));
	OutResponses.Usage.CompletionTokens = ReadInt32(*Usage, TEXT("completion_tokens"));
	OutResponses.Usage.TotalTokens = ReadInt32(*Usage, TEXT("total_tokens"));

	for (const TSharedPtr<FJsonValue>& Element : ReadArray(Root, TEXT("choices")))
	{
		const TSharedPtr<FJsonObject> ChoiceObject = AsObjectOrEmpty(Element);
		// This reference into Choices stays valid for the whole pass because nothing is added to
		// that array before the next element.
		FChatGPTChoices& Choice = OutResponses.Choices[OutResponses.Choices.AddDefaulted()];
		Choice.Text = ReadText(*ChoiceObject, TEXT("text"));
		Choice.Index = ReadInt32(*ChoiceObject, TEXT("index"));
		Choice.FinishRreason = ReadText(*ChoiceObject, TEXT("finish_reason"));

		const TSharedPtr<FJsonObject> Logprobs = ReadObject(*ChoiceObject, TEXT("logprobs"));
		// Here and in the two loops below, an unreadable entry is stored as empty text or 0 and
		// not skipped, so positions keep matching across the three arrays. With the tokens a,
		// null, b, the null becomes empty text and b stays at index 2.
		for (const TSharedPtr<FJsonValue>& Token : ReadArray(*Logprobs, TEXT("tokens")))
		{
			FString Text;
			if (!Token.IsValid() || !Token->TryGetString(Text))
			{
				Text.Empty();
			}
			Choice.Logprobs.Tokens.Add(Text);
		}
		for (const TSharedPtr<FJsonValue>& Number : ReadArray(*Logprobs, TEXT("token_logprobs")))
		{
			double Value = 0.0;
			if (!Number.IsValid() || !Number->TryGetNumber(Value))
			{
				Value = 0.0;
			}
			Choice.Logprobs.TokenLogprobs.Add(Value);
		}
		for (const TSharedPtr<FJsonValue>& Offset : ReadArray(*Logprobs, TEXT("text_offset")))
		{
			int32& Value = Choice.Logprobs.TextOffset.Add_GetRef(0);
			if (Offset.IsValid())
			{
				Offset->TryGetNumber(Value);
			}
		}

		// Testing for the key first keeps the default role when there is no message; otherwise the
		// role would be converted from empty text.
		if (ChoiceObject->HasField(TEXT("message")))
		{
			const TSharedPtr<FJsonObject> Message = ReadObject(*ChoiceObject, TEXT("message"));
			Choice.Message.Role = StringToChatGPTRole(ReadText(*Message, TEXT("role")));
			Choice.Message.Conent = ReadText(*Message, TEXT("content"));
			Choice.Message.Name = ReadText(*Message, TEXT("name"));
		}
		if (ChoiceObject->HasField(TEXT("delta")))
		{
			const TSharedPtr<FJsonObject> Delta = ReadObject(*ChoiceObject, TEXT("delta"));
			Choice.Delta.Content = ReadText(*Delta, TEXT("content"));
		}
	}
}

// Unreadable text leaves OutResponses as it came in, and the caller is not told.
void ParseCompletionResponses(const FString& InJson, FChatGPTCompletionResponses& OutResponses)
{
	TSharedPtr<FJsonObject> Root;
	if (ParseObject(InJson, Root))
	{
		DecodeCompletionObject(*Root, OutResponses);
	}
}

void ParseStreamResponses(const FString& InBody, TArray<FChatGPTCompletionResponses>& OutResponses)
{
	FVeskChatGPTStreamDecoder Decoder;
	Decoder.DecodeText(InBody, OutResponses);
	// DecodeText holds back a last line that has no line break; Finish decodes it.
	Decoder.Finish(OutResponses);
}

// Tokens are appended in arrival order, so several choices in one response are joined together.
// The trim covers all of OutText, including anything the caller passed in.
void ParseStreamToText(const FString& InBody, FString& OutText)
{
	TArray<FChatGPTCompletionResponses> Responses;
	ParseStreamResponses(InBody, Responses);
	for (const FChatGPTCompletionResponses& Response : Responses)
	{
		for (const FChatGPTChoices& Choice : Response.Choices)
		{
			OutText += GetStreamToken(Choice);
		}
	}
	TrimLeadingLineBreaks(OutText);
}

// Text after the last sentence mark is not added to OutSentences and shows up in OutFullText
// alone. OutFullText may be null; when given, it is replaced, while OutSentences is appended to.
void ParseStreamToSentences(const FString& InBody, TArray<FString>& OutSentences, FString* OutFullText)
{
	TArray<FChatGPTCompletionResponses> Responses;
	ParseStreamResponses(InBody, Responses);
	FVeskChatGPTSentenceSplitter Splitter;
	for (const FChatGPTCompletionResponses& Response : Responses)
	{
		Splitter.AddResponse(Response, OutSentences);
	}
	if (OutFullText)
	{
		*OutFullText = Splitter.GetFullText();
		TrimLeadingLineBreaks(*OutFullText);
	}
}

// OutMessage tells the caller how to read OutImages, and each element overwrites it, so the last
// one decides. An element with both keys counts as b64_json. A url element followed by one with
// neither key leaves one image and the failure text; an empty data list changes nothing.
void ParseImageGenerationResponse(const FString& InJson, TArray<FString>& OutImages, FString& OutMessage)
{
	TSharedPtr<FJsonObject> Root;
	if (!ParseObject(InJson, Root))
	{
		return;
	}
	for (const TSharedPtr<FJsonValue>& Element : ReadArray(*Root, TEXT("data")))
	{
		const TSharedPtr<FJsonObject> Image = AsObjectOrEmpty(Element);
		if (Image->HasField(TEXT("b64_json")))
		{
			OutMessage = TEXT("b64_json");
			OutImages.Add(ReadText(*Image, TEXT("b64_json")));
		}
		else if (Image->HasField(TEXT("url")))
		{
			OutMessage = TEXT("url");
			OutImages.Add(ReadText(*Image, TEXT("url")));
		}
		else
		{
			OutMessage = TEXT("Failed to obtain image data.");
		}
	}
}

// Type keeps its incoming value when the key is missing. URL entries are appended, and an
// unreadable one is kept as empty text so that later entries do not shift.
void ParseChatImageURL(const FString& InJson, FChatImageURL& OutImageURL)
{
	TSharedPtr<FJsonObject> Root;
	if (!ParseObject(InJson, Root))
	{
		return;
	}
	FString Type;
	const TSharedPtr<FJsonValue> TypeValue = Root->TryGetField(TEXT("Type"));
	if (TypeValue.IsValid() && TypeValue->TryGetString(Type))
	{
		OutImageURL.Type = Type;
	}
	for (const TSharedPtr<FJsonValue>& Entry : ReadArray(*Root, TEXT("URL")))
	{
		FString Text;
		if (!Entry.IsValid() || !Entry->TryGetString(Text))
		{
			Text.Empty();
		}
		OutImageURL.URL.Add(Text);
	}
}

// Reading into a local first means OutText changes only once text was found, so a value preset by
// the caller survives a failure.
void ParseTranscriptionResponse(const FString& InJson, FString& OutText)
{
	TSharedPtr<FJsonObject> Root;
	if (!ParseObject(InJson, Root))
	{
		return;
	}
	FString Text;
	const TSharedPtr<FJsonValue> Value = Root->TryGetField(TEXT("text"));
	if (Value.IsValid() && Value->TryGetString(Text))
	{
		OutText = Text;
	}
}

// ---- Sentence marks ----------------------------------------------------------

bool IsSentenceEndChar(TCHAR Char)
{
	// Commas, colons and semicolons count too, so streamed text is cut into clauses, not just full
	// sentences. The escaped values are the ideographic full stop and the full-width forms of the
	// other five marks.
	switch (Char)
	{
	case u'.':
	case u',':
	case u'!':
	case u'?':
	case u':':
	case u';':
	case u'\u3002':
	case u'\uFF0C':
	case u'\uFF01':
	case u'\uFF1F':
	case u'\uFF1A':
	case u'\uFF1B':
		return true;
	default:
		return false;
	}
}

// Tests the first character alone; a null pointer and an empty string both give false.
bool IsSentenceEndChar(const TCHAR* Char)
{
	return Char != nullptr && IsSentenceEndChar(*Char);
}

// A token must be exactly one character long to end a sentence. A single dot does, while "...",
// "3.5" and a dot with a space before it do not.
bool IsSentenceEndToken(const FString& Token)
{
	return Token.Len() == 1 && IsSentenceEndChar((*Token)[0]);
}

void TrimLeadingLineBreaks(FString& InOutText)
{
	// Counting first lets the text be shifted once. For \r\n\nHi, Count reaches 3 and Hi remains;
	// a space stops the scan.
	int32 Count = 0;
	while (Count < InOutText.Len() && ((*InOutText)[Count] == u'\n' || (*InOutText)[Count] == u'\r'))
	{
		++Count;
	}
	if (Count > 0)
	{
		InOutText.RemoveAt(0, Count);
	}
}

EVeskChatGPTProtocol GetRequestProtocol(const FHttpRequestPtr& InRequest)
{
	if (!InRequest.IsValid())
	{
		return EVeskChatGPTProtocol::CHATGPT_CHAT;
	}
	const FString Header = InRequest->GetHeader(TEXT("Access-Protocol"));
	// Finds the protocol by comparing the header with the text of values 0 to 14. An enum value
	// above 14 needs this bound raised, or its requests would be taken for CHATGPT_CHAT, the
	// fallback for an unknown header.
	for (uint8 Value = 0; Value <= 14; ++Value)
	{
		const EVeskChatGPTProtocol Protocol = static_cast<EVeskChatGPTProtocol>(Value);
		if (Header.Equals(ProtocolToString(Protocol), ESearchCase::CaseSensitive))
		{
			return Protocol;
		}
	}
	return EVeskChatGPTProtocol::CHATGPT_CHAT;
}
