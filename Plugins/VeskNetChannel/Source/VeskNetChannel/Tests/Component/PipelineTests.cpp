// Fragments sent ahead of the receiver's requests: timing in ticks, loss repaired
// by repeated requests, and peers that keep the old one-fragment-per-request pace.
#include "NetTestSupport.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace
{
	std::vector<uint8> Params(const std::vector<uint8>& Message)
	{
		return std::vector<uint8>(Message.begin() + 24, Message.end());
	}

	PackageHead HeadOf(const uint8* Data)
	{
		PackageHead Head;
		std::memcpy(&Head, Data, sizeof(PackageHead));
		return Head;
	}

	TArray<uint8> Datagram(const PackageHead& Head, const uint8* Body = nullptr, int32 Size = 0)
	{
		TArray<uint8> Out;
		Out.AddUninitialized(sizeof(PackageHead));
		std::memcpy(Out.GetData(), &Head, sizeof(PackageHead));
		if (Size > 0)
		{
			Out.Append(Body, Size);
		}
		return Out;
	}
}

class VeskPipeline : public FNetFixture
{
protected:
	void Link()
	{
		StartServer();
		StartClient(ServerPort);
		ASSERT_TRUE(PumpUntil([&] { return Joined(); }));
		UNetTestController::bEcho() = false;
	}
	void SendFromClient(const std::vector<uint8>& Body)
	{
		Client->GetChannel()->Send(MakeMessage(7, Client->GetChannel()->GetGuid(), Body));
	}
	// Ticks until the server holds Count messages; -1 when MaxTicks pass first.
	int32 TicksUntilReceived(size_t Count, int32 MaxTicks)
	{
		for (int32 Tick = 1; Tick <= MaxTicks; ++Tick)
		{
			Pump(1);
			if (UNetTestController::Received().size() >= Count)
			{
				return Tick;
			}
		}
		return -1;
	}
};

TEST_F(VeskPipeline, AMessageOfAnySizeArrivesInTheTickAfterItIsSent)
{
	// Announcement and fragments leave together: the receiver has the whole message
	// one leg later, however many fragments it has (one request per fragment before).
	const int32 Sizes[] = {10, 1000, 10 * 1024, 100 * 1024};
	Link();
	for (const int32 Size : Sizes)
	{
		UNetTestController::Received().clear();
		std::vector<uint32> Order;
		const int32 Port = ServerPort;
		Network->SetObserver([&Order, Port](const FVeskDatagramView& View, const FVeskDatagramFault&) {
			Order.push_back(Classify(View.Data, View.Size, true, 0).Protocol | (View.To.Port == Port ? 0x10000u : 0u));
		});
		const std::vector<uint8> Body = Pattern(Size, (uint32)Size);
		SendFromClient(Body);
		EXPECT_EQ(TicksUntilReceived(1, 50), 1) << Size;
		ASSERT_EQ(UNetTestController::Received().size(), 1u) << Size;
		EXPECT_EQ(Params(UNetTestController::Received()[0]), Body) << Size;
		// Every fragment was on the wire before the first answer came back.
		const int32 NumFragments = (Size + 24 + Config().SendDataNumber - 1) / Config().SendDataNumber;
		ASSERT_GE(Order.size(), (size_t)NumFragments + 1) << Size;
		EXPECT_EQ(Order[0], VP_HandshaketoSend | 0x10000u) << Size;
		for (int32 i = 1; i <= NumFragments; ++i)
		{
			EXPECT_EQ(Order[(size_t)i], VP_Recv | 0x10000u) << Size << " datagram " << i;
		}
		ASSERT_TRUE(PumpUntil([&] { return Client->GetChannel()->SendPackages.Num() == 0; }, 10)) << Size;
		Network->SetObserver(nullptr);
	}
}

TEST_F(VeskPipeline, AMessageWholeInOneTickIsAnsweredWithItsCompletionAlone)
{
	struct FCase
	{
		const char* Name;
		int32 Size;
		// Fragment k reaches the receiver 2.5 (k+1) ticks after the announcement, or all at once.
		bool bApart;
		std::vector<uint32> Answers;
	};
	// Sizes with the head: 2000 bytes are two fragments, 10 KB ten (fewer than one send batch of the receiver).
	const FCase Cases[] = {
		{"one fragment at once", 100, false, {VP_RecvComplete}},
		{"two fragments at once", 2000, false, {VP_RecvComplete}},
		{"ten fragments at once", 10 * 1024, false, {VP_RecvComplete}},
		{"two fragments ticks apart", 2000, true, {VP_ReadytoAccept, VP_Send, VP_RecvComplete}},
	};
	Link();
	const int32 Port = ServerPort;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		UNetTestController::Received().clear();
		std::vector<uint32> Answers;
		Network->SetObserver([&Answers, Port](const FVeskDatagramView& View, const FVeskDatagramFault&) {
			if (View.To.Port != Port)
			{
				Answers.push_back(Classify(View.Data, View.Size, true, 0).Protocol);
			}
		});
		if (Case.bApart)
		{
			Network->AddScript([Port](const FVeskDatagramView& View) {
				const FWireKind Kind = Classify(View.Data, View.Size, true, 0);
				return View.To.Port == Port && Kind.Protocol == VP_Recv ? FVeskDatagramFault::Delay(0.025 * (Kind.Index + 1)) : FVeskDatagramFault::Pass();
			});
		}
		const std::vector<uint8> Body = Pattern(Case.Size - 24, (uint32)Case.Size);
		SendFromClient(Body);
		ASSERT_GT(TicksUntilReceived(1, 50), 0);
		// The sender takes the completion alone as the end of the message.
		ASSERT_TRUE(PumpUntil([&] { return Client->GetChannel()->SendPackages.Num() == 0; }, 10));
		Pump(30);
		Network->SetObserver(nullptr);
		Network->ClearScripts();
		ASSERT_EQ(UNetTestController::Received().size(), 1u);
		EXPECT_EQ(Params(UNetTestController::Received()[0]), Body);
		// Up to the completion (a probe of the held-back last fragment may be answered again after it).
		const auto Completion = std::find(Answers.begin(), Answers.end(), (uint32)VP_RecvComplete);
		EXPECT_EQ(std::vector<uint32>(Answers.begin(), Completion == Answers.end() ? Completion : Completion + 1), Case.Answers);
		EXPECT_TRUE(Case.bApart || Answers.size() == 1u) << Answers.size() << " answers";
	}
}

TEST_F(VeskPipeline, ATickThatStartsLateReadsTheAnswersBeforeItResends)
{
	// The program was busy for longer than the resend time after sending: the
	// receiver's answers wait in the socket when the sender's next tick comes,
	// and that tick reads them before its timers look, so nothing goes again.
	Link();
	const int32 Port = ServerPort;
	int32 ToServer = 0;
	Network->SetObserver([&ToServer, Port](const FVeskDatagramView& View, const FVeskDatagramFault&) {
		ToServer += View.To.Port == Port ? 1 : 0;
	});
	const std::vector<uint8> Body = Pattern(3000 - 24, 21);
	SendFromClient(Body);
	const int32 Sent = ToServer;
	Clock.Advance(0.01f);
	Server->Tick(0.01f);
	ASSERT_EQ(UNetTestController::Received().size(), 1u);
	const float Busy = 3.0f * Config().RepackagingTime;
	Clock.Advance(Busy);
	Client->Tick(Busy);
	EXPECT_EQ(ToServer, Sent) << "datagrams resent although their answers were waiting";
	EXPECT_EQ(Client->GetChannel()->SendPackages.Num(), 0);
	Network->SetObserver(nullptr);
}

TEST_F(VeskPipeline, ABurstOfSmallMessagesArrivesInOneTick)
{
	Link();
	// Messages by their bytes as string keys (byte-vector ordering trips the optimiser's false bounds warnings).
	std::set<std::string> Sent;
	for (int32 i = 0; i < 100; ++i)
	{
		std::vector<uint8> Body = Pattern(40, 500 + (uint32)i);
		Body[0] = (uint8)i;
		Sent.insert(std::string(Body.begin(), Body.end()));
		SendFromClient(Body);
	}
	EXPECT_EQ(TicksUntilReceived(100, 50), 1);
	std::set<std::string> Got;
	for (const std::vector<uint8>& Message : UNetTestController::Received())
	{
		Got.insert(std::string(Message.begin() + 24, Message.end()));
	}
	EXPECT_EQ(Got, Sent);
	EXPECT_EQ(UNetTestController::Received().size(), 100u);
}

TEST_F(VeskPipeline, ALostFragmentIsSentAgainWhenItIsAskedForAgain)
{
	struct FCase
	{
		const char* Name;
		std::vector<int32> Lost;
		// Fragments after the lost one tell the sender at once. A lost last fragment,
		// or a lost resend with no fragment left behind it, is found by a probe
		// (the last fragment out, sent again) a few round trips later: far sooner
		// than the resend time of 300 ticks.
		int32 MaxTicks;
		// Fragments on the wire besides the ten: the lost ones and the probes.
		int32 Extra;
	};
	const FCase Cases[] = {
		{"first fragment", {0}, 5, 1},
		{"a middle fragment", {4}, 5, 1},
		{"two fragments", {3, 6}, 5, 2},
		{"a fragment and its first resend", {5, 5}, 12, 3},
		{"the last fragment", {9}, 8, 1},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		TearDown();
		SetUp();
		Link();
		auto Left = std::make_shared<std::vector<int32>>(Case.Lost);
		const int32 Port = ServerPort;
		Network->AddScript(FVeskMemoryNetwork::When(
			[Left, Port](const FVeskDatagramView& View) {
				const FWireKind Kind = Classify(View.Data, View.Size, true, 0);
				if (View.To.Port != Port || Kind.Protocol != VP_Recv)
				{
					return false;
				}
				for (auto It = Left->begin(); It != Left->end(); ++It)
				{
					if (*It == Kind.Index)
					{
						Left->erase(It);
						return true;
					}
				}
				return false;
			},
			FVeskDatagramFault::Drop()));
		int32 FragmentsSent = 0;
		Network->SetObserver([&FragmentsSent, Port](const FVeskDatagramView& View, const FVeskDatagramFault&) {
			FragmentsSent += View.To.Port == Port && Classify(View.Data, View.Size, true, 0).Protocol == VP_Recv ? 1 : 0;
		});
		// Ten fragments; the resend time is 3 s, 300 ticks.
		const std::vector<uint8> Body = Pattern(10 * 1024 - 24, 77);
		SendFromClient(Body);
		const int32 Ticks = TicksUntilReceived(1, 2000);
		EXPECT_TRUE(Left->empty());
		ASSERT_GT(Ticks, 0);
		EXPECT_LE(Ticks, Case.MaxTicks);
		// The receiver kept the fragments behind the gap: only the lost ones went twice.
		ASSERT_TRUE(PumpUntil([&] { return Client->GetChannel()->SendPackages.Num() == 0; }, 1000));
		EXPECT_EQ(FragmentsSent, 10 + Case.Extra);
		Network->SetObserver(nullptr);
		ASSERT_EQ(UNetTestController::Received().size(), 1u);
		EXPECT_EQ(Params(UNetTestController::Received()[0]), Body);
		Pump(500);
		EXPECT_EQ(UNetTestController::Received().size(), 1u);
		Network->ClearScripts();
	}
}

TEST_F(VeskPipeline, ALostLastFragmentIsProbedAsSoonAsAFragmentSentAfterItIsAnswered)
{
	Link();
	// Two messages of three fragments sent together; the first one's last fragment is lost.
	const int32 Port = ServerPort;
	auto bLost = std::make_shared<bool>(false);
	Network->AddScript(FVeskMemoryNetwork::When(
		[bLost, Port](const FVeskDatagramView& View) {
			const FWireKind Kind = Classify(View.Data, View.Size, true, 0);
			const bool bHit = !*bLost && View.To.Port == Port && Kind.Protocol == VP_Recv && Kind.Index == 2;
			*bLost = *bLost || bHit;
			return bHit;
		},
		FVeskDatagramFault::Drop()));
	int32 FragmentsSent = 0;
	Network->SetObserver([&FragmentsSent, Port](const FVeskDatagramView& View, const FVeskDatagramFault&) {
		FragmentsSent += View.To.Port == Port && Classify(View.Data, View.Size, true, 0).Protocol == VP_Recv ? 1 : 0;
	});
	SendFromClient(Pattern(3000 - 24, 1));
	SendFromClient(Pattern(3000 - 24, 2));
	// The answers to the second message come back in the tick after it was
	// sent, and the probe goes in the next: no round trip time is waited for.
	EXPECT_LE(TicksUntilReceived(2, 300), 3);
	EXPECT_TRUE(*bLost);
	ASSERT_TRUE(PumpUntil([&] { return Client->GetChannel()->SendPackages.Num() == 0; }, 100));
	EXPECT_EQ(FragmentsSent, 7);
	Network->SetObserver(nullptr);
	Network->ClearScripts();
}

TEST_F(VeskPipeline, AFilledGapThatStopsAtAnotherIsAskedForTwice)
{
	Link();
	// Ten fragments; 3 and 6 are lost, and so is the first request for 6 that
	// the resend of 3 brings (fragments 7 to 9 are all in by then: nothing else
	// would ask for 6 again before a probe).
	const int32 Port = ServerPort;
	auto Lost = std::make_shared<std::set<int32>>();
	auto bRequestLost = std::make_shared<bool>(false);
	Network->AddScript(FVeskMemoryNetwork::When(
		[Lost, bRequestLost, Port](const FVeskDatagramView& View) {
			const FWireKind Kind = Classify(View.Data, View.Size, true, 0);
			if (View.To.Port == Port)
			{
				return Kind.Protocol == VP_Recv && (Kind.Index == 3 || Kind.Index == 6) && Lost->insert(Kind.Index).second;
			}
			const bool bHit = !*bRequestLost && Kind.Protocol == VP_Send && Kind.Index == 6;
			*bRequestLost = *bRequestLost || bHit;
			return bHit;
		},
		FVeskDatagramFault::Drop()));
	int32 RequestsFor6 = 0;
	Network->SetObserver([&RequestsFor6, Port](const FVeskDatagramView& View, const FVeskDatagramFault&) {
		const FWireKind Kind = Classify(View.Data, View.Size, true, 0);
		RequestsFor6 += View.To.Port != Port && Kind.Protocol == VP_Send && Kind.Index == 6 ? 1 : 0;
	});
	const std::vector<uint8> Body = Pattern(10 * 1024 - 24, 19);
	SendFromClient(Body);
	// Two round trips after the first leg, as without the lost request.
	EXPECT_LE(TicksUntilReceived(1, 300), 5);
	EXPECT_TRUE(*bRequestLost);
	EXPECT_EQ(RequestsFor6, 2);
	Network->SetObserver(nullptr);
	ASSERT_EQ(UNetTestController::Received().size(), 1u);
	EXPECT_EQ(Params(UNetTestController::Received()[0]), Body);
	Network->ClearScripts();
}

TEST_F(VeskPipeline, TheRoundTripIsMeasuredAndTheProbeWaitsAFewOfThem)
{
	Link();
	FVeskChannel* Channel = Client->GetChannel();
	// Each tick is 10 ms and an answer comes back one or two ticks after its fragment.
	SendFromClient(Pattern(3000, 5));
	ASSERT_TRUE(PumpUntil([&] { return Channel->SendPackages.Num() == 0; }, 50));
	EXPECT_GE(Channel->GetSmoothedRoundTrip(), 0.005);
	EXPECT_LE(Channel->GetSmoothedRoundTrip(), 0.03);
	EXPECT_GT(Channel->GetProbeTime(), Channel->GetSmoothedRoundTrip());
	EXPECT_LE(Channel->GetProbeTime(), 4.0 * Channel->GetSmoothedRoundTrip() + 0.02);
	// Never later than the resend time.
	Config().RepackagingTime = 0.01f;
	EXPECT_LE(Channel->GetProbeTime(), 0.01 + 1e-9);
}

TEST_F(VeskPipeline, FragmentsOfALostAnnouncementAreKeptSoItIsNotWaitedFor)
{
	struct FCase
	{
		const char* Name;
		int32 Size;
		// A fragment lost besides the announcement, -1 for none.
		int32 LostFragment;
		int32 MaxTicks;
	};
	const FCase Cases[] = {
		{"one fragment", 100, -1, 1},
		{"many fragments", 20 * 1024, -1, 1},
		{"many fragments, the first lost too", 20 * 1024, 0, 5},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		TearDown();
		SetUp();
		Link();
		const int32 Port = ServerPort;
		auto bAnnouncementLost = std::make_shared<bool>(false);
		auto bFragmentLost = std::make_shared<bool>(Case.LostFragment < 0);
		const int32 LostFragment = Case.LostFragment;
		Network->AddScript(FVeskMemoryNetwork::When(
			[bAnnouncementLost, bFragmentLost, LostFragment, Port](const FVeskDatagramView& View) {
				const FWireKind Kind = Classify(View.Data, View.Size, true, 0);
				if (View.To.Port != Port)
				{
					return false;
				}
				if (!*bAnnouncementLost && Kind.Protocol == VP_HandshaketoSend)
				{
					*bAnnouncementLost = true;
					return true;
				}
				if (!*bFragmentLost && Kind.Protocol == VP_Recv && Kind.Index == LostFragment)
				{
					*bFragmentLost = true;
					return true;
				}
				return false;
			},
			FVeskDatagramFault::Drop()));
		int32 Announcements = 0;
		Network->SetObserver([&Announcements, Port](const FVeskDatagramView& View, const FVeskDatagramFault&) {
			Announcements += View.To.Port == Port && Classify(View.Data, View.Size, true, 0).Protocol == VP_HandshaketoSend ? 1 : 0;
		});
		const std::vector<uint8> Body = Pattern(Case.Size, 41);
		SendFromClient(Body);
		const int32 Ticks = TicksUntilReceived(1, 2000);
		ASSERT_GT(Ticks, 0);
		EXPECT_LE(Ticks, Case.MaxTicks);
		EXPECT_TRUE(*bAnnouncementLost && *bFragmentLost);
		ASSERT_TRUE(PumpUntil([&] { return Client->GetChannel()->SendPackages.Num() == 0; }, 1000));
		// The fragments answered for it: the announcement never went again.
		EXPECT_EQ(Announcements, 1);
		Network->SetObserver(nullptr);
		ASSERT_EQ(UNetTestController::Received().size(), 1u);
		EXPECT_EQ(Params(UNetTestController::Received()[0]), Body);
		Pump(500);
		EXPECT_EQ(UNetTestController::Received().size(), 1u);
		Network->ClearScripts();
	}
}

TEST_F(VeskPipeline, UnderADropPatternOnlyTheLostDatagramsCostMore)
{
	struct FCase
	{
		const char* Name;
		// Every Nth fragment to the server is dropped (its first sending), 0 for none.
		int32 FragmentEvery;
		// Every Nth answer to the client is dropped, 0 for none.
		int32 AnswerEvery;
	};
	const FCase Cases[] = {
		{"no loss", 0, 0},
		{"every 10th fragment", 10, 0},
		{"every 7th answer", 0, 7},
		{"every 10th fragment and every 7th answer", 10, 7},
	};
	// A 100 KB message (head included): one announcement and 100 fragments out, one answer to each back.
	const int32 Size = 100 * 1024;
	const int32 NumFragments = Size / 1024;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		TearDown();
		SetUp();
		Link();
		const int32 Port = ServerPort;
		auto Seen = std::make_shared<std::set<int32>>();
		auto Answers = std::make_shared<int32>(0);
		auto Dropped = std::make_shared<int32>(0);
		const int32 FragmentEvery = Case.FragmentEvery;
		const int32 AnswerEvery = Case.AnswerEvery;
		Network->AddScript(FVeskMemoryNetwork::When(
			[=](const FVeskDatagramView& View) {
				const FWireKind Kind = Classify(View.Data, View.Size, true, 0);
				bool bDrop = false;
				if (View.To.Port == Port && Kind.Protocol == VP_Recv)
				{
					bDrop = FragmentEvery > 0 && Seen->insert(Kind.Index).second && Kind.Index % FragmentEvery == FragmentEvery - 1;
				}
				else if (View.To.Port != Port && (Kind.Protocol == VP_Send || Kind.Protocol == VP_ReadytoAccept))
				{
					bDrop = AnswerEvery > 0 && ++*Answers % AnswerEvery == 0;
				}
				*Dropped += bDrop ? 1 : 0;
				return bDrop;
			},
			FVeskDatagramFault::Drop()));
		int32 Datagrams = 0;
		Network->SetObserver([&Datagrams](const FVeskDatagramView&, const FVeskDatagramFault&) { ++Datagrams; });
		const std::vector<uint8> Body = Pattern(Size - 24, 13);
		SendFromClient(Body);
		ASSERT_GT(TicksUntilReceived(1, 2000), 0);
		ASSERT_TRUE(PumpUntil([&] { return Client->GetChannel()->SendPackages.Num() == 0; }, 1000));
		Network->SetObserver(nullptr);
		ASSERT_EQ(UNetTestController::Received().size(), 1u);
		EXPECT_EQ(Params(UNetTestController::Received()[0]), Body);
		// At most 1034, 100 fragments, 1035 and 100 answers without loss (fewer when
		// the requests kept for one tick are moot by its completion). A lost
		// fragment costs itself and its resend with its answer; a lost answer costs
		// nothing (the next one acknowledges as much), at most a probe and its answer.
		const int32 Lossless = 2 + 2 * NumFragments;
		EXPECT_EQ(*Dropped > 0, Case.FragmentEvery > 0 || Case.AnswerEvery > 0);
		EXPECT_GE(Datagrams, 2 + NumFragments);
		EXPECT_LE(Datagrams, Lossless + 2 * *Dropped + 2) << *Dropped << " dropped";
		Network->ClearScripts();
	}
}

// A hand-made client on the in-memory wire that keeps the old pace on both
// ends of the package layer: it sends a fragment only when asked for it, and it
// gathers only the fragment it asked for, answering any other with its request.
class VeskLockstepPeer : public FRawPeerFixture
{
protected:
	struct FIncoming
	{
		int32 BodySize = 0;
		int32 Next = 0;
		std::vector<uint8> Data;
	};
	struct FOutgoing
	{
		PackageHead Head;
		std::vector<std::vector<uint8>> Fragments;
		std::set<int32> Sent;
	};

	void SetUp() override
	{
		FNetFixture::SetUp();
		StartServerAndPeer();
	}

	// Announces a message; its fragments go out one per request.
	void SendMessage(const TArray<uint8>& Message)
	{
		FOutgoing Out;
		Out.Head.PackageID = FGuid::NewGuid();
		std::memcpy(&Out.Head.ChannelID, Message.GetData() + 4, sizeof(FGuid));
		Out.Head.BodySize = Message.Num();
		const int32 FragmentSize = Config().SendDataNumber;
		for (int32 At = 0; At < Message.Num(); At += FragmentSize)
		{
			Out.Fragments.emplace_back(Message.GetData() + At, Message.GetData() + FMath::Min(Message.Num(), At + FragmentSize));
		}
		PackageHead Announce = Out.Head;
		Announce.Protocol = VP_HandshaketoSend;
		SendRaw(Datagram(Announce));
		Outgoing[Out.Head.PackageID] = Out;
	}
	void SendHandshake(uint32 Number)
	{
		TArray<uint8> Message;
		FVeskIOStream Stream(Message);
		ProtocolHead Head;
		Head.ProtocolNumber = Number;
		Head.ChannelID = Mine;
		Head.ParamNum = Number == VP_Join ? 0 : 1;
		Stream << Head;
		if (Number == VP_Hello)
		{
			Stream << Config().Version;
		}
		else if (Number == VP_Login)
		{
			TArray<FGuid> Guids;
			Guids.Add(Mine);
			Stream << Guids;
		}
		SendMessage(Message);
	}
	void OnMessage(const std::vector<uint8>& Message)
	{
		uint32 Number = 0;
		std::memcpy(&Number, Message.data(), 4);
		if (Number == VP_Challenge)
		{
			SendHandshake(VP_Login);
		}
		else if (Number == VP_Welcom)
		{
			SendHandshake(VP_Join);
			bJoined = true;
		}
		else if (Number < 1024)
		{
			Received.push_back(Message);
		}
	}
	void Reply(PackageHead Head, uint32 Protocol, int32 Index)
	{
		Head.Protocol = Protocol;
		Head.PackageIndex = Index;
		SendRaw(Datagram(Head));
	}
	void Poll()
	{
		uint8 Buffer[4096];
		int32 Read = 0;
		TSharedRef<FInternetAddr> From = ISocketSubsystem::Get()->CreateInternetAddr();
		while (Raw->RecvFrom(Buffer, sizeof(Buffer), Read, *From))
		{
			if (Read < (int32)sizeof(PackageHead))
			{
				continue;
			}
			const PackageHead Head = HeadOf(Buffer);
			const uint8* Body = Buffer + sizeof(PackageHead);
			const int32 BodySize = Read - (int32)sizeof(PackageHead);
			if (Head.bForce)
			{
				OnMessage(std::vector<uint8>(Body, Body + BodySize));
				continue;
			}
			switch (Head.Protocol)
			{
			case VP_HandshaketoSend:
				Incoming[Head.PackageID].BodySize = Head.BodySize;
				Reply(Head, VP_ReadytoAccept, 0);
				break;
			case VP_Recv:
			{
				auto Found = Incoming.find(Head.PackageID);
				if (Found == Incoming.end())
				{
					Reply(Head, VP_RecvComplete, Head.PackageIndex);
					break;
				}
				FIncoming& In = Found->second;
				if (Head.PackageIndex != In.Next)
				{
					++OutOfTurn;
					Reply(Head, VP_Send, In.Next);
					break;
				}
				In.Data.insert(In.Data.end(), Body, Body + BodySize);
				++In.Next;
				if ((int32)In.Data.size() < In.BodySize)
				{
					Reply(Head, VP_Send, In.Next);
					break;
				}
				Reply(Head, VP_RecvComplete, Head.PackageIndex);
				const std::vector<uint8> Whole = In.Data;
				Incoming.erase(Found);
				OnMessage(Whole);
				break;
			}
			case VP_ReadytoAccept:
			case VP_Send:
			{
				auto Found = Outgoing.find(Head.PackageID);
				if (Found != Outgoing.end() && Head.PackageIndex >= 0 && Head.PackageIndex < (int32)Found->second.Fragments.size() &&
					Found->second.Sent.insert(Head.PackageIndex).second)
				{
					PackageHead Fragment = Found->second.Head;
					Fragment.Protocol = VP_Recv;
					Fragment.PackageIndex = Head.PackageIndex;
					const std::vector<uint8>& Bytes = Found->second.Fragments[(size_t)Head.PackageIndex];
					SendRaw(Datagram(Fragment, Bytes.data(), (int32)Bytes.size()));
				}
				break;
			}
			case VP_RecvComplete:
				Outgoing.erase(Head.PackageID);
				break;
			default:
				break;
			}
		}
	}
	bool Run(const std::function<bool()>& Done, int32 MaxTicks)
	{
		for (int32 i = 0; i < MaxTicks && !Done(); ++i)
		{
			Pump(1);
			Poll();
		}
		return Done();
	}

	const FGuid Mine = FGuid(5, 6, 7, 8);
	std::map<FGuid, FIncoming, bool (*)(const FGuid&, const FGuid&)> Incoming{[](const FGuid& A, const FGuid& B) { return A.ToString() < B.ToString(); }};
	std::map<FGuid, FOutgoing, bool (*)(const FGuid&, const FGuid&)> Outgoing{[](const FGuid& A, const FGuid& B) { return A.ToString() < B.ToString(); }};
	std::vector<std::vector<uint8>> Received;
	int32 OutOfTurn = 0;
	bool bJoined = false;
};

TEST_F(VeskLockstepPeer, APeerAtTheOldPaceSendsToUsAndReceivesOurEchoWhole)
{
	struct FCase
	{
		const char* Name;
		int32 Size;
		// A fragment of our echo lost on its way to the peer, -1 for none.
		int32 LostEchoFragment;
	};
	const FCase Cases[] = {
		{"one fragment", 200, -1},
		{"many fragments", 9000, -1},
		{"many fragments, one of the echo's lost", 9000, 2},
	};
	UNetTestController::bEcho() = true;
	SendHandshake(VP_Hello);
	ASSERT_TRUE(Run([&] { return bJoined && Server->NumJoined() == 1; }, 2000));
	const int32 PeerPort = Raw->GetPortNo();
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Received.clear();
		UNetTestController::Received().clear();
		auto Armed = std::make_shared<bool>(Case.LostEchoFragment >= 0);
		const int32 Lost = Case.LostEchoFragment;
		Network->AddScript(FVeskMemoryNetwork::When(
			[Armed, Lost, PeerPort](const FVeskDatagramView& View) {
				const FWireKind Kind = Classify(View.Data, View.Size, true, 0);
				const bool bHit = *Armed && View.To.Port == PeerPort && Kind.Protocol == VP_Recv && Kind.Index == Lost;
				*Armed = *Armed && !bHit;
				return bHit;
			},
			FVeskDatagramFault::Drop()));
		const std::vector<uint8> Body = Pattern(Case.Size, 31);
		SendMessage(MakeMessage(7, Mine, Body));
		ASSERT_TRUE(Run([&] { return !Received.empty(); }, 5000));
		EXPECT_FALSE(*Armed);
		ASSERT_EQ(UNetTestController::Received().size(), 1u);
		EXPECT_EQ(Params(UNetTestController::Received()[0]), Body);
		ASSERT_EQ(Received.size(), 1u);
		EXPECT_EQ(Params(Received[0]), Body);
		if (Case.LostEchoFragment >= 0)
		{
			// Our fragments ran ahead of the peer's requests and it let them go.
			EXPECT_GT(OutOfTurn, 0);
		}
		Run([] { return false; }, 500);
		EXPECT_EQ(Received.size(), 1u);
		Network->ClearScripts();
	}
}
