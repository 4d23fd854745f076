/*
 * Builds and parses the application messages of the remote link as raw byte arrays. A writer
 * starts from a fixed head holding message number, channel and parameter count, then streams its
 * values behind it in wire order. A reader steps over the head without checking the number, so the
 * caller must already have picked the reader that fits. Missing or cut-off data is not reported as
 * an error: the result keeps its defaults, and only the login answer carries a flag for
 * completeness.
 */
#include "Remote/RemoteMessages.h"

#include "Stream/VeskIOStream.h"
#include "VeskNetChannelType.h"

namespace ZARURemote
{
	namespace
	{
		// ParamNum has to equal the number of values the caller streams afterwards; nothing here
		// counts them.
		TArray<uint8> Begin(uint32 Number, const FGuid& ChannelID, uint8 ParamNum)
		{
			TArray<uint8> Bytes;
			FVeskIOStream(Bytes) << ProtocolHead(Number, ChannelID, ParamNum);
			return Bytes;
		}

		// Past the head; false when the message has no parameters to read.
		bool SkipHead(FVeskIOStream& Stream, const TArray<uint8>& Message)
		{
			// A message of exactly the head's size is refused too, since no parameter byte follows
			// it.
			if (Message.Num() <= (int32)sizeof(ProtocolHead))
			{
				return false;
			}
			Stream.Seek((int32)sizeof(ProtocolHead));
			return true;
		}
	}

	TArray<uint8> WriteLoginRequest(const FGuid& ChannelID, const FString& Account, const FString& Password)
	{
		TArray<uint8> Bytes = Begin(VP_LoginRequests, ChannelID, 2);
		// A new stream over bytes that already hold the head: the values land behind it.
		FVeskIOStream Stream(Bytes);
		Stream << Account << Password;
		return Bytes;
	}

	TArray<uint8> WriteChatRequest(const FGuid& ChannelID, int32 ChatterID, uint8 Mode, EZARUCommand Command, const FString& Body)
	{
		TArray<uint8> Bytes = Begin(VP_ChatRequests, ChannelID, 4);
		FVeskIOStream Stream(Bytes);
		Stream << ChatterID << Mode << Command << Body;
		return Bytes;
	}

	TArray<uint8> WriteUserVerification(const FGuid& ChannelID, int32 UserID, const FString& CRC)
	{
		TArray<uint8> Bytes = Begin(VP_UserVerificationRequests, ChannelID, 2);
		FVeskIOStream Stream(Bytes);
		Stream << UserID << CRC;
		return Bytes;
	}

	TArray<uint8> WriteCancelTask(const FGuid& ChannelID)
	{
		return Begin(VP_CancelTaskRequests, ChannelID, 0);
	}

	FLoginResponse ReadLoginResponse(TArray<uint8>& Message)
	{
		FLoginResponse Out;
		FVeskIOStream Stream(Message);
		if (!SkipHead(Stream, Message))
		{
			return Out;
		}
		uint8 Type = 0;
		FString UserJson;
		FLinkGateStatus Gate;
		// Reads into locals first, so a message cut inside the gate record leaves no half-filled
		// login in Out.
		if (!Stream.ReadInOrder(Type, UserJson, Gate))
		{
			return Out;
		}
		Out.bComplete = true;
		Out.LoginType = (ELoginType)Type;
		Out.UserJson = MoveTemp(UserJson);
		Out.Gate = Gate;
		return Out;
	}

	FChatStreamResponse ReadChatStreamResponse(TArray<uint8>& Message)
	{
		FChatStreamResponse Out;
		FVeskIOStream Stream(Message);
		if (SkipHead(Stream, Message))
		{
			// The two int32 after the piece carry nothing the client uses.
			Stream.ReadInOrder(Out.Command, Out.Piece);
		}
		return Out;
	}

	FChatResponse ReadChatResponse(TArray<uint8>& Message)
	{
		FChatResponse Out;
		FVeskIOStream Stream(Message);
		if (SkipHead(Stream, Message))
		{
			// Reads straight into Out: fields ahead of a cut keep what was read, later ones their
			// defaults.
			Stream.ReadInOrder(Out.Command, Out.Status, Out.Content, Out.bSuccess);
		}
		return Out;
	}

	FString ReadMessageResponse(TArray<uint8>& Message)
	{
		FString Out;
		FVeskIOStream Stream(Message);
		if (SkipHead(Stream, Message))
		{
			Stream >> Out;
		}
		return Out;
	}

	FTokenResponse ReadTokenResponse(TArray<uint8>& Message)
	{
		FTokenResponse Out;
		FVeskIOStream Stream(Message);
		if (SkipHead(Stream, Message))
		{
			Stream.ReadInOrder(Out.Result, Out.Token, Out.AppKey, Out.ExpireTime);
		}
		return Out;
	}

	uint8 ReadCancelTaskResponse(TArray<uint8>& Message)
	{
		uint8 Out = 0;
		FVeskIOStream Stream(Message);
		if (SkipHead(Stream, Message))
		{
			Stream >> Out;
		}
		return Out;
	}

	uint8 ReadRequestStateResponse(TArray<uint8>& Message)
	{
		// Both answers share one layout, a single byte after the head.
		return ReadCancelTaskResponse(Message);
	}
}
