// The readers of the messages from the account and chat servers, over bytes
// that came from outside: every read stays inside the message, and a login
// answer's user record goes through the JSON reader.
#include "Remote/RemoteMessages.h"
#include "Containers/StringConv.h"
#include "VeskNetChannelType.h"

#include <cstddef>
#include <cstdint>

namespace
{
	void Check(bool bCondition)
	{
		if (!bCondition)
		{
			__builtin_trap();
		}
	}

	// The smallest message that holds a FString of Count code units after Before bytes of parameters.
	int32 Needed(int32 Before, int32 Count) { return (int32)sizeof(ProtocolHead) + Before + 4 + (Count > 0 ? Count * 2 : 0); }

	void ReadAll(const TArray<uint8>& Bytes)
	{
		{
			TArray<uint8> Message = Bytes;
			const ZARURemote::FLoginResponse Login = ZARURemote::ReadLoginResponse(Message);
			if (Login.bComplete)
			{
				// Type, the user record, then the 28-byte chat server record.
				Check(Message.Num() >= Needed(1, Login.UserJson.Len()) + 28);
				FServerUserData User;
				ServerCommon::JsonToUserData(Login.UserJson, User);
			}
			else
			{
				Check(Login.LoginType == ELoginType::LOGIN_DB_SERVER_ERROR && Login.UserJson.IsEmpty() && Login.Gate.GateIndex == 0);
			}
		}
		{
			TArray<uint8> Message = Bytes;
			const ZARURemote::FChatStreamResponse Stream = ZARURemote::ReadChatStreamResponse(Message);
			Check(Stream.Piece.IsEmpty() || Message.Num() >= Needed(1, Stream.Piece.Len()));
		}
		{
			TArray<uint8> Message = Bytes;
			const ZARURemote::FChatResponse Chat = ZARURemote::ReadChatResponse(Message);
			Check(Chat.Content.IsEmpty() || Message.Num() >= Needed(5, Chat.Content.Len()));
		}
		{
			TArray<uint8> Message = Bytes;
			const FString Text = ZARURemote::ReadMessageResponse(Message);
			Check(Text.IsEmpty() || Message.Num() >= Needed(0, Text.Len()));
		}
		{
			TArray<uint8> Message = Bytes;
			const ZARURemote::FTokenResponse Token = ZARURemote::ReadTokenResponse(Message);
			Check(Token.Token.IsEmpty() || Message.Num() >= Needed(4, Token.Token.Len()));
			Check(Token.AppKey.IsEmpty() || Message.Num() >= Needed(8, Token.AppKey.Len()));
		}
		{
			TArray<uint8> Message = Bytes;
			const uint8 Cancelled = ZARURemote::ReadCancelTaskResponse(Message);
			Check(Cancelled == 0 || Message.Num() > (int32)sizeof(ProtocolHead));
		}
		{
			TArray<uint8> Message = Bytes;
			const uint8 State = ZARURemote::ReadRequestStateResponse(Message);
			Check(State == 0 || Message.Num() > (int32)sizeof(ProtocolHead));
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size == 0)
	{
		return 0;
	}
	TArray<uint8> Bytes;
	if (Data[0] & 1)
	{
		// A well-formed login answer around the input taken as the user record's
		// UTF-8 text, so the JSON reader sees every kind of text.
		const FString Json = FString(UTF8_TO_TCHAR(std::string(reinterpret_cast<const char*>(Data + 1), Size - 1).c_str()));
		const int32 Count = Json.IsEmpty() ? 0 : Json.Len() + 1;
		Bytes.AddZeroed((int32)sizeof(ProtocolHead));
		Bytes[0] = ZARURemote::VP_LoginResponses;
		Bytes[20] = 3;
		Bytes.Add((uint8)ELoginType::LOGIN_SUCCESS);
		Bytes.Append(reinterpret_cast<const uint8*>(&Count), 4);
		for (int32 i = 0; i < Json.Len(); ++i)
		{
			const uint16 Unit = (uint16)Json[i];
			Bytes.Append(reinterpret_cast<const uint8*>(&Unit), 2);
		}
		if (Count > 0)
		{
			Bytes.AddZeroed(2);
		}
		Bytes.AddZeroed(28);
		TArray<uint8> Message = Bytes;
		const ZARURemote::FLoginResponse Login = ZARURemote::ReadLoginResponse(Message);
		Check(Login.bComplete && Login.LoginType == ELoginType::LOGIN_SUCCESS);
		FServerUserData User;
		ServerCommon::JsonToUserData(Login.UserJson, User);
	}
	else
	{
		Bytes.Append(Data + 1, (int32)Size - 1);
	}
	ReadAll(Bytes);
	return 0;
}
