// How a screen binds itself to the game instance's remote link: the retry
// while there is no link, several bindings and several screens, destroyed
// screens. The link is real: the client's manage on 127.0.0.1 to a listening
// manage in this process.
#include "SessionTestSupport.h"

#include "Blueprint/UserWidget.h"
#include "Game/ZARUGameInstance.h"
#include "UI/Login/UI_MainBase.h"
#include "UObject/GarbageCollection.h"
#include "UObject/UObjectGlobals.h"
#include "VeskThreadManage.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

// What one screen was told, kept outside the screen so it outlives it.
struct FLinkScreenRecord
{
	std::vector<uint32> Messages;
	std::vector<EVeskNetErrorType> Notifications;
};

UCLASS()
class UTestLinkScreen : public UUI_MainBase
{
	VESK_CLASS(UTestLinkScreen, UUI_MainBase)
public:
	FLinkScreenRecord* Record = nullptr;

	virtual void OnNetMessage(uint32 ProtocolNumber, FVeskChannel* Channel) override
	{
		Super::OnNetMessage(ProtocolNumber, Channel);
		if (Record != nullptr)
		{
			Record->Messages.push_back(ProtocolNumber);
		}
	}
	virtual void LinkServerInfo(uint8 InType, const FString& InMsg) override
	{
		Super::LinkServerInfo(InType, InMsg);
		if (Record != nullptr)
		{
			Record->Notifications.push_back((EVeskNetErrorType)InType);
		}
	}
};

IMPLEMENT_VESK_CLASS(UTestLinkScreen, "/Script/ZARUTests") {}

namespace
{
	class RemoteLinkBinding : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Project.WriteFile(TEXT("VeskNetConfig.ini"), "URL=127.0.0.1\r\nPort=" + std::to_string(Peer.Port) + "\r\n");
			Harness = MakeUnique<FVeskEngineTestHarness>(Project.Get(), TEXT("-Map=/Game/Maps/TestHallMap"));
			ASSERT_TRUE(Harness->Start());
			Instance = Cast<UZARUGameInstance>(Harness->GetGameInstance());
			ASSERT_NE(Instance, nullptr);
			ASSERT_EQ(Instance->GetNetManage(), nullptr);
			PendingBefore = Pending();
		}

		void TearDown() override
		{
			Harness.Reset();
			FVeskThreadManage::Destroy();
		}

		UTestLinkScreen* MakeScreen(FLinkScreenRecord& Record)
		{
			UTestLinkScreen* Screen = CreateWidget<UTestLinkScreen>(Harness->GetWorld(), UTestLinkScreen::StaticClass());
			check(Screen != nullptr);
			Screen->Record = &Record;
			Screen->AddToViewport();
			return Screen;
		}

		// The link to the peer, made the way the login screen makes it.
		FVeskNetManage* MakeLink()
		{
			Instance->CreateNetManage();
			return Instance->InitNetManage(FString(), 0);
		}

		static int32 Pending() { return FVeskTimerManage::GetTimedCallbacks().Num(); }
		static TSharedPtr<FVeskTimerTask> LastPending()
		{
			const TArray<TSharedPtr<FVeskTimerTask>>& Callbacks = FVeskTimerManage::GetTimedCallbacks();
			return Callbacks.Num() > 0 ? Callbacks.Last() : nullptr;
		}

		// One frame of the client and one tick of the peer.
		void Frame()
		{
			Harness->Frame(TestFrame);
			Peer.Tick(TestFrame);
		}
		void Frames(int32 Count)
		{
			for (int32 i = 0; i < Count; ++i)
			{
				Frame();
			}
		}
		bool FrameUntil(const std::function<bool()>& Done)
		{
			return PumpUntil([this] { Frame(); }, Done);
		}
		bool Joined()
		{
			return FrameUntil([] { return UTestLocalPeerController::Current() != nullptr; });
		}

		// The peer sends message 8 (one text) and message 11 (no parameters).
		void PeerSendsTwoMessages()
		{
			UTestLocalPeerController::Current()->Send(8, 1, [](FVeskIOStream& Stream) { Stream << FString(TEXT("shown as an answer")); });
			UTestLocalPeerController::Current()->Send(11, 0, nullptr);
		}

		static bool IsBound(FVeskNetManage* Manage)
		{
			return Manage->NetErrorDelegate.IsBound() || (Manage->GetController() != nullptr && Manage->GetController()->RecvDelegate.IsBound());
		}

		FSessionTestProject Project;
		FLocalPeer Peer;
		TUniquePtr<FVeskEngineTestHarness> Harness;
		UZARUGameInstance* Instance = nullptr;
		int32 PendingBefore = 0;
	};

	int CountOf(const std::vector<uint32>& Messages, uint32 Number)
	{
		int N = 0;
		for (uint32 Message : Messages)
		{
			N += Message == Number;
		}
		return N;
	}
}

TEST_F(RemoteLinkBinding, WithoutALinkTheScreenTriesAgainEveryHalfSecondOfFrameTimeAndBindsOnceALinkExists)
{
	FLinkScreenRecord Record;
	UTestLinkScreen* Screen = MakeScreen(Record);
	ASSERT_EQ(Screen->ZARUGameInstance.Get(), Instance);

	Screen->BindRemoteLink();
	ASSERT_EQ(Pending(), PendingBefore + 1);
	TSharedPtr<FVeskTimerTask> First = LastPending();
	// 0.25 s: still the first try waiting.
	Frame();
	EXPECT_EQ(LastPending(), First);
	// 0.5 s: it ran, found no link and left the next try.
	Frame();
	ASSERT_EQ(Pending(), PendingBefore + 1);
	EXPECT_NE(LastPending(), First);

	// Again and again, one try waiting at a time.
	int32 Tries = 0;
	for (int32 i = 0; i < 12; ++i)
	{
		TSharedPtr<FVeskTimerTask> Before = LastPending();
		Frame();
		ASSERT_EQ(Pending(), PendingBefore + 1);
		Tries += LastPending() != Before;
	}
	EXPECT_GE(Tries, 4);
	EXPECT_EQ(Instance->GetNetManage(), nullptr);

	// A link appears between two tries: the next one binds the screen.
	FVeskNetManage* Manage = MakeLink();
	ASSERT_NE(Manage, nullptr);
	EXPECT_FALSE(IsBound(Manage));
	ASSERT_TRUE(FrameUntil([&] { return Pending() == PendingBefore; }));
	EXPECT_TRUE(Manage->NetErrorDelegate.IsBound());
	ASSERT_NE(Manage->GetController(), nullptr);
	EXPECT_TRUE(Manage->GetController()->RecvDelegate.IsBound());

	// Bound before the handshake ended: the screen hears it, then the messages.
	ASSERT_TRUE(Joined());
	ASSERT_TRUE(FrameUntil([&] { return !Record.Notifications.empty(); }));
	EXPECT_EQ(Record.Notifications, std::vector<EVeskNetErrorType>{EVeskNetErrorType::HAND_SHAKE_SUCCESS});
	PeerSendsTwoMessages();
	ASSERT_TRUE(FrameUntil([&] { return Record.Messages.size() >= 2; }));
	Frames(4);
	EXPECT_EQ(Record.Messages, (std::vector<uint32>{8, 11}));
	EXPECT_EQ(Pending(), PendingBefore);
}

TEST_F(RemoteLinkBinding, APendingTryOfAScreenThatWasDestroyedDoesNothing)
{
	FLinkScreenRecord Record;
	TWeakObjectPtr<UTestLinkScreen> Weak;
	{
		UTestLinkScreen* Screen = MakeScreen(Record);
		Weak = Screen;
		Screen->BindRemoteLink();
		ASSERT_EQ(Pending(), PendingBefore + 1);
		Screen->RemoveFromParent();
	}
	CollectGarbage();
	ASSERT_FALSE(Weak.IsValid());

	// The try comes due while a link exists: nothing is bound to it, nothing tries again.
	FVeskNetManage* Manage = MakeLink();
	ASSERT_NE(Manage, nullptr);
	ASSERT_TRUE(FrameUntil([&] { return Pending() == PendingBefore; }));
	EXPECT_FALSE(IsBound(Manage));
	ASSERT_TRUE(Joined());
	PeerSendsTwoMessages();
	Frames(8);
	EXPECT_TRUE(Record.Messages.empty());
	EXPECT_TRUE(Record.Notifications.empty());
	EXPECT_EQ(Pending(), PendingBefore);
}

TEST_F(RemoteLinkBinding, BindingTwiceDeliversEveryMessageTwice)
{
	FLinkScreenRecord Record;
	UTestLinkScreen* Screen = MakeScreen(Record);
	ASSERT_NE(MakeLink(), nullptr);
	Screen->BindRemoteLink();
	Screen->BindRemoteLink();
	EXPECT_EQ(Pending(), PendingBefore);
	ASSERT_TRUE(Joined());
	PeerSendsTwoMessages();
	ASSERT_TRUE(FrameUntil([&] { return Record.Messages.size() >= 4; }));
	Frames(4);
	EXPECT_EQ(CountOf(Record.Messages, 8), 2);
	EXPECT_EQ(CountOf(Record.Messages, 11), 2);
	EXPECT_EQ(Record.Messages.size(), 4u);
	// The notification delegate is one binding, however often the screen binds.
	EXPECT_EQ(Record.Notifications, std::vector<EVeskNetErrorType>{EVeskNetErrorType::HAND_SHAKE_SUCCESS});
}

TEST_F(RemoteLinkBinding, TheScreenBoundLastHearsTheLinkBothGetMessagesAndADestroyedScreenGetsNothing)
{
	FLinkScreenRecord First;
	FLinkScreenRecord Second;
	UTestLinkScreen* FirstScreen = MakeScreen(First);
	UTestLinkScreen* SecondScreen = MakeScreen(Second);
	FVeskNetManage* Manage = MakeLink();
	ASSERT_NE(Manage, nullptr);
	FirstScreen->BindRemoteLink();
	SecondScreen->BindRemoteLink();

	ASSERT_TRUE(Joined());
	ASSERT_TRUE(FrameUntil([&] { return !Second.Notifications.empty(); }));
	EXPECT_EQ(Second.Notifications, std::vector<EVeskNetErrorType>{EVeskNetErrorType::HAND_SHAKE_SUCCESS});
	EXPECT_TRUE(First.Notifications.empty());
	PeerSendsTwoMessages();
	ASSERT_TRUE(FrameUntil([&] { return First.Messages.size() >= 2 && Second.Messages.size() >= 2; }));
	EXPECT_EQ(First.Messages, (std::vector<uint32>{8, 11}));
	EXPECT_EQ(Second.Messages, (std::vector<uint32>{8, 11}));

	// The second screen goes: its binding goes with it, the first keeps its own.
	SecondScreen->RemoveFromParent();
	EXPECT_FALSE(Manage->NetErrorDelegate.IsBound());
	SecondScreen = nullptr;
	CollectGarbage();
	First.Messages.clear();
	Second.Messages.clear();
	PeerSendsTwoMessages();
	ASSERT_TRUE(FrameUntil([&] { return First.Messages.size() >= 2; }));
	Frames(4);
	EXPECT_EQ(First.Messages, (std::vector<uint32>{8, 11}));
	EXPECT_TRUE(Second.Messages.empty());

	// The first goes too: nobody is told anything any more.
	FirstScreen->RemoveFromParent();
	EXPECT_FALSE(IsBound(Manage));
	First.Messages.clear();
	PeerSendsTwoMessages();
	Frames(8);
	EXPECT_TRUE(First.Messages.empty());
	EXPECT_TRUE(Second.Messages.empty());
}

TEST_F(RemoteLinkBinding, LinkingToAChatServerWhileALinkExistsDoesNothing)
{
	// A UDP socket on 127.0.0.1 that would see a Hello sent to it.
	const int Fd = ::socket(AF_INET, SOCK_DGRAM, 0);
	ASSERT_GE(Fd, 0);
	sockaddr_in Address{};
	Address.sin_family = AF_INET;
	Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	ASSERT_EQ(::bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)), 0);
	socklen_t Length = sizeof(Address);
	::getsockname(Fd, reinterpret_cast<sockaddr*>(&Address), &Length);

	FLinkScreenRecord Record;
	UTestLinkScreen* Screen = MakeScreen(Record);
	FVeskNetManage* Manage = MakeLink();
	ASSERT_NE(Manage, nullptr);
	FVeskAddrKey ChatServer(ntohl(Address.sin_addr.s_addr), ntohs(Address.sin_port));
	Screen->LinkChatServer(ChatServer);
	EXPECT_EQ(Instance->GetNetManage(), Manage);
	EXPECT_FALSE(IsBound(Manage));
	EXPECT_EQ(Pending(), PendingBefore);

	ASSERT_TRUE(Joined());
	Frames(8);
	EXPECT_TRUE(Record.Notifications.empty());
	char Buffer[64];
	EXPECT_LT(::recv(Fd, Buffer, sizeof(Buffer), MSG_DONTWAIT), 0) << "something was sent to the chat server's address";
	::close(Fd);
}
