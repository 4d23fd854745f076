// Scripted faults, counters and binding rules of the in-memory network,
// with time driven by a fake clock.
#include "HAL/PlatformTime.h"
#include "IPAddress.h"
#include "MemoryNetwork.h"
#include "SocketSubsystem.h"
#include "Sockets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
	constexpr uint32 Loopback = 0x7F000001u;
	using EAction = FVeskDatagramFault::EAction;

	// Fixture with two non-blocking sockets, A on port 1001 and B on port 2002, in a fresh network
	// seeded with 7. The seed is fixed, so random faults repeat from run to run.
	class MemoryNetwork : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The fake clock goes in before the network and its sockets exist, so delays are
			// measured against time that a test moves with Clock.Advance.
			FPlatformTime::SetClock(&Clock);
			Network = MakeShared<FVeskMemoryNetwork>(7);
			A = Bound(Loopback, 1001);
			B = Bound(Loopback, 2002);
		}

		void TearDown() override
		{
			// Made owns its raw sockets, so a test must not delete one that it got from Bound. The
			// clock is uninstalled last: it is a member of this fixture, and the global pointer
			// would otherwise outlive it.
			for (FSocket* Socket : Made)
			{
				delete Socket;
			}
			Network.Reset();
			FPlatformTime::SetClock(nullptr);
		}

		// Makes a socket on the given network, or on the fixture's when On is null, and records it
		// for TearDown either way. Non-blocking mode matters because Drain reads until a receive
		// would block. The checks are EXPECT, not ASSERT, because ASSERT can't be used in a
		// function that returns a value.
		FSocket* Bound(uint32 Ip, int32 Port, FVeskMemoryNetwork* On = nullptr)
		{
			FSocket* Socket = (On ? On : Network.Get())->CreateSocket(TEXT("test"));
			Made.push_back(Socket);
			EXPECT_TRUE(Socket->SetNonBlocking());
			EXPECT_TRUE(Socket->Bind(*Addr(Ip, Port)));
			return Socket;
		}

		static TSharedRef<FInternetAddr> Addr(uint32 Ip, int32 Port)
		{
			TSharedRef<FInternetAddr> Result = ISocketSubsystem::Get()->CreateInternetAddr();
			Result->SetIp(Ip);
			Result->SetPort(Port);
			return Result;
		}

		static bool SendTagTo(FSocket* From, uint32 ToIp, int32 ToPort, uint8 Tag, int32 Size = 1)
		{
			// Every byte holds the tag, so the first one names the datagram whatever its size, and
			// tests can vary Size to check byte counters.
			std::vector<uint8> Bytes(static_cast<size_t>(Size), Tag);
			int32 Sent = 0;
			return From->SendTo(Bytes.data(), Size, Sent, *Addr(ToIp, ToPort));
		}

		static bool SendTag(FSocket* From, FSocket* To, uint8 Tag, int32 Size = 1)
		{
			// Takes only the port from To and sends to loopback. A socket bound to another
			// specific address has to be reached with SendTagTo.
			return SendTagTo(From, Loopback, To->GetPortNo(), Tag, Size);
		}

		// The first byte of every datagram waiting, in arrival order.
		static std::vector<int> Drain(FSocket* Socket)
		{
			std::vector<int> Tags;
			uint8 Buffer[2048];
			int32 Read = 0;
			TSharedRef<FInternetAddr> Source = ISocketSubsystem::Get()->CreateInternetAddr();
			// Ends at the first failed receive, which must be a would-block error and no other
			// failure. On a blocking socket this loop would hang once the queue is empty.
			while (Socket->RecvFrom(Buffer, sizeof(Buffer), Read, *Source))
			{
				// An empty datagram is recorded as -1, which no tag byte from 0 to 255 can equal.
				Tags.push_back(Read > 0 ? Buffer[0] : -1);
			}
			EXPECT_EQ(ISocketSubsystem::Get()->GetLastErrorCode(), SE_EWOULDBLOCK);
			return Tags;
		}

		// These two must name the same ports that SetUp binds.
		FVeskEndpoint EA() const { return FVeskEndpoint::Loopback(1001); }
		FVeskEndpoint EB() const { return FVeskEndpoint::Loopback(2002); }

		FVeskFakeClock Clock;
		TSharedPtr<FVeskMemoryNetwork> Network;
		std::vector<FSocket*> Made;
		FSocket* A = nullptr;
		FSocket* B = nullptr;
	};

	using Tags = std::vector<int>;
}

TEST_F(MemoryNetwork, ScriptDropsTheNthDatagramOfOneDirectionOnly)
{
	// The count starts at 1 and covers A to B alone, so tag 3 is lost on the way to B while the
	// third datagram from B to A arrives.
	Network->AddScript(FVeskMemoryNetwork::NthOnLink(EA(), EB(), 3, FVeskDatagramFault::Drop()));
	for (uint8 Tag = 1; Tag <= 5; ++Tag)
	{
		// The send that is dropped still reports success: the sender can't tell that its datagram
		// was lost.
		ASSERT_TRUE(SendTag(A, B, Tag, 10));
		ASSERT_TRUE(SendTag(B, A, Tag, 10));
	}
	EXPECT_EQ(Drain(B), (Tags{1, 2, 4, 5}));
	EXPECT_EQ(Drain(A), (Tags{1, 2, 3, 4, 5}));

	// A dropped datagram still counts as sent: 5 sends of 10 bytes give 50 bytes, and 5 sent less
	// 1 dropped leaves 4 delivered.
	const FVeskLinkStats AToB = Network->GetStats(EA(), EB());
	EXPECT_EQ(AToB.DatagramsSent, 5);
	EXPECT_EQ(AToB.BytesSent, 50);
	EXPECT_EQ(AToB.Dropped, 1);
	EXPECT_EQ(AToB.Delivered, 4);
	EXPECT_EQ(Network->GetStats(EB(), EA()).Dropped, 0);
}

TEST_F(MemoryNetwork, PredicateScriptsPickByContentAtMostTheirCount)
{
	// The size is tested first, since an empty datagram has no first byte to read.
	auto FirstByteIs = [](uint8 Tag) { return [Tag](const FVeskDatagramView& D) { return D.Size > 0 && D.Data[0] == Tag; }; };
	// The limit of 2 is used up by the first and third datagrams, so the last 0x10 gets through.
	// The duplicating script is given no count and acts on both 0x20 datagrams.
	Network->AddScript(FVeskMemoryNetwork::When(FirstByteIs(0x10), FVeskDatagramFault::Drop(), 2));
	Network->AddScript(FVeskMemoryNetwork::When(FirstByteIs(0x20), FVeskDatagramFault::Duplicate()));
	for (uint8 Tag : {0x10, 0x11, 0x10, 0x20, 0x10, 0x20})
	{
		ASSERT_TRUE(SendTag(A, B, Tag));
	}
	EXPECT_EQ(Drain(B), (Tags{0x11, 0x20, 0x20, 0x10, 0x20, 0x20}));
	EXPECT_EQ(Network->GetStats().Duplicated, 2);
	// Delivered counts copies: 6 sent less 2 dropped is 4, and 2 duplicates make 6.
	EXPECT_EQ(Network->GetStats().Delivered, 6);
}

TEST_F(MemoryNetwork, HeldDatagramsArriveAfterLaterOnesWhenReleased)
{
	Network->AddScript(FVeskMemoryNetwork::NthOnLink(EA(), EB(), 1, FVeskDatagramFault::Hold()));
	for (uint8 Tag = 1; Tag <= 3; ++Tag)
	{
		ASSERT_TRUE(SendTag(A, B, Tag));
	}
	// A held datagram doesn't block those behind it. It stays out of B's queue until ReleaseHeld,
	// however often B reads.
	EXPECT_EQ(Drain(B), (Tags{2, 3}));
	EXPECT_EQ(Network->NumHeld(), 1);
	Network->ReleaseHeld();
	EXPECT_EQ(Network->NumHeld(), 0);
	EXPECT_EQ(Drain(B), (Tags{1}));
}

TEST_F(MemoryNetwork, DelayedDatagramsArriveWhenTheClockPassesTheirTime)
{
	// The two delays come from different places: a script holds up one datagram from A to B by 0.5
	// s, and a link setting slows everything from B to A by 1 s.
	Network->AddScript(FVeskMemoryNetwork::NthOnLink(EA(), EB(), 1, FVeskDatagramFault::Delay(0.5)));
	FVeskLinkFaults Slow;
	Slow.Delay = 1.0;
	Network->SetLinkFaults(EB(), EA(), Slow);

	ASSERT_TRUE(SendTag(A, B, 1));
	ASSERT_TRUE(SendTag(A, B, 2));
	ASSERT_TRUE(SendTag(B, A, 3));
	EXPECT_EQ(Drain(B), (Tags{2}));
	// Tags 1 and 3 are under way, due at 0.5 s and 1.0 s after sending; tag 2 had no delay and has
	// been read.
	EXPECT_EQ(Network->NumInFlight(), 2);

	Clock.Advance(0.49);
	uint32 Pending = 0;
	EXPECT_FALSE(B->HasPendingData(Pending));
	// 0.49 + 0.01 reaches the due time of 0.5 s, and reaching it is enough. Tag 3 is still half a
	// second away, so A reads nothing yet.
	Clock.Advance(0.01);
	EXPECT_TRUE(B->HasPendingData(Pending));
	EXPECT_EQ(Drain(B), (Tags{1}));
	EXPECT_EQ(Drain(A), (Tags{}));

	Clock.Advance(0.5);
	EXPECT_EQ(Drain(A), (Tags{3}));
	EXPECT_EQ(Network->NumInFlight(), 0);
}

TEST_F(MemoryNetwork, BlockingReceiveTakesADelayedDatagramOnceTheClockMoves)
{
	// A third socket is used so that A and B stay non-blocking; this one has to wait inside
	// RecvFrom.
	FSocket* Waiter = Bound(Loopback, 3003);
	ASSERT_TRUE(Waiter->SetNonBlocking(false));
	FVeskLinkFaults Slow;
	Slow.Delay = 2.0;
	Network->SetLinkFaults(FVeskEndpoint::Any(), FVeskEndpoint::Loopback(3003), Slow);
	ASSERT_TRUE(SendTag(A, Waiter, 9));

	// Stays -1 if the receive fails, which differs from a successful read of 0 bytes.
	std::atomic<int32> Read{-1};
	std::thread Receiver([&]
	{
		uint8 Buffer[4];
		int32 Got = 0;
		TSharedRef<FInternetAddr> Source = ISocketSubsystem::Get()->CreateInternetAddr();
		if (Waiter->RecvFrom(Buffer, sizeof(Buffer), Got, *Source))
		{
			Read = Got;
		}
	});
	// The clock may move before or after the thread starts to wait, and the datagram must arrive
	// in both cases. The join comes before the check, and before the locals that the thread uses
	// by reference go away.
	Clock.Advance(2.0);
	Receiver.join();
	EXPECT_EQ(Read.load(), 1);
}

TEST_F(MemoryNetwork, RandomFaultsFollowTheSeedAndStayOnTheirLink)
{
	// One full trial on a network of its own, so the same ports can be bound again in each run. It
	// returns what arrived over the faulty link and puts what the bystander got in Clean. The
	// sockets stay in Made and are deleted in TearDown, after Other is gone.
	auto Run = [this](uint64 Seed, Tags& Clean)
	{
		FVeskMemoryNetwork Other(Seed);
		FSocket* From = Bound(Loopback, 5000, &Other);
		FSocket* To = Bound(Loopback, 6000, &Other);
		FSocket* Bystander = Bound(Loopback, 7000, &Other);
		FVeskLinkFaults Faults;
		Faults.DropChance = 0.3;
		Faults.DuplicateChance = 0.2;
		Faults.ReorderChance = 0.2;
		Other.SetLinkFaults(FVeskEndpoint::Loopback(5000), FVeskEndpoint::Loopback(6000), Faults);
		// 250 datagrams keep the tags within 0 to 249, so no byte value wraps round and each tag
		// is unique.
		for (int32 Index = 0; Index < 250; ++Index)
		{
			EXPECT_TRUE(SendTag(From, To, uint8(Index)));
			EXPECT_TRUE(SendTag(From, Bystander, uint8(Index)));
		}
		// Must come before the drains, so that datagrams still held back are in the results too.
		Other.ReleaseHeld();
		Clean = Drain(Bystander);
		const FVeskLinkStats Stats = Other.GetStats(FVeskEndpoint::Loopback(5000), FVeskEndpoint::Loopback(6000));
		// The mean is 250 * 0.3 = 75 drops, and the bounds leave 25 either way. The seeds are
		// fixed, so the outcome doesn't vary between runs.
		EXPECT_GT(Stats.Dropped, 50);
		EXPECT_LT(Stats.Dropped, 100);
		EXPECT_GT(Stats.Duplicated, 15);
		return Drain(To);
	};

	Tags Clean;
	const Tags First = Run(11, Clean);
	const Tags Again = Run(11, Clean);
	const Tags Other = Run(12, Clean);
	EXPECT_EQ(First, Again);
	EXPECT_NE(First, Other);

	Tags InOrder;
	for (int32 Index = 0; Index < 250; ++Index)
	{
		InOrder.push_back(uint8(Index));
	}
	EXPECT_EQ(Clean, InOrder);
	// is_sorted accepts equal neighbours, so a duplicate right after its original doesn't count;
	// only a lower tag behind a higher one makes this pass.
	EXPECT_FALSE(std::is_sorted(First.begin(), First.end())) << "some datagrams are reordered";
}

TEST_F(MemoryNetwork, TheLatestMatchingLinkSettingWins)
{
	FVeskLinkFaults Lossy;
	Lossy.DropChance = 1.0;
	Network->SetLinkFaults(FVeskEndpoint::Any(), FVeskEndpoint::Any(), Lossy);
	// A default FVeskLinkFaults has no faults, so this exempts A to B from the total loss set for
	// all links.
	Network->SetLinkFaults(EA(), EB(), FVeskLinkFaults());
	ASSERT_TRUE(SendTag(A, B, 1));
	ASSERT_TRUE(SendTag(B, A, 2));
	EXPECT_EQ(Drain(B), (Tags{1}));
	EXPECT_EQ(Drain(A), (Tags{}));

	// Setting a pair again replaces it and makes it the latest.
	Network->SetLinkFaults(FVeskEndpoint::Any(), FVeskEndpoint::Any(), Lossy);
	// The wide setting now beats the one for exactly this pair: order of setting decides, not how
	// narrow the match is.
	ASSERT_TRUE(SendTag(A, B, 3));
	EXPECT_EQ(Drain(B), (Tags{}));

	// A script that delivers overrides the random faults.
	Network->AddScript(FVeskMemoryNetwork::NthOnLink(EA(), EB(), 1, FVeskDatagramFault::Deliver()));
	// Tags 1 and 3 already went from A to B, yet tag 4 is the script's first: it counts from when
	// it was added. Tag 5 is its second, so the full loss applies again.
	ASSERT_TRUE(SendTag(A, B, 4));
	ASSERT_TRUE(SendTag(A, B, 5));
	EXPECT_EQ(Drain(B), (Tags{4}));

	Network->ClearLinkFaults();
	Network->ClearScripts();
	ASSERT_TRUE(SendTag(B, A, 6));
	EXPECT_EQ(Drain(A), (Tags{6}));
}

TEST_F(MemoryNetwork, ObserverSeesEveryDatagramInSendOrderWithItsFate)
{
	// Flat copy of what the observer is shown, with a defaulted comparison so whole transcripts
	// can be compared. LinkIndex counts from 1 for each direction separately.
	struct FSeen
	{
		int32 From, To, Size, LinkIndex;
		EAction Action;
		bool operator==(const FSeen&) const = default;
	};
	std::vector<FSeen> Transcript;
	// Transcript is captured by reference, so nothing may be sent on this network once the test
	// body has ended.
	Network->SetObserver([&](const FVeskDatagramView& D, const FVeskDatagramFault& Fault)
	{
		Transcript.push_back({D.From.Port, D.To.Port, D.Size, D.LinkIndex, Fault.Action});
	});
	Network->AddScript(FVeskMemoryNetwork::NthOnLink(EB(), EA(), 2, FVeskDatagramFault::Drop()));

	ASSERT_TRUE(SendTag(A, B, 1, 3));
	ASSERT_TRUE(SendTag(B, A, 1, 4));
	ASSERT_TRUE(SendTag(B, A, 1, 5));
	ASSERT_TRUE(SendTag(A, B, 1, 6));
	const std::vector<FSeen> Expected = {
		{1001, 2002, 3, 1, EAction::Pass},
		{2002, 1001, 4, 1, EAction::Pass},
		{2002, 1001, 5, 2, EAction::Drop},
		{1001, 2002, 6, 2, EAction::Pass},
	};
	EXPECT_EQ(Transcript, Expected);
}

TEST_F(MemoryNetwork, CountersSumOverTheLinksThatMatch)
{
	FSocket* C = Bound(Loopback, 3003);
	ASSERT_TRUE(SendTag(A, B, 1, 10));
	ASSERT_TRUE(SendTag(A, C, 1, 20));
	ASSERT_TRUE(SendTag(C, B, 1, 30));
	ASSERT_TRUE(SendTagTo(A, Loopback, 4004, 1, 40)); // nobody there

	EXPECT_EQ(Network->GetStats(EA(), EB()).BytesSent, 10);
	// An Any endpoint works as a wildcard: 10 + 20 + 40 = 70 bytes leave A, including those sent
	// to the port where no socket is bound.
	const FVeskLinkStats FromA = Network->GetStats(EA(), FVeskEndpoint::Any());
	EXPECT_EQ(FromA.DatagramsSent, 3);
	EXPECT_EQ(FromA.BytesSent, 70);
	EXPECT_EQ(FromA.Unreachable, 1);
	EXPECT_EQ(Network->GetStats(FVeskEndpoint::Any(), EB()).DatagramsSent, 2);
	// Of the 4 datagrams sent, the unreachable one is not delivered, which leaves 3.
	const FVeskLinkStats All = Network->GetStats();
	EXPECT_EQ(All.DatagramsSent, 4);
	EXPECT_EQ(All.Delivered, 3);
}

TEST_F(MemoryNetwork, BindingRulesFollowTheKernel)
{
	// A socket bound to the any-address takes what is sent to any address
	// at its port, unless a socket is bound to that very address.
	FSocket* AnyBound = Bound(0, 8000);
	FSocket* Exact = Network->CreateSocket(TEXT("exact"));
	Made.push_back(Exact);
	ASSERT_TRUE(Exact->SetNonBlocking());
	// The any-address socket already holds port 8000 for every address, so this bind fails. Exact
	// remains unbound and can try again at the end of the test.
	EXPECT_FALSE(Exact->Bind(*Addr(0x0A000001u, 8000)));
	EXPECT_EQ(ISocketSubsystem::Get()->GetLastErrorCode(), SE_EADDRINUSE);
	FSocket* Elsewhere = Bound(0x0A000001u, 8001);

	ASSERT_TRUE(SendTagTo(A, 0x0A000001u, 8000, 1));
	ASSERT_TRUE(SendTagTo(A, Loopback, 8000, 2));
	ASSERT_TRUE(SendTagTo(A, 0u, 8000, 3)); // 0.0.0.0 means this host
	EXPECT_EQ(Drain(AnyBound), (Tags{1, 2, 3}));

	// A socket bound to a specific address sends from it.
	ASSERT_TRUE(SendTag(Elsewhere, A, 4));
	uint8 Buffer[4];
	int32 Read = 0;
	TSharedRef<FInternetAddr> Source = ISocketSubsystem::Get()->CreateInternetAddr();
	ASSERT_TRUE(A->RecvFrom(Buffer, sizeof(Buffer), Read, *Source));
	// The receiver sees the address the sender was bound to, not loopback. A socket bound to the
	// any-address is instead known by loopback and its port.
	EXPECT_EQ(Source->ToString(true), FString(TEXT("10.0.0.1:8001")));
	EXPECT_EQ(FVeskEndpoint::SourceOf(*AnyBound), FVeskEndpoint::Loopback(8000));

	// No datagram goes to port 0; a socket binds once; a closed one frees its port.
	int32 Sent = 0;
	EXPECT_FALSE(A->SendTo(Buffer, 1, Sent, *Addr(Loopback, 0)));
	EXPECT_EQ(ISocketSubsystem::Get()->GetLastErrorCode(), SE_EINVAL);
	// A has been bound to port 1001 since SetUp, so even a free port is refused.
	EXPECT_FALSE(A->Bind(*Addr(Loopback, 1234)));
	EXPECT_EQ(ISocketSubsystem::Get()->GetLastErrorCode(), SE_EINVAL);
	// Close frees the port at once, but the object itself stays in Made until TearDown deletes it.
	ASSERT_TRUE(AnyBound->Close());
	EXPECT_TRUE(Exact->Bind(*Addr(0x0A000001u, 8000)));
}

TEST_F(MemoryNetwork, RefusedCallsFailAsTheSystemWouldReport)
{
	FVeskMemoryNetwork::FRefusals Refusals;
	Refusals.bCreateSocket = true;
	Network->SetRefusals(Refusals);
	EXPECT_EQ(Network->CreateSocket(TEXT("x")), nullptr);
	EXPECT_EQ(ISocketSubsystem::Get()->GetLastErrorCode(), SE_ENOBUFS);

	// Starts from an empty set, so the refusal to create sockets ends before the next two begin.
	Refusals = {};
	Refusals.bSetNonBlocking = true;
	Refusals.bSendTo = true;
	Network->SetRefusals(Refusals);
	// Fails although A is non-blocking already: the refusal applies to the call, not to a change
	// of mode.
	EXPECT_FALSE(A->SetNonBlocking(true));
	EXPECT_FALSE(SendTag(A, B, 1));
	EXPECT_EQ(ISocketSubsystem::Get()->GetLastErrorCode(), SE_ENOBUFS);

	// B then reads only the one datagram sent after this, so the refused send left nothing in its
	// queue.
	Network->SetRefusals({});
	EXPECT_TRUE(SendTag(A, B, 1));
	EXPECT_EQ(Drain(B), (Tags{1}));
}

TEST_F(MemoryNetwork, SocketsOutliveTheNetworkObject)
{
	// Made directly and not through Bound, because the test deletes it itself and TearDown would
	// delete it a second time.
	FSocket* Left = Network->CreateSocket(TEXT("left"));
	ASSERT_TRUE(Left->Bind(*Addr(Loopback, 9000)));
	// Gives up the fixture's reference while A, B and Left are still open; sending and receiving
	// must go on without it. The Reset in TearDown then finds an empty pointer.
	Network.Reset();
	ASSERT_TRUE(Left->SetNonBlocking());
	ASSERT_TRUE(SendTag(A, Left, 5));
	EXPECT_EQ(Drain(Left), (Tags{5}));
	delete Left;
}

TEST(SocketBackend, SubsystemHandsOutSocketsOfTheNetworkInForce)
{
	{
		FVeskScopedMemoryNetwork Scoped;
		EXPECT_EQ(FVeskSocketBackend::GetMemoryNetwork(), Scoped.Get());
		ISocketSubsystem* Sockets = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
		ASSERT_NE(Sockets, nullptr);
		FSocket* Socket = Sockets->CreateSocket(NAME_DGram, TEXT("mem"));
		ASSERT_NE(Socket, nullptr);
		TSharedRef<FInternetAddr> To = Sockets->CreateInternetAddr();
		To->SetLoopbackAddress();
		To->SetPort(9);
		uint8 Byte = 0;
		int32 Sent = 0;
		// Sending succeeds with no socket bound to port 9, and the network still counts the
		// datagram.
		EXPECT_TRUE(Socket->SendTo(&Byte, 1, Sent, *To));
		EXPECT_EQ(Scoped->GetStats().DatagramsSent, 1);
		// The socket is given back while the scoped network is still in force.
		Sockets->DestroySocket(Socket);
	}
	// Leaving the scope removes the memory network, but a default subsystem remains. A name that
	// no subsystem has yields null.
	EXPECT_EQ(FVeskSocketBackend::GetMemoryNetwork(), nullptr);
	EXPECT_NE(ISocketSubsystem::Get(), nullptr);
	EXPECT_EQ(ISocketSubsystem::Get(FName(TEXT("NoSuchSubsystem"))), nullptr);

	FVeskSocketBackend::UseNoSubsystem();
	EXPECT_EQ(ISocketSubsystem::Get(), nullptr);
	// Puts a working subsystem back, since the backend choice is global and later tests in the
	// process depend on it.
	FVeskSocketBackend::UseRealUdp();
	EXPECT_NE(ISocketSubsystem::Get(), nullptr);
}
