/*
 * Registers the fields of the request and answer records with the reflection system, and
 * translates the enumerations to and from the texts they travel as. Conversions to text, apart
 * from the verb, share one bounds-checked table lookup in which the enumerator's value is the
 * index. Role and model names are read back by scanning the same tables without regard to case.
 * Nothing here holds changing state, but the enumerators in the header and the tables below must
 * keep the same order and change together.
 */
#include "VeskChatGPTType.h"

DEFINE_LOG_CATEGORY(VeskChatGPTLog);

// Records that derive from this one register only the fields they add, so these four are listed
// once, here, for both the completion and the context parameters.
IMPLEMENT_VESK_STRUCT(FChatGPTParamBase, "/Script/VeskChatGPT")
{
	VESK_PROPERTY(Mode, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(MaxTokens, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(Temperature, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(bStream, CPF_Edit | CPF_BlueprintVisible);
}

IMPLEMENT_VESK_STRUCT(FChatGPTCompletionParam, "/Script/VeskChatGPT")
{
	VESK_PROPERTY(Prompt, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(Top_p, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(N, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(Stop, CPF_Edit | CPF_BlueprintVisible);
}

IMPLEMENT_VESK_STRUCT(FChatGPTContextMessages, "/Script/VeskChatGPT")
{
	VESK_PROPERTY(Role, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(Conent, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(Name, CPF_Edit | CPF_BlueprintVisible);
}

IMPLEMENT_VESK_STRUCT(FChatGPTCompletionContextParam, "/Script/VeskChatGPT")
{
	VESK_PROPERTY(Messages, CPF_Edit | CPF_BlueprintVisible);
}

IMPLEMENT_VESK_STRUCT(FChatGPTImageGenerationParam, "/Script/VeskChatGPT")
{
	VESK_PROPERTY(Prompt, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(ImageNumber, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(ImageSizeType, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(ImageEncoding, CPF_Edit | CPF_BlueprintVisible);
}

IMPLEMENT_VESK_STRUCT(FChatGPTLogprobs, "/Script/VeskChatGPT")
{
	VESK_PROPERTY(Tokens, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(TokenLogprobs, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(TextOffset, CPF_Edit | CPF_BlueprintVisible);
}

// The body is empty because Content, the one field, carries no UPROPERTY.
IMPLEMENT_VESK_STRUCT(FChatGPTDelta, "/Script/VeskChatGPT") {}

IMPLEMENT_VESK_STRUCT(FChatGPTChoices, "/Script/VeskChatGPT")
{
	VESK_PROPERTY(Text, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(Index, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(Logprobs, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(FinishRreason, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(Message, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(Delta, CPF_Edit | CPF_BlueprintVisible);
}

IMPLEMENT_VESK_STRUCT(FChatGPTUsage, "/Script/VeskChatGPT")
{
	VESK_PROPERTY(PromptTokens, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(CompletionTokens, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(TotalTokens, CPF_Edit | CPF_BlueprintVisible);
}

IMPLEMENT_VESK_STRUCT(FChatGPTCompletionResponses, "/Script/VeskChatGPT")
{
	VESK_PROPERTY(ID, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(Object, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(Created, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(Mode, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(Choices, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(Usage, CPF_Edit | CPF_BlueprintVisible);
}

IMPLEMENT_VESK_STRUCT(FChatImageURL, "/Script/VeskChatGPT")
{
	VESK_PROPERTY(Type, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(URL, CPF_Edit | CPF_BlueprintVisible);
}

namespace
{
	// Indexed by the value of EChatGPTRole: 0 is "user", 1 "assistant", 2 "system". A new role
	// needs its text at the position of its value.
	constexpr const TCHAR* RoleTexts[] = {TEXT("user"), TEXT("assistant"), TEXT("system")};
	// Index = EVeskGPTMode value; 0 and 7 name no model.
	constexpr const TCHAR* ModelNames[] = {TEXT(""), TEXT("text-davinci-003"), TEXT("text-davinci-002"), TEXT("code-davinci-002"),
		TEXT("gpt-3.5-turbo"), TEXT("gpt-4"), TEXT("gpt-4-32k"), TEXT("")};
	// The order in which names are matched back.
	constexpr EVeskGPTMode ModelMatchOrder[] = {EVeskGPTMode::TEXT_DAVINCI_003, EVeskGPTMode::TEXT_DAVINCI_002, EVeskGPTMode::CODE_DAVINCI_002,
		EVeskGPTMode::GPT_4_32K, EVeskGPTMode::GPT_3_5_TURBO, EVeskGPTMode::GPT_4};
	constexpr const TCHAR* SizeTexts[] = {TEXT("256x256"), TEXT("512x512"), TEXT("1024x1024")};
	constexpr const TCHAR* EncodingTexts[] = {TEXT("url"), TEXT("b64_json")};
	// Entry 4, for example, is the text of CHATGPT_WHISPER_1. These texts are matched exactly when
	// an answer is routed by its header, so a changed or moved entry changes how a request's kind
	// is read back.
	constexpr const TCHAR* ProtocolTexts[] = {TEXT("GPT_CHAT"), TEXT("GPT_CONTEXT_CHAT"), TEXT("GPT_GENERATE_IMAGES"), TEXT("GPT_DOWNLOAD_IMAGES"),
		TEXT("GPT_WHISPER_1"), TEXT("GPT_CUSTOM_0"), TEXT("GPT_CUSTOM_1"), TEXT("GPT_CUSTOM_2"), TEXT("GPT_CUSTOM_3"), TEXT("GPT_CUSTOM_4"),
		TEXT("GPT_CUSTOM_5"), TEXT("GPT_CUSTOM_6"), TEXT("GPT_CUSTOM_7"), TEXT("GPT_CUSTOM_8"), TEXT("GPT_CUSTOM_9")};

	// Taking the table by reference to an array lets the compiler deduce N, so the bound follows
	// the table when entries are added. Passing a plain pointer would lose that length.
	template <typename E, size_t N>
	FString FromTable(E Value, const TCHAR* const (&Table)[N])
	{
		const size_t Index = static_cast<uint8>(Value);
		// A byte that names no enumerator is caught here instead of reading past the table: role 7
		// against three entries gives an empty string.
		return Index < N ? FString(Table[Index]) : FString();
	}
}

FString ChatGPTRoleToString(EChatGPTRole Role)
{
	return FromTable(Role, RoleTexts);
}

EChatGPTRole StringToChatGPTRole(const FString& Text)
{
	// The bound is written out and does not follow RoleTexts, so a fourth role would have to raise
	// it too. "Assistant" matches at index 1, which is cast straight back to ASSISTANT.
	for (uint8 Index = 0; Index < 3; ++Index)
	{
		if (Text.Equals(RoleTexts[Index], ESearchCase::IgnoreCase))
		{
			return static_cast<EChatGPTRole>(Index);
		}
	}
	return EChatGPTRole::USER;
}

FString GPTModeToModelName(EVeskGPTMode Mode)
{
	return FromTable(Mode, ModelNames);
}

EVeskGPTMode ModelNameToGPTMode(const FString& Text)
{
	for (const EVeskGPTMode Mode : ModelMatchOrder)
	{
		// Whole texts are compared, so "GPT-4" passes over "gpt-4-32k" and "gpt-3.5-turbo" before
		// it equals "gpt-4". GPT_MAX is not in the match order, so no text can ever produce it.
		if (Text.Equals(ModelNames[static_cast<uint8>(Mode)], ESearchCase::IgnoreCase))
		{
			return Mode;
		}
	}
	return EVeskGPTMode::GPT_INVALID;
}

FString ImageSizeTypeToString(EVeskChatGPTImageSizeType Size)
{
	return FromTable(Size, SizeTexts);
}

FString ImageEncodingToString(EVeskChatGPTImageEncoding Encoding)
{
	return FromTable(Encoding, EncodingTexts);
}

FString ProtocolToString(EVeskChatGPTProtocol Protocol)
{
	return FromTable(Protocol, ProtocolTexts);
}

FString VerbToString(EVeskChatGPTVerbType Verb)
{
	// The case numbers are the enumerator values, with 0 (CHATGPT_POST) left to the default. Any
	// value from 4 up therefore also becomes "POST", where the table lookup would have given an
	// empty text.
	switch (static_cast<uint8>(Verb))
	{
	case 1: return TEXT("PUT");
	case 2: return TEXT("GET");
	case 3: return TEXT("DELETE");
	default: return TEXT("POST");
	}
}
