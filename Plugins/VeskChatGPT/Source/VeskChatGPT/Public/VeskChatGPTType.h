// Records and enumerations of chat service requests and answers, with the texts they travel as.
#pragma once

#include "CoreMinimal.h"
#include "Logging/LogMacros.h"
#include "UObject/ObjectMacros.h"
#include "UObject/Class.h"

DECLARE_LOG_CATEGORY_EXTERN(VeskChatGPTLog, Log, All);

UENUM(BlueprintType)
enum class EVeskGPTMode : uint8
{
	GPT_INVALID = 0,
	TEXT_DAVINCI_003 = 1,
	TEXT_DAVINCI_002 = 2,
	CODE_DAVINCI_002 = 3,
	GPT_3_5_TURBO = 4,
	GPT_4 = 5,
	GPT_4_32K = 6,
	GPT_MAX = 7,
};
VESK_ENUM(EVeskGPTMode, GPT_INVALID, TEXT_DAVINCI_003, TEXT_DAVINCI_002, CODE_DAVINCI_002, GPT_3_5_TURBO, GPT_4, GPT_4_32K, GPT_MAX)

UENUM(BlueprintType)
enum class EChatGPTRole : uint8
{
	USER = 0,
	ASSISTANT = 1,
	SYSTEM = 2,
};
VESK_ENUM(EChatGPTRole, USER, ASSISTANT, SYSTEM)

UENUM(BlueprintType)
enum class EVeskChatGPTImageSizeType : uint8
{
	IMG_256x256 = 0,
	IMG_512x512 = 1,
	IMG_1024x1024 = 2,
};
VESK_ENUM(EVeskChatGPTImageSizeType, IMG_256x256, IMG_512x512, IMG_1024x1024)

UENUM(BlueprintType)
enum class EVeskChatGPTImageEncoding : uint8
{
	IMG_URL = 0,
	IMG_BASE64 = 1,
};
VESK_ENUM(EVeskChatGPTImageEncoding, IMG_URL, IMG_BASE64)

// Kind of a request, sent in the "Access-Protocol" header and read back to route its answer.
UENUM(BlueprintType)
enum class EVeskChatGPTProtocol : uint8
{
	CHATGPT_CHAT = 0,
	CHATGPT_CONTEXT_CHAT = 1,
	CHATGPT_GENERATE_IMAGES = 2,
	CHATGPT_DOWNLOAD_IMAGES = 3,
	CHATGPT_WHISPER_1 = 4,
	CHATGPT_CUSTOM_0 = 5,
	CHATGPT_CUSTOM_1 = 6,
	CHATGPT_CUSTOM_2 = 7,
	CHATGPT_CUSTOM_3 = 8,
	CHATGPT_CUSTOM_4 = 9,
	CHATGPT_CUSTOM_5 = 10,
	CHATGPT_CUSTOM_6 = 11,
	CHATGPT_CUSTOM_7 = 12,
	CHATGPT_CUSTOM_8 = 13,
	CHATGPT_CUSTOM_9 = 14,
};
VESK_ENUM(EVeskChatGPTProtocol, CHATGPT_CHAT, CHATGPT_CONTEXT_CHAT, CHATGPT_GENERATE_IMAGES, CHATGPT_DOWNLOAD_IMAGES, CHATGPT_WHISPER_1,
	CHATGPT_CUSTOM_0, CHATGPT_CUSTOM_1, CHATGPT_CUSTOM_2, CHATGPT_CUSTOM_3, CHATGPT_CUSTOM_4, CHATGPT_CUSTOM_5, CHATGPT_CUSTOM_6,
	CHATGPT_CUSTOM_7, CHATGPT_CUSTOM_8, CHATGPT_CUSTOM_9)

// Used by C++ callers only, so not reflected.
enum class EVeskChatGPTVerbType : uint8
{
	CHATGPT_POST = 0,
	CHATGPT_PUT = 1,
	CHATGPT_GET = 2,
	CHATGPT_DELETE = 3,
};

USTRUCT(BlueprintType)
struct VESKCHATGPT_API FChatGPTParamBase
{
	VESK_STRUCT(FChatGPTParamBase)

	UPROPERTY(EditAnywhere, BlueprintReadWrite) EVeskGPTMode Mode = EVeskGPTMode::TEXT_DAVINCI_003;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 MaxTokens = 1024;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) float Temperature = 0.5f;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) bool bStream = false;
};

USTRUCT(BlueprintType)
struct VESKCHATGPT_API FChatGPTCompletionParam : public FChatGPTParamBase
{
	VESK_STRUCT(FChatGPTCompletionParam, FChatGPTParamBase)

	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Prompt;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) float Top_p = 1.0f;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 N = 1;
	// Sent only when not empty.
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Stop;
};

USTRUCT(BlueprintType)
struct VESKCHATGPT_API FChatGPTContextMessages
{
	VESK_STRUCT(FChatGPTContextMessages)

	UPROPERTY(EditAnywhere, BlueprintReadWrite) EChatGPTRole Role = EChatGPTRole::USER;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Conent;
	// Sent only when not empty.
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Name;
};

USTRUCT(BlueprintType)
struct VESKCHATGPT_API FChatGPTCompletionContextParam : public FChatGPTParamBase
{
	VESK_STRUCT(FChatGPTCompletionContextParam, FChatGPTParamBase)

	FChatGPTCompletionContextParam() { Mode = EVeskGPTMode::GPT_3_5_TURBO; }

	// Earlier messages, oldest first; the new question is not one of them.
	UPROPERTY(EditAnywhere, BlueprintReadWrite) TArray<FChatGPTContextMessages> Messages;
};

USTRUCT(BlueprintType)
struct VESKCHATGPT_API FChatGPTImageGenerationParam
{
	VESK_STRUCT(FChatGPTImageGenerationParam)

	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Prompt;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 ImageNumber = 1;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) EVeskChatGPTImageSizeType ImageSizeType = EVeskChatGPTImageSizeType::IMG_256x256;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) EVeskChatGPTImageEncoding ImageEncoding = EVeskChatGPTImageEncoding::IMG_URL;
};

USTRUCT(BlueprintType)
struct VESKCHATGPT_API FChatGPTLogprobs
{
	VESK_STRUCT(FChatGPTLogprobs)

	UPROPERTY(EditAnywhere, BlueprintReadWrite) TArray<FString> Tokens;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) TArray<double> TokenLogprobs;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) TArray<int32> TextOffset;
};

// Scripts see this record without fields: Content is not reflected.
USTRUCT(BlueprintType)
struct VESKCHATGPT_API FChatGPTDelta
{
	VESK_STRUCT(FChatGPTDelta)

	FString Content;
};

USTRUCT(BlueprintType)
struct VESKCHATGPT_API FChatGPTChoices
{
	VESK_STRUCT(FChatGPTChoices)

	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Text;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 Index = -1;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FChatGPTLogprobs Logprobs;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString FinishRreason;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FChatGPTContextMessages Message;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FChatGPTDelta Delta;
};

USTRUCT(BlueprintType)
struct VESKCHATGPT_API FChatGPTUsage
{
	VESK_STRUCT(FChatGPTUsage)

	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 PromptTokens = -1;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 CompletionTokens = -1;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 TotalTokens = -1;
};

USTRUCT(BlueprintType)
struct VESKCHATGPT_API FChatGPTCompletionResponses
{
	VESK_STRUCT(FChatGPTCompletionResponses)

	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString ID;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Object;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int64 Created = -1;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) EVeskGPTMode Mode = EVeskGPTMode::GPT_INVALID;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) TArray<FChatGPTChoices> Choices;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FChatGPTUsage Usage;
};

// An image request's result list as the remote chat server hands it on.
USTRUCT(BlueprintType)
struct VESKCHATGPT_API FChatImageURL
{
	VESK_STRUCT(FChatImageURL)

	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Type = TEXT("b64_json");
	UPROPERTY(EditAnywhere, BlueprintReadWrite) TArray<FString> URL;
};

// Wire texts of the enumerations; a value outside a table gives the empty text
// (for the verb: "POST").
VESKCHATGPT_API FString ChatGPTRoleToString(EChatGPTRole Role);
// Whole text, ASCII letters without regard to case; anything else is USER.
VESKCHATGPT_API EChatGPTRole StringToChatGPTRole(const FString& Text);
VESKCHATGPT_API FString GPTModeToModelName(EVeskGPTMode Mode);
// Whole text, ASCII letters without regard to case; no prefix match (a dated
// model name is GPT_INVALID).
VESKCHATGPT_API EVeskGPTMode ModelNameToGPTMode(const FString& Text);
VESKCHATGPT_API FString ImageSizeTypeToString(EVeskChatGPTImageSizeType Size);
VESKCHATGPT_API FString ImageEncodingToString(EVeskChatGPTImageEncoding Encoding);
// The "Access-Protocol" text: the enumerator name without its first four characters.
VESKCHATGPT_API FString ProtocolToString(EVeskChatGPTProtocol Protocol);
VESKCHATGPT_API FString VerbToString(EVeskChatGPTVerbType Verb);
