// Messages 0 to 15 of the remote link, byte for byte, both ways; short and
// cut-off messages never read past their data.
#include "Remote/RemoteMessages.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ZARURemote;

namespace
{
	// Picked so that the four parts, written little-endian, give the bytes 1 to 16 in order; a
	// swapped part or byte shows at once.
	const FGuid Channel(0x04030201u, 0x08070605u, 0x0C0B0A09u, 0x100F0E0Du);

	// The expected head, built by hand: 4 bytes of number, 16 of channel, 1 of parameter count and
	// 3 zero bytes, 24 in all. It does not use ProtocolHead, so a change in that struct's layout
	// makes the tests fail.
	std::vector<uint8> Head(uint32 Number, uint8 ParamNum)
	{
		std::vector<uint8> Out = {(uint8)Number, (uint8)(Number >> 8), (uint8)(Number >> 16), (uint8)(Number >> 24)};
		for (uint8 i = 1; i <= 16; ++i)
		{
			Out.push_back(i);
		}
		Out.push_back(ParamNum);
		Out.insert(Out.end(), {0, 0, 0});
		return Out;
	}

	void Append(std::vector<uint8>& Out, std::initializer_list<uint8> Bytes)
	{
		Out.insert(Out.end(), Bytes);
	}

	std::vector<uint8> Of(const TArray<uint8>& Bytes)
	{
		return std::vector<uint8>(Bytes.GetData(), Bytes.GetData() + Bytes.Num());
	}

	// Copies at most Cut bytes, which is how the tests shorten a message. The readers take a
	// non-const array, so each message needs a named copy of its own.
	TArray<uint8> Arr(const std::vector<uint8>& Bytes, size_t Cut = SIZE_MAX)
	{
		TArray<uint8> Out;
		Out.Append(Bytes.data(), (int32)std::min(Cut, Bytes.size()));
		return Out;
	}
}

TEST(RemoteMessages, WrittenMessagesAreByteExact)
{
	struct FCase
	{
		const char* Name;
		TArray<uint8> Written;
		std::vector<uint8> Expected;
	};
	std::vector<uint8> Login = Head(0, 2);
	// A string is a count of UTF-16 units including the terminator, then the units: "a" counts 2
	// and "pw" counts 3.
	Append(Login, {2, 0, 0, 0, 'a', 0, 0, 0, 3, 0, 0, 0, 'p', 0, 'w', 0, 0, 0});
	std::vector<uint8> LoginEmpty = Head(0, 2);
	// An empty string is the count 0 alone, without a terminator.
	Append(LoginEmpty, {0, 0, 0, 0, 0, 0, 0, 0});
	std::vector<uint8> Chat = Head(4, 4);
	// In order: chatter 1 in four bytes, mode 4, command 1, then "{}" with count 3.
	Append(Chat, {1, 0, 0, 0, 4, 1, 3, 0, 0, 0, '{', 0, '}', 0, 0, 0});
	std::vector<uint8> Verify = Head(9, 2);
	// The user ID -1 travels as four 0xFF bytes.
	Append(Verify, {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 'c', 0, 0, 0});
	const FCase Cases[] = {
		{"0 login", WriteLoginRequest(Channel, TEXT("a"), TEXT("pw")), Login},
		{"0 empty texts", WriteLoginRequest(Channel, FString(), FString()), LoginEmpty},
		{"4 chat", WriteChatRequest(Channel, 1, 4, EZARUCommand::ZARU_CHATCONTEXT, TEXT("{}")), Chat},
		{"9 verification", WriteUserVerification(Channel, -1, TEXT("c")), Verify},
		{"13 cancel, head alone", WriteCancelTask(Channel), Head(13, 0)},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		EXPECT_EQ(Of(Case.Written), Case.Expected);
	}
}

TEST(RemoteMessages, TheLoginAnswerIsReadWholeOrCountsAsAFailedLogin)
{
	std::vector<uint8> Full = Head(1, 3);
	// Login type 1 in one byte, then "{}" as a string.
	Append(Full, {1, 3, 0, 0, 0, '{', 0, '}', 0, 0, 0});
	// Gate index -1, the address 0x7F000001 lowest byte first, the port 0x2B2B (11051) and two
	// more bytes.
	Append(Full, {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0x7F, 0x2B, 0x2B, 0, 0});
	// Brings the gate record to its full size: 12 + 16 = 28 bytes.
	Full.insert(Full.end(), 16, 0xAB);

	TArray<uint8> Whole = Arr(Full);
	const FLoginResponse Read = ReadLoginResponse(Whole);
	EXPECT_TRUE(Read.bComplete);
	EXPECT_EQ(Read.LoginType, ELoginType::LOGIN_SUCCESS);
	EXPECT_EQ(Read.UserJson, TEXT("{}"));
	EXPECT_EQ(Read.Gate.GateIndex, -1);
	EXPECT_EQ(Read.Gate.GateAddress.IP, 0x7F000001u);
	EXPECT_EQ(Read.Gate.GateAddress.Port, 11051u);

	// Every cut short of the whole record: a failed login, nothing read past the end.
	for (size_t Cut : {size_t(0), size_t(10), size_t(24), size_t(25), size_t(30), Full.size() - 1})
	{
		SCOPED_TRACE(Cut);
		TArray<uint8> Short = Arr(Full, Cut);
		const FLoginResponse Failed = ReadLoginResponse(Short);
		EXPECT_FALSE(Failed.bComplete);
		EXPECT_EQ(Failed.LoginType, ELoginType::LOGIN_DB_SERVER_ERROR);
		// Zero is the default; the message itself says -1, so nothing of a partly received gate
		// record shows through.
		EXPECT_EQ(Failed.Gate.GateIndex, 0);
	}
	// A string count far past the data.
	std::vector<uint8> Hostile = Head(1, 3);
	// The count claims 0x7FFFFFFF units while two bytes follow. Twice that number does not fit an
	// int32, so a length check done in 32 bits could be fooled.
	Append(Hostile, {1, 0xFF, 0xFF, 0xFF, 0x7F, '{', 0});
	TArray<uint8> HostileBytes = Arr(Hostile);
	EXPECT_FALSE(ReadLoginResponse(HostileBytes).bComplete);
}

TEST(RemoteMessages, ChatServerAnswersAreReadInOrderWithTheirDefaults)
{
	std::vector<uint8> Stream = Head(5, 4);
	// Command 2 and the text "x"; the last eight bytes are the two int32 values the reader leaves
	// alone.
	Append(Stream, {2, 2, 0, 0, 0, 'x', 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4});
	std::vector<uint8> End = Head(6, 4);
	// 0xC8 is status 200, and the final 1 is the success byte.
	Append(End, {1, 0xC8, 0, 0, 0, 2, 0, 0, 0, 'y', 0, 0, 0, 1});
	std::vector<uint8> Text = Head(8, 1);
	Append(Text, {3, 0, 0, 0, 'h', 0, 'i', 0, 0, 0});
	std::vector<uint8> Token = Head(10, 4);
	// Result 0, token "t", key "k" and the expiry 0x10, which is 16.
	Append(Token, {0, 0, 0, 0, 2, 0, 0, 0, 't', 0, 0, 0, 2, 0, 0, 0, 'k', 0, 0, 0, 0x10, 0, 0, 0});
	std::vector<uint8> Cancel = Head(14, 1);
	Append(Cancel, {1});
	std::vector<uint8> State = Head(15, 1);
	Append(State, {1});

	TArray<uint8> A = Arr(Stream);
	const FChatStreamResponse Piece = ReadChatStreamResponse(A);
	EXPECT_EQ(Piece.Command, EZARUCommand::ZARU_IMAGEENGINE);
	EXPECT_EQ(Piece.Piece, TEXT("x"));
	TArray<uint8> B = Arr(End);
	const FChatResponse Done = ReadChatResponse(B);
	EXPECT_EQ(Done.Command, EZARUCommand::ZARU_CHATCONTEXT);
	EXPECT_EQ(Done.Status, 200);
	EXPECT_EQ(Done.Content, TEXT("y"));
	EXPECT_EQ(Done.bSuccess, 1);
	TArray<uint8> C = Arr(Text);
	EXPECT_EQ(ReadMessageResponse(C), TEXT("hi"));
	TArray<uint8> D = Arr(Token);
	const FTokenResponse Credentials = ReadTokenResponse(D);
	EXPECT_TRUE(Credentials.IsUsable());
	EXPECT_EQ(Credentials.Token, TEXT("t"));
	EXPECT_EQ(Credentials.AppKey, TEXT("k"));
	EXPECT_EQ(Credentials.ExpireTime, 16);
	TArray<uint8> E = Arr(Cancel);
	EXPECT_EQ(ReadCancelTaskResponse(E), 1);
	TArray<uint8> F = Arr(State);
	EXPECT_EQ(ReadRequestStateResponse(F), 1);

	// No buffered message: defaults (404 and -1 where the client expects them).
	TArray<uint8> Empty;
	EXPECT_EQ(ReadChatResponse(Empty).Status, 404);
	EXPECT_EQ(ReadChatResponse(Empty).bSuccess, 0);
	EXPECT_EQ(ReadTokenResponse(Empty).Result, -1);
	EXPECT_FALSE(ReadTokenResponse(Empty).IsUsable());
	EXPECT_EQ(ReadCancelTaskResponse(Empty), 0);
	EXPECT_TRUE(ReadMessageResponse(Empty).IsEmpty());

	// Cut inside a string: the string is not taken, what came before is.
	TArray<uint8> CutEnd = Arr(End, 24 + 5 + 6);
	const FChatResponse Partial = ReadChatResponse(CutEnd);
	EXPECT_EQ(Partial.Status, 200);
	EXPECT_TRUE(Partial.Content.IsEmpty());
	// The success byte lay behind the cut string, so it stays 0 even though the whole message
	// carries 1.
	EXPECT_EQ(Partial.bSuccess, 0);
	// Ends after the result and 6 bytes of the token's string, so token and key both stay empty.
	TArray<uint8> CutToken = Arr(Token, 24 + 4 + 6);
	const FTokenResponse NoKey = ReadTokenResponse(CutToken);
	EXPECT_FALSE(NoKey.IsUsable());
}
