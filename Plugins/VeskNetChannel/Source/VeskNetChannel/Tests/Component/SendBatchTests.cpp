// The datagrams a tick sends, kept and handed to a real UDP socket together.
#include "Global/VeskNetGlobalInfo.h"
#include "IPAddress.h"
#include "Logging/LogCapture.h"
#include "Manage/VeskUDPManage.h"
#include "SocketSubsystem.h"
#include "Sockets.h"
#include "VeskInternetAddr.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
	constexpr uint32 Loopback = 0x7F000001u;

	class VeskSendBatch : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			FVeskNetGlobalInfo::Destroy();
			FVeskNetGlobalInfo::Get()->GetInfo().Port = 0;
			Manage = static_cast<FVeskUDPManage*>(CreateManage(EVeskNetLinkState::LINKSTATE_LISTEN, EVeskSocketType::VESKSOCKETTYPE_UDP));
			Manage->bListenLoopbackOnly = true;
			ASSERT_TRUE(Manage->Init((uint32)0));
			Sockets = ISocketSubsystem::Get();
			Peer = Sockets->CreateSocket(NAME_DGram, TEXT("peer"), true);
			ASSERT_NE(Peer, nullptr);
			ASSERT_TRUE(Peer->SetNonBlocking(true));
			ASSERT_TRUE(Peer->Bind(FVeskInternetAddr(Loopback, 0)));
			To = FVeskAddrKey(Loopback, (uint32)Peer->GetPortNo());
		}

		void TearDown() override
		{
			DestroyManage(Manage);
			if (Peer != nullptr)
			{
				Sockets->DestroySocket(Peer);
			}
			FVeskNetGlobalInfo::Destroy();
		}

		// The first bytes of every datagram waiting at the peer, in arrival order.
		std::vector<int32> Drain()
		{
			std::vector<int32> Seen;
			uint8 Buffer[256];
			int32 Read = 0;
			FVeskInternetAddr Source;
			while (Peer->RecvFrom(Buffer, sizeof(Buffer), Read, Source))
			{
				EXPECT_EQ(Source.GetPort(), Manage->GetBoundPort());
				Seen.push_back(Read > 0 ? Buffer[0] : -1);
			}
			return Seen;
		}

		static TArray<uint8> Datagram(int32 Index, int32 Size)
		{
			TArray<uint8> Bytes;
			Bytes.SetNumZeroed(Size);
			Bytes[0] = uint8(Index);
			return Bytes;
		}

		FVeskLogCapture Capture;
		FVeskUDPManage* Manage = nullptr;
		ISocketSubsystem* Sockets = nullptr;
		FSocket* Peer = nullptr;
		FVeskAddrKey To;
	};
}

TEST_F(VeskSendBatch, KeptDatagramsLeaveInOrderWhenTheBatchFillsOrEndsAndARefusedOneIsLogged)
{
	// Outside a batch nothing is kept: the caller sends at once.
	EXPECT_FALSE(Manage->KeepToSend(Datagram(0, 8), To));

	constexpr int32 Count = FVeskUDPManage::SendBatchSize + 10;
	constexpr int32 Refused = 20;
	std::vector<int32> Expected;
	{
		const FVeskUDPManage::FSendBatchScope Batch(*Manage);
		{
			// A nested batch sends nothing when it ends; the outermost does.
			const FVeskUDPManage::FSendBatchScope Inner(*Manage);
			EXPECT_TRUE(Manage->KeepToSend(Datagram(0, 8), To));
			Expected.push_back(0);
		}
		EXPECT_TRUE(Drain().empty());
		for (int32 Index = 1; Index < Count; ++Index)
		{
			// Too long for one datagram: the socket refuses it, the rest go on.
			EXPECT_TRUE(Manage->KeepToSend(Datagram(Index, Index == Refused ? 70000 : 8 + Index), To));
			if (Index != Refused)
			{
				Expected.push_back(Index);
			}
			if (Index == FVeskUDPManage::SendBatchSize - 2)
			{
				EXPECT_TRUE(Drain().empty()) << "kept until the batch is full";
			}
		}
		// The full batch went out when it filled; the rest waits for the end.
		const std::vector<int32> First = Drain();
		EXPECT_EQ(First, std::vector<int32>(Expected.begin(), Expected.begin() + FVeskUDPManage::SendBatchSize - 1));
		EXPECT_TRUE(Capture.Contains(TEXT("Send Error!")));
	}
	std::vector<int32> Rest = Drain();
	EXPECT_EQ(Rest, std::vector<int32>(Expected.begin() + FVeskUDPManage::SendBatchSize - 1, Expected.end()));
	EXPECT_EQ(Capture.Count(ELogVerbosity::Error), 1);
}
