/*
 * Checks the command texts and their kinds against literals in both directions, then the byte
 * layout of FLinkGateStatus. The literals are repeated here on purpose, so a changed constant or
 * enum mapping fails a test.
 */
#include "MirevoCommon.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(MirevoCommon, CommandTextsMapToKindsByWholeCaseSensitiveText)
{
	struct FCase
	{
		const TCHAR* Text;
		EZARUCommand Kind;
	};
	// The first three are the exact texts. The others break the match by letter case, a trailing
	// space, added text or no text, and must fall back to chat.
	const FCase Cases[] = {
		{TEXT("/Chat:"), EZARUCommand::ZARU_CHAT},
		{TEXT("/Chat Context:"), EZARUCommand::ZARU_CHATCONTEXT},
		{TEXT("/Image:"), EZARUCommand::ZARU_IMAGEENGINE},
		{TEXT("/chat context:"), EZARUCommand::ZARU_CHAT},
		{TEXT("/IMAGE:"), EZARUCommand::ZARU_CHAT},
		{TEXT("/Image: "), EZARUCommand::ZARU_CHAT},
		{TEXT("/Image: a cat"), EZARUCommand::ZARU_CHAT},
		{TEXT(""), EZARUCommand::ZARU_CHAT},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(MirevoCommon::GetCommandType(Case.Text), Case.Kind) << FString(Case.Text).Len();
	}
}

TEST(MirevoCommon, KindsMapBackToTextsAndUnknownIsChat)
{
	EXPECT_TRUE(MirevoCommon::GetCommandString(EZARUCommand::ZARU_CHATCONTEXT).Equals(TEXT("/Chat Context:"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(MirevoCommon::GetCommandString(EZARUCommand::ZARU_IMAGEENGINE).Equals(TEXT("/Image:"), ESearchCase::CaseSensitive));
	// 7 is no member of the enum, so it reaches the default branch.
	EXPECT_TRUE(MirevoCommon::GetCommandString((EZARUCommand)7).Equals(TEXT("/Chat:"), ESearchCase::CaseSensitive));
	ASSERT_EQ(MirevoCommon::CommandPrefixes.Num(), 3);
	EXPECT_TRUE(MirevoCommon::CommandPrefixes[0].Equals(TEXT("/Chat:"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(MirevoCommon::CommandPrefixes[1].Equals(TEXT("/Chat Context:"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(MirevoCommon::CommandPrefixes[2].Equals(TEXT("/Image:"), ESearchCase::CaseSensitive));
}

TEST(MirevoCommon, LinkGateStatusIsTheRawLittleEndianRecord)
{
	// The last row is the channel GUID's four parts, which completes 4 + 4 + 4 + 16 = 28 bytes.
	const uint8 Wire[28] = {
		0xFF, 0xFF, 0xFF, 0xFF, // GateIndex -1
		0x01, 0x00, 0x00, 0x7F, // 127.0.0.1
		0xD3, 0x2B, 0x00, 0x00, // 11219
		1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
	FLinkGateStatus Status;
	EXPECT_EQ(Status.GateIndex, 0);
	EXPECT_EQ(Status.GateAddress.IP, 0u);
	std::memcpy(&Status, Wire, sizeof(Wire));
	EXPECT_EQ(Status.GateIndex, -1);
	// The lowest byte comes first, so 01 00 00 7F reads as 0x7F000001; likewise D3 2B gives
	// 0x2BD3, which is 11219.
	EXPECT_EQ(Status.GateAddress.IP, 0x7F000001u);
	EXPECT_EQ(Status.GateAddress.Port, 11219u);
	EXPECT_EQ(Status.GateAddress.ChannelID.D, 4u);
}
