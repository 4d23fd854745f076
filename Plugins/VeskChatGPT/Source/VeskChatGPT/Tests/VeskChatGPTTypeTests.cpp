/*
 * Pins the default values, text conversions and reflected layout of the plugin's records and
 * enums. The conversions are checked through tables of input and expected result, with raw numbers
 * cast to the enum where values outside it matter. Unknown input never fails loudly: it gives
 * empty text, GPT_INVALID, the USER role or POST, depending on the function. The tests share no
 * state and can run in any order.
 */
#include "Containers/StringConv.h"
#include "VeskChatGPTType.h"
#include "UObject/Field.h"

#include <gtest/gtest.h>

namespace
{
	TEST(VeskChatGPTType, RecordDefaults)
	{
		EXPECT_EQ(FChatGPTParamBase().Mode, EVeskGPTMode::TEXT_DAVINCI_003);
		const FChatGPTCompletionParam Completion;
		EXPECT_EQ(Completion.Mode, EVeskGPTMode::TEXT_DAVINCI_003);
		EXPECT_EQ(Completion.MaxTokens, 1024);
		EXPECT_FLOAT_EQ(Completion.Temperature, 0.5f);
		EXPECT_FALSE(Completion.bStream);
		EXPECT_FLOAT_EQ(Completion.Top_p, 1.0f);
		EXPECT_EQ(Completion.N, 1);
		EXPECT_TRUE(Completion.Prompt.IsEmpty() && Completion.Stop.IsEmpty());
		const FChatGPTCompletionContextParam Context;
		// The context record changes the inherited model to a chat one, while the plain completion
		// record above keeps the default of its base.
		EXPECT_EQ(Context.Mode, EVeskGPTMode::GPT_3_5_TURBO);
		EXPECT_EQ(Context.MaxTokens, 1024);
		EXPECT_EQ(Context.Messages.Num(), 0);
		const FChatGPTImageGenerationParam Image;
		EXPECT_EQ(Image.ImageNumber, 1);
		EXPECT_EQ(Image.ImageSizeType, EVeskChatGPTImageSizeType::IMG_256x256);
		EXPECT_EQ(Image.ImageEncoding, EVeskChatGPTImageEncoding::IMG_URL);
		const FChatImageURL URL;
		// The record for results starts as base64 although a request asks for URLs by default, so
		// the two defaults must not be taken for a pair.
		EXPECT_EQ(URL.Type, FString(TEXT("b64_json")));
		EXPECT_EQ(URL.URL.Num(), 0);
		const FChatGPTChoices Choice;
		// Minus one marks a number that no answer has filled in, since 0 is a valid index and a
		// possible token count. The usage and creation fields below follow the same rule.
		EXPECT_EQ(Choice.Index, -1);
		EXPECT_EQ(Choice.Message.Role, EChatGPTRole::USER);
		const FChatGPTUsage Usage;
		EXPECT_EQ(Usage.PromptTokens, -1);
		EXPECT_EQ(Usage.CompletionTokens, -1);
		EXPECT_EQ(Usage.TotalTokens, -1);
		const FChatGPTCompletionResponses Responses;
		EXPECT_EQ(Responses.Created, -1);
		EXPECT_EQ(Responses.Mode, EVeskGPTMode::GPT_INVALID);
	}

	TEST(VeskChatGPTType, EnumTextsBothWays)
	{
		// Values 1 to 6 are the models. 0, the first number after them and a far one must all give
		// empty text.
		const struct
		{
			uint8 Value;
			const TCHAR* Model;
		} Models[] = {{0, TEXT("")}, {1, TEXT("text-davinci-003")}, {2, TEXT("text-davinci-002")}, {3, TEXT("code-davinci-002")},
			{4, TEXT("gpt-3.5-turbo")}, {5, TEXT("gpt-4")}, {6, TEXT("gpt-4-32k")}, {7, TEXT("")}, {200, TEXT("")}};
		for (const auto& Case : Models)
		{
			// FString's == ignores case, so the exact spelling sent to the service needs Equals
			// with CaseSensitive.
			EXPECT_TRUE(GPTModeToModelName(static_cast<EVeskGPTMode>(Case.Value)).Equals(Case.Model, ESearchCase::CaseSensitive)) << int(Case.Value);
		}

		// Parsing ignores case but needs the whole name: "GPT-4" is found, while a version suffix,
		// a trailing space or the bare "gpt" gives GPT_INVALID.
		const struct
		{
			const TCHAR* Text;
			EVeskGPTMode Mode;
		} Names[] = {{TEXT("text-davinci-003"), EVeskGPTMode::TEXT_DAVINCI_003}, {TEXT("code-davinci-002"), EVeskGPTMode::CODE_DAVINCI_002},
			{TEXT("gpt-3.5-turbo"), EVeskGPTMode::GPT_3_5_TURBO}, {TEXT("GPT-4"), EVeskGPTMode::GPT_4}, {TEXT("gpt-4-32K"), EVeskGPTMode::GPT_4_32K},
			{TEXT("gpt-3.5-turbo-0301"), EVeskGPTMode::GPT_INVALID}, {TEXT("gpt-4 "), EVeskGPTMode::GPT_INVALID}, {TEXT(""), EVeskGPTMode::GPT_INVALID},
			{TEXT("gpt"), EVeskGPTMode::GPT_INVALID}};
		for (const auto& Case : Names)
		{
			EXPECT_EQ(ModelNameToGPTMode(Case.Text), Case.Mode) << FTCHARToUTF8(Case.Text).Get();
		}

		// Matched like the model names, without regard to case but in full. There is no invalid
		// role, so "tool", empty text and "assistant " all become USER.
		const struct
		{
			const TCHAR* Text;
			EChatGPTRole Role;
		} Roles[] = {{TEXT("user"), EChatGPTRole::USER}, {TEXT("Assistant"), EChatGPTRole::ASSISTANT}, {TEXT("SYSTEM"), EChatGPTRole::SYSTEM},
			{TEXT("tool"), EChatGPTRole::USER}, {TEXT(""), EChatGPTRole::USER}, {TEXT("assistant "), EChatGPTRole::USER}};
		for (const auto& Case : Roles)
		{
			EXPECT_EQ(StringToChatGPTRole(Case.Text), Case.Role) << FTCHARToUTF8(Case.Text).Get();
		}
		EXPECT_EQ(ChatGPTRoleToString(EChatGPTRole::ASSISTANT), FString(TEXT("assistant")));
		// Only the way from text falls back to USER; a number that is no role gives empty text.
		EXPECT_TRUE(ChatGPTRoleToString(static_cast<EChatGPTRole>(3)).IsEmpty());

		EXPECT_TRUE(ImageSizeTypeToString(EVeskChatGPTImageSizeType::IMG_1024x1024).Equals(TEXT("1024x1024"), ESearchCase::CaseSensitive));
		EXPECT_TRUE(ImageSizeTypeToString(static_cast<EVeskChatGPTImageSizeType>(3)).IsEmpty());
		EXPECT_TRUE(ImageEncodingToString(EVeskChatGPTImageEncoding::IMG_BASE64).Equals(TEXT("b64_json"), ESearchCase::CaseSensitive));
		EXPECT_TRUE(ImageEncodingToString(static_cast<EVeskChatGPTImageEncoding>(2)).IsEmpty());

		EXPECT_TRUE(ProtocolToString(EVeskChatGPTProtocol::CHATGPT_CHAT).Equals(TEXT("GPT_CHAT"), ESearchCase::CaseSensitive));
		EXPECT_TRUE(ProtocolToString(EVeskChatGPTProtocol::CHATGPT_WHISPER_1).Equals(TEXT("GPT_WHISPER_1"), ESearchCase::CaseSensitive));
		EXPECT_TRUE(ProtocolToString(EVeskChatGPTProtocol::CHATGPT_CUSTOM_9).Equals(TEXT("GPT_CUSTOM_9"), ESearchCase::CaseSensitive));
		// One past the last protocol, as the loop below covers 0 to 14.
		EXPECT_TRUE(ProtocolToString(static_cast<EVeskChatGPTProtocol>(15)).IsEmpty());
		// Each protocol text is its enumerator name without "CHAT".
		for (uint8 Value = 0; Value <= 14; ++Value)
		{
			// RightChop(4) drops the first four characters, so CHATGPT_CUSTOM_9 becomes
			// GPT_CUSTOM_9. Renaming an enumerator without changing its text fails here.
			const FString Name = UEnum::GetDisplayValueAsText(static_cast<EVeskChatGPTProtocol>(Value));
			EXPECT_TRUE(ProtocolToString(static_cast<EVeskChatGPTProtocol>(Value)).Equals(Name.RightChop(4), ESearchCase::CaseSensitive)) << int(Value);
		}

		// Unlike the other conversions, an unknown value does not give empty text: 9 becomes POST,
		// so the result can always be used as an HTTP verb.
		const struct
		{
			uint8 Value;
			const TCHAR* Verb;
		} Verbs[] = {{0, TEXT("POST")}, {1, TEXT("PUT")}, {2, TEXT("GET")}, {3, TEXT("DELETE")}, {9, TEXT("POST")}};
		for (const auto& Case : Verbs)
		{
			EXPECT_TRUE(VerbToString(static_cast<EVeskChatGPTVerbType>(Case.Value)).Equals(Case.Verb, ESearchCase::CaseSensitive)) << int(Case.Value);
		}
	}

	TEST(VeskChatGPTType, RecordsAreReflectedUnderTheirNames)
	{
		// The reflected name drops the F of the C++ type.
		UScriptStruct* Struct = UScriptStruct::FindStructByPath(TEXT("/Script/VeskChatGPT.ChatGPTCompletionParam"));
		ASSERT_NE(Struct, nullptr);
		// Compares addresses: the lookup by path and StaticStruct must return the same descriptor,
		// not two equal ones.
		EXPECT_EQ(Struct, FChatGPTCompletionParam::StaticStruct());
		// Parents' fields first.
		const TArray<const FVeskField*>& Fields = Struct->GetFields();
		// Four fields come before Prompt, so a field added to a parent record moves Prompt and
		// changes this count.
		ASSERT_EQ(Fields.Num(), 8);
		EXPECT_EQ(Fields[0]->GetName(), FString(TEXT("Mode")));
		EXPECT_EQ(Fields[4]->GetName(), FString(TEXT("Prompt")));
		// The delta's one field is not reflected.
		EXPECT_EQ(FChatGPTDelta::StaticStruct()->GetFields().Num(), 0);
		EXPECT_NE(UScriptStruct::FindStructByPath(TEXT("/Script/VeskChatGPT.ChatImageURL")), nullptr);
	}
}
