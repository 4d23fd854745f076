/*
 * Checks the JSON request bodies byte for byte, and the completions address chosen for each mode.
 * Each body case fills a parameter record, runs one of the four builders and compares the UTF-8
 * result with a literal, so key order, spacing and number format are all fixed by these tests. The
 * address test changes an environment variable of the whole process and removes it again before
 * its last check.
 */
#include "Containers/StringConv.h"
#include "VeskChatGPTJson.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace
{
	std::string Utf8(const FString& Text)
	{
		return VeskStringToUtf8(Text);
	}

	// Without a name the record keeps an empty one, and the expected bodies then have no "name"
	// key at all.
	FChatGPTContextMessages Message(EChatGPTRole Role, const TCHAR* Content, const TCHAR* Name = TEXT(""))
	{
		FChatGPTContextMessages Out;
		Out.Role = Role;
		Out.Conent = Content;
		Out.Name = Name;
		return Out;
	}

	// Build hides which record type and builder a case uses, so one table can hold cases for all
	// of them.
	struct FBuilderCase
	{
		const char* Name;
		std::function<void(FString&)> Build;
		const char* Expected; // UTF-8
	};

	TEST(VeskChatGPTBuilders, BodiesAreByteExact)
	{
		const FBuilderCase Cases[] = {
			{"completion of the chat screen",
				[](FString& Out) {
					FChatGPTCompletionParam P;
					P.Prompt = TEXT("Hello");
					P.bStream = true;
					CompletionParamToJson(P, Out);
				},
				R"({"model":"text-davinci-003","prompt":"Hello","max_tokens":1024,"temperature":0.5,"top_p":1,"n":1,"stream":true,"logprobs":0})"},
			{"completion with stop, odd numbers, no stream",
				[](FString& Out) {
					FChatGPTCompletionParam P;
					P.Mode = EVeskGPTMode::CODE_DAVINCI_002;
					P.Prompt = TEXT("x");
					// Negative limits are neither clamped nor refused; -1 reaches the body as it
					// is.
					P.MaxTokens = -1;
					// 0.7 has no exact float form, and printing it with full double precision
					// would give a longer number. The expected 0.7 pins the short form.
					P.Temperature = 0.7f;
					P.Top_p = 0.25f;
					P.N = 3;
					// One real line feed, which must come out as the two characters \n. Setting
					// Stop also makes the "stop" key appear, after all the others.
					P.Stop = TEXT("\n");
					CompletionParamToJson(P, Out);
				},
				R"({"model":"code-davinci-002","prompt":"x","max_tokens":-1,"temperature":0.7,"top_p":0.25,"n":3,"stream":false,"logprobs":0,"stop":"\n"})"},
			{"completion with an invalid mode and tiny temperature",
				[](FString& Out) {
					FChatGPTCompletionParam P;
					P.Mode = EVeskGPTMode::GPT_INVALID;
					// Together with Top_p below, this pins the exponent form at both ends of the
					// range: 1e-07 and 1e+06, with two exponent digits.
					P.Temperature = 1e-7f;
					P.Top_p = 1000000.0f;
					CompletionParamToJson(P, Out);
				},
				R"({"model":"","prompt":"","max_tokens":1024,"temperature":1e-07,"top_p":1e+06,"n":1,"stream":false,"logprobs":0})"},
			{"escapes of quotes, controls and non-ASCII",
				[](FString& Out) {
					FChatGPTCompletionParam P;
					P.Prompt = FString(TEXT("a\"b\\c\td\x01")) + TEXT("e/f\b\f\r\x1f ") + TEXT("\u4f60\u597d\u3002\U0001F600");
					CompletionParamToJson(P, Out);
				},
				"{\"model\":\"text-davinci-003\",\"prompt\":\"a\\\"b\\\\c\\td\\u0001e/f\\b\\f\\r\\u001f \xe4\xbd\xa0\xe5\xa5\xbd\xe3\x80\x82\xf0\x9f\x98\x80\",\"max_tokens\":1024,\"temperature\":0.5,\"top_p\":1,\"n\":1,\"stream\":false,\"logprobs\":0}"},
			{"chat of the chat screen",
				[](FString& Out) {
					FChatGPTCompletionContextParam P;
					P.bStream = true;
					P.Messages.Add(Message(EChatGPTRole::USER, TEXT("Hi")));
					P.Messages.Add(Message(EChatGPTRole::ASSISTANT, TEXT("Hello!")));
					// Two messages go in and three come out: the question is added behind the
					// history with the role "user".
					ContextParamToJson(TEXT("How are you?"), P, Out);
				},
				R"({"model":"gpt-3.5-turbo","max_tokens":1024,"temperature":0.5,"stream":true,"messages":[{"role":"user","content":"Hi"},{"role":"assistant","content":"Hello!"},{"role":"user","content":"How are you?"}]})"},
			{"chat without history",
				[](FString& Out) {
					FChatGPTCompletionContextParam P;
					P.Mode = EVeskGPTMode::GPT_4_32K;
					ContextParamToJson(TEXT(""), P, Out);
				},
				R"({"model":"gpt-4-32k","max_tokens":1024,"temperature":0.5,"stream":false,"messages":[{"role":"user","content":""}]})"},
			{"chat with names, system role, empty content, bad role byte",
				[](FString& Out) {
					FChatGPTCompletionContextParam P;
					P.Mode = EVeskGPTMode::GPT_4;
					P.Messages.Add(Message(EChatGPTRole::SYSTEM, TEXT("Be brief."), TEXT("rules")));
					// Empty content is still written as "content":"", unlike an empty name, which
					// is left out.
					P.Messages.Add(Message(EChatGPTRole::ASSISTANT, TEXT("")));
					// Role 7 lies outside the three known roles. The message is kept and its role
					// is written as an empty text.
					P.Messages.Add(Message(static_cast<EChatGPTRole>(7), TEXT("q\"")));
					ContextParamToJson(TEXT("\u95ee"), P, Out);
				},
				"{\"model\":\"gpt-4\",\"max_tokens\":1024,\"temperature\":0.5,\"stream\":false,\"messages\":[{\"role\":\"system\",\"content\":\"Be brief.\",\"name\":\"rules\"},{\"role\":\"assistant\",\"content\":\"\"},{\"role\":\"\",\"content\":\"q\\\"\"},{\"role\":\"user\",\"content\":\"\xe9\x97\xae\"}]}"},
			{"image of the chat screen",
				[](FString& Out) {
					FChatGPTImageGenerationParam P;
					P.Prompt = TEXT("a red apple");
					P.ImageNumber = 2;
					P.ImageEncoding = EVeskChatGPTImageEncoding::IMG_BASE64;
					ImageGenerationParamToJson(P, Out);
				},
				R"({"prompt":"a red apple","num_images":2,"size":"256x256","response_format":"b64_json"})"},
			{"image sizes and url encoding",
				[](FString& Out) {
					FChatGPTImageGenerationParam P;
					P.ImageSizeType = EVeskChatGPTImageSizeType::IMG_512x512;
					ImageGenerationParamToJson(P, Out);
				},
				R"({"prompt":"","num_images":1,"size":"512x512","response_format":"url"})"},
			{"image with bytes that name nothing",
				[](FString& Out) {
					FChatGPTImageGenerationParam P;
					// 3 and 2 are the first values past the size and encoding tables, so both
					// lookups give empty texts while the body is still built.
					P.ImageSizeType = static_cast<EVeskChatGPTImageSizeType>(3);
					P.ImageEncoding = static_cast<EVeskChatGPTImageEncoding>(2);
					P.ImageNumber = 0;
					ImageGenerationParamToJson(P, Out);
				},
				R"({"prompt":"","num_images":0,"size":"","response_format":""})"},
			{"image 1024",
				[](FString& Out) {
					FChatGPTImageGenerationParam P;
					P.ImageSizeType = EVeskChatGPTImageSizeType::IMG_1024x1024;
					ImageGenerationParamToJson(P, Out);
				},
				R"({"prompt":"","num_images":1,"size":"1024x1024","response_format":"url"})"},
			{"default image list", [](FString& Out) { ChatImageURLToJson(FChatImageURL(), Out); }, R"({"Type":"b64_json","URL":[]})"},
			{"image list of two",
				[](FString& Out) {
					FChatImageURL L;
					L.Type = TEXT("url");
					// The quote must be escaped, but the slashes of the address must not be.
					L.URL = {TEXT("http://a/1.png"), TEXT("b\"2")};
					ChatImageURLToJson(L, Out);
				},
				R"({"Type":"url","URL":["http://a/1.png","b\"2"]})"},
		};
		for (const FBuilderCase& Case : Cases)
		{
			// Filled beforehand so that a builder which appends to its output, or leaves it
			// untouched, fails every case.
			FString Out = TEXT("old text that must go");
			Case.Build(Out);
			EXPECT_EQ(Utf8(Out), std::string(Case.Expected)) << Case.Name;
		}
	}

	TEST(VeskChatGPTBuilders, CompletionsURLByMode)
	{
		::setenv("VESKCHATGPT_BASE_URL", "http://127.0.0.1:9/base", 1);
		// Modes are raw bytes so that 99, which no enumerator names, can be tried as well. The
		// base is set without a final slash, and each expected address shows the one that was
		// added.
		const struct
		{
			uint8 Mode;
			const char* Expected;
		} Cases[] = {{0, "http://127.0.0.1:9/base/"}, {1, "http://127.0.0.1:9/base/v1/completions"}, {2, "http://127.0.0.1:9/base/v1/completions"},
			{3, "http://127.0.0.1:9/base/v1/completions"}, {4, "http://127.0.0.1:9/base/v1/chat/completions"}, {5, "http://127.0.0.1:9/base/v1/chat/completions"},
			{6, "http://127.0.0.1:9/base/v1/chat/completions"}, {7, "http://127.0.0.1:9/base/"}, {99, "http://127.0.0.1:9/base/"}};
		for (const auto& Case : Cases)
		{
			// The cast to int makes a failure print the mode as a number; a uint8 would be
			// streamed as a character.
			EXPECT_EQ(Utf8(GetCompletionsURL(static_cast<EVeskGPTMode>(Case.Mode))), std::string(Case.Expected)) << int(Case.Mode);
		}
		::unsetenv("VESKCHATGPT_BASE_URL");
		// The loop above already used the override in this same process, so this passes only if
		// the variable is read again rather than kept from the first call.
		EXPECT_EQ(Utf8(GetCompletionsURL(EVeskGPTMode::GPT_4)), std::string("https://api.openai.com/v1/chat/completions"));
	}
}
