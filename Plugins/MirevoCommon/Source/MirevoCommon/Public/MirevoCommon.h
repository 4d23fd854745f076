// The vocabulary the client, the local server and the outside servers share:
// chat command kinds, status codes, the chat server record and the command texts.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"
#include "UObject/Class.h"
#include "VeskNetChannelType.h"

UENUM()
enum class EZARUCommand : uint8
{
	ZARU_CHAT = 0,
	ZARU_CHATCONTEXT = 1,
	ZARU_IMAGEENGINE = 2,
};
VESK_ENUM(EZARUCommand, ZARU_CHAT, ZARU_CHATCONTEXT, ZARU_IMAGEENGINE)

UENUM()
enum class ERequestStateResponsesType : uint8
{
	ZARU_ERROR = 0,
	ZARU_THE_TASK_ONGOING = 1,
};
VESK_ENUM(ERequestStateResponsesType, ZARU_ERROR, ZARU_THE_TASK_ONGOING)

UENUM()
enum class EZURAAuthentication : uint8
{
	AUTHENTICATION_ERROR = 0,
	AUTHENTICATION_SUCCESS = 1,
	AUTHENTICATION_NOT_LOGGED_IN = 2,
	AUTHENTICATION_VERIFIED = 3,
	AUTHENTICATION_CRC_ERROR = 4,
	AUTHENTICATION_TOKENAND_KEY_CANNOT_BE_EMPTY = 5,
};
VESK_ENUM(EZURAAuthentication, AUTHENTICATION_ERROR, AUTHENTICATION_SUCCESS, AUTHENTICATION_NOT_LOGGED_IN, AUTHENTICATION_VERIFIED, AUTHENTICATION_CRC_ERROR, AUTHENTICATION_TOKENAND_KEY_CANNOT_BE_EMPTY)

UENUM()
enum class EIdentifySynthesisResults : uint8
{
	ISR_Success = 0,
	ISR_Timeout = 1,
	ISR_AlreadyContains = 2,
	ISR_ParameterValidationFailed = 3,
};
VESK_ENUM(EIdentifySynthesisResults, ISR_Success, ISR_Timeout, ISR_AlreadyContains, ISR_ParameterValidationFailed)

// For reflection only.
USTRUCT()
struct MIREVOCOMMON_API FZARUCommand
{
	VESK_STRUCT(FZARUCommand)
};

// The chat server named by a login answer: 28 bytes, copied byte for byte.
// GateIndex -1 means that no chat server is free.
USTRUCT()
struct MIREVOCOMMON_API FLinkGateStatus
{
	VESK_STRUCT(FLinkGateStatus)

	int32 GateIndex = 0;
	FVeskAddrInfo GateAddress;
};
static_assert(sizeof(FLinkGateStatus) == 28 && alignof(FLinkGateStatus) == 4, "the login answer carries the record's 28 raw bytes");

namespace MirevoCommon
{
	MIREVOCOMMON_API extern const FString ChatCommand;
	MIREVOCOMMON_API extern const FString ChatContextCommand;
	MIREVOCOMMON_API extern const FString ImageCommand;
	// The three command texts in the order the chat list shows them.
	MIREVOCOMMON_API extern const TArray<FString> CommandPrefixes;

	// Whole text, case-sensitive; anything else is plain chat.
	MIREVOCOMMON_API EZARUCommand GetCommandType(const FString& Command);
	MIREVOCOMMON_API FString GetCommandString(EZARUCommand Command);
}
