#pragma once

// The application messages 0 to 15 of the remote link (account and chat
// servers): writers for what the client sends and readers for what it handles.
// A reader never reads past the message; what it cannot read keeps its default.

#include "CoreMinimal.h"
#include "MirevoCommon.h"
#include "ServerCommon.h"

namespace ZARURemote
{
	enum : uint32
	{
		VP_LoginRequests = 0,
		VP_LoginResponses = 1,
		VP_ChatRequests = 4,
		VP_ChatStreamResponses = 5,
		VP_ChatResponses = 6,
		VP_MessageResponses = 8,
		VP_UserVerificationRequests = 9,
		VP_AlibabaCloudTokenResponses = 10,
		VP_ForceCloseResponses = 11,
		VP_CancelTaskRequests = 13,
		VP_CancelTaskResponses = 14,
		VP_RequestStateResponses = 15,
	};

	ZARUREMOTE_API TArray<uint8> WriteLoginRequest(const FGuid& ChannelID, const FString& Account, const FString& Password);
	ZARUREMOTE_API TArray<uint8> WriteChatRequest(const FGuid& ChannelID, int32 ChatterID, uint8 Mode, EZARUCommand Command, const FString& Body);
	ZARUREMOTE_API TArray<uint8> WriteUserVerification(const FGuid& ChannelID, int32 UserID, const FString& CRC);
	ZARUREMOTE_API TArray<uint8> WriteCancelTask(const FGuid& ChannelID);

	// 1. A message that ends before its 28-byte record counts as a failed
	// login (LOGIN_DB_SERVER_ERROR), whatever its first byte said.
	struct FLoginResponse
	{
		bool bComplete = false;
		ELoginType LoginType = ELoginType::LOGIN_DB_SERVER_ERROR;
		FString UserJson;
		FLinkGateStatus Gate;
	};
	ZARUREMOTE_API FLoginResponse ReadLoginResponse(TArray<uint8>& Message);

	// 5
	struct FChatStreamResponse
	{
		EZARUCommand Command = EZARUCommand::ZARU_CHAT;
		FString Piece;
	};
	ZARUREMOTE_API FChatStreamResponse ReadChatStreamResponse(TArray<uint8>& Message);

	// 6
	struct FChatResponse
	{
		EZARUCommand Command = EZARUCommand::ZARU_CHAT;
		int32 Status = 404;
		FString Content;
		uint8 bSuccess = 0;
	};
	ZARUREMOTE_API FChatResponse ReadChatResponse(TArray<uint8>& Message);

	// 8
	ZARUREMOTE_API FString ReadMessageResponse(TArray<uint8>& Message);

	// 10
	struct FTokenResponse
	{
		int32 Result = -1;
		FString Token;
		FString AppKey;
		int32 ExpireTime = 0;
		// -1, or an empty Token or AppKey: nothing to hand on.
		bool IsUsable() const { return Result != -1 && !Token.IsEmpty() && !AppKey.IsEmpty(); }
	};
	ZARUREMOTE_API FTokenResponse ReadTokenResponse(TArray<uint8>& Message);

	// 14 and 15: one byte each, 0 when it cannot be read.
	ZARUREMOTE_API uint8 ReadCancelTaskResponse(TArray<uint8>& Message);
	ZARUREMOTE_API uint8 ReadRequestStateResponse(TArray<uint8>& Message);
}
