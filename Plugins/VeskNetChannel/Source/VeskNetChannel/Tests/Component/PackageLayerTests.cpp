/*
 * Checks the package layer that carries messages over datagrams: cutting into fragments, forced
 * and bare sending, repair after loss, dropping of copies, and the limits on receive state. A
 * message is announced, asked for fragment by fragment and finished with a completion, and each
 * datagram of that exchange has a 48-byte head. Tests link both ends first, then watch the wire
 * with an observer or disturb it with scripts and faults. Some skip the wire and hand datagrams
 * straight to ReadPackage(), or messages to Analysis(), to reach one exact state.
 */
#include "NetTestSupport.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace
{
	// Messages counted by their bytes (a string key compares without the
	// optimiser's false bounds warnings on byte-vector comparisons).
	std::string AsKey(const std::vector<uint8>& Bytes)
	{
		// Built from a range and not from a C string, so zero bytes inside the message are part of
		// the key.
		return std::string(Bytes.begin(), Bytes.end());
	}

	// Drops the 24-byte message head, so Message must be at least that long.
	std::vector<uint8> Params(const std::vector<uint8>& Message)
	{
		return std::vector<uint8>(Message.begin() + 24, Message.end());
	}
}

class VeskPackageLayer : public FNetFixture
{
protected:
	void Link()
	{
		StartServer();
		StartClient(ServerPort);
		ASSERT_TRUE(PumpUntil([&] { return Joined(); }));
	}
	// The default number 7 is below 1024, so the server's controller echoes the message unless the
	// test turns that off.
	void SendFromClient(const std::vector<uint8>& Body, uint32 Number = 7)
	{
		Client->GetChannel()->Send(MakeMessage(Number, Client->GetChannel()->GetGuid(), Body));
	}
	// The echoes that came back to the client, by their parameter bytes.
	std::vector<std::vector<uint8>> Echoes() const
	{
		std::vector<std::vector<uint8>> Out;
		for (const std::vector<uint8>& Message : ClientReceived)
		{
			Out.push_back(Params(Message));
		}
		return Out;
	}
};

// Sizes count the 24-byte message head but not the 48-byte package head. 1025 bytes are one more
// than a fragment holds and need a second of 1 byte; 3000 bytes become 1024 + 1024 + 952.
TEST_F(VeskPackageLayer, FragmentsAreCutBySendDataNumber)
{
	struct FCase
	{
		int32 MessageSize;
		std::vector<int32> FragmentBytes;
	};
	const FCase Cases[] = {{1024, {1024}}, {1025, {1024, 1}}, {3000, {1024, 1024, 952}}, {24, {24}}};
	Link();
	for (const FCase& Case : Cases)
	{
		std::vector<int32> Seen;
		Network->SetObserver([&Seen](const FVeskDatagramView& View, const FVeskDatagramFault&) {
			const FWireKind Kind = Classify(View.Data, View.Size, true, 0);
			if (Kind.Protocol == VP_Recv)
			{
				Seen.push_back(View.Size - 48);
			}
		});
		// An echo would cross the wire as fragments too and be counted in Seen.
		UNetTestController::bEcho() = false;
		// For the 24-byte case the pattern is empty and ParamNum is 0, which leaves a message that
		// is nothing but its head.
		Client->GetChannel()->Send(MakeMessage(7, Client->GetChannel()->GetGuid(), Pattern(Case.MessageSize - 24, 1), Case.MessageSize > 24 ? 1 : 0));
		// Half a second in all, short of the time after which a fragment would be sent again and
		// counted twice.
		Pump(50);
		EXPECT_EQ(Seen, Case.FragmentBytes) << Case.MessageSize;
	}
	Network->SetObserver(nullptr);
}

TEST_F(VeskPackageLayer, ForcedAndBareMessagesAreOneDatagramExactlyAsBuilt)
{
	Link();
	std::vector<std::vector<uint8>> Wire;
	Network->SetObserver([&Wire](const FVeskDatagramView& View, const FVeskDatagramFault&) { Wire.emplace_back(View.Data, View.Data + View.Size); });
	const TArray<uint8> Message = MakeMessage(9, Client->GetChannel()->GetGuid(), Pattern(100, 2));
	Client->GetChannel()->Send(Message, true);
	// There is no tick between sending and this check: a forced message is on the wire when Send()
	// returns.
	ASSERT_EQ(Wire.size(), 1u);
	ASSERT_EQ(Wire[0].size(), 48u + Message.Num());
	const FWireKind Kind = Classify(Wire[0].data(), (int32)Wire[0].size(), true, 0);
	EXPECT_TRUE(Kind.bForce);
	EXPECT_EQ(Kind.Protocol, 0u);
	EXPECT_EQ(std::memcmp(Wire[0].data() + 48, Message.GetData(), Message.Num()), 0);
	int32 BodySize = 0;
	std::memcpy(&BodySize, Wire[0].data() + 40, 4);
	EXPECT_EQ(BodySize, Message.Num());
	// Forced: nothing answers it.
	Wire.clear();
	// With the echo off, any datagram seen from here on would be an answer to the forced one.
	UNetTestController::bEcho() = false;
	Pump(3);
	EXPECT_TRUE(Wire.empty());
	ASSERT_EQ(UNetTestController::Received().size(), 1u);

	// Without the package layer the same 124-byte message goes out as it is, where the forced one
	// took 48 + 124 = 172 bytes.
	Config().bSlidingWindow = false;
	Wire.clear();
	Client->GetChannel()->Send(Message);
	ASSERT_EQ(Wire.size(), 1u);
	EXPECT_EQ(Wire[0], std::vector<uint8>(Message.GetData(), Message.GetData() + Message.Num()));
	Network->SetObserver(nullptr);
}

// One datagram of each step in the exchange is dropped once, and the message must still arrive
// exactly once with the sender's list empty.
TEST_F(VeskPackageLayer, ALostDatagramOfEachKindIsRepaired)
{
	struct FCase
	{
		const char* Name;
		uint32 Protocol;
		int32 Index;
		bool bToServer;
	};
	// A 3000-byte message: announcement, three fragments, two requests, one completion.
	// The fragments come a tick apart, so the receiver sends each request (a
	// message whole in one tick is answered with its completion alone).
	const FCase Cases[] = {
		{"announcement", VP_HandshaketoSend, 0, true},
		{"ready", VP_ReadytoAccept, 0, false},
		{"first fragment", VP_Recv, 0, true},
		{"request of fragment 1", VP_Send, 1, false},
		{"last fragment", VP_Recv, 2, true},
		{"completion", VP_RecvComplete, 2, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Starts every case on a new link, so that no resend or open package of the last one is
		// left over. SetUp() does not clear the client's list, hence the line after it.
		TearDown();
		SetUp();
		ClientReceived.clear();
		Link();
		UNetTestController::bEcho() = false;
		// Shared between the script and the test: the script clears it at the first hit so that
		// resends pass, and the test reads it afterwards.
		auto Armed = std::make_shared<bool>(true);
		const int32 Port = ServerPort;
		Network->AddScript(FVeskMemoryNetwork::When(
			[Case, Armed, Port](const FVeskDatagramView& View) {
				const FWireKind Kind = Classify(View.Data, View.Size, true, 0);
				// The direction is compared as well, so that a datagram of the same kind going the
				// other way is not dropped in its place.
				const bool bHit = *Armed && Kind.Protocol == Case.Protocol && Kind.Index == Case.Index && (View.To.Port == Port) == Case.bToServer;
				if (bHit)
				{
					*Armed = false;
				}
				return bHit;
			},
			FVeskDatagramFault::Drop(), 1));
		Network->AddScript([Port](const FVeskDatagramView& View) {
			// Fragment 0 is held for 0.1 s, fragment 1 for 0.2 s and fragment 2 for 0.3 s, which
			// spreads them over separate ticks of the server.
			const FWireKind Kind = Classify(View.Data, View.Size, true, 0);
			return View.To.Port == Port && Kind.Protocol == VP_Recv ? FVeskDatagramFault::Delay(0.1 * (Kind.Index + 1)) : FVeskDatagramFault::Pass();
		});
		const std::vector<uint8> Body = Pattern(3000 - 24, 3);
		SendFromClient(Body);
		// Repaired by a resend after RepackagingTime, not after an hour.
		ASSERT_TRUE(PumpUntil([&] { return UNetTestController::Received().size() == 1 && Client->GetChannel()->SendPackages.Num() == 0; }, 1000, 0.1f));
		// Proves that the datagram was really met and dropped; without it a case that matched
		// nothing would pass.
		EXPECT_FALSE(*Armed);
		EXPECT_EQ(Params(UNetTestController::Received()[0]), Body);
		// Ten more seconds give a late resend the chance to deliver the message again.
		Pump(100, 0.1f);
		EXPECT_EQ(UNetTestController::Received().size(), 1u);
		Network->ClearScripts();
	}
}

// Each message has to survive two trips, to the server and back as an echo, so losses hit both
// directions and both ends act as sender and receiver.
TEST_F(VeskPackageLayer, EveryMessageArrivesWholeExactlyOnceUnderDropDuplicationAndReordering)
{
	Config().SendDataNumber = 700;
	Link();
	// The faults are switched on after linking, so the test measures messages and not the
	// handshake.
	FVeskLinkFaults Faults;
	Faults.DropChance = 0.10;
	Faults.DuplicateChance = 0.10;
	Faults.ReorderChance = 0.10;
	Network->SetLinkFaults(FVeskEndpoint::Any(), FVeskEndpoint::Any(), Faults);
	std::map<std::string, int32> Sent;
	for (int32 i = 0; i < 60; ++i)
	{
		// Lengths jump between 1 and 6000 bytes: i = 6 gives 1 + 5982 = 5983, which with its head
		// is 6007 bytes or nine fragments of up to 700.
		std::vector<uint8> Body = Pattern(1 + (i * 997) % 6000, 100 + i);
		// The index in the first byte makes every body different, even the shortest, so Sent has
		// one key for each message and its size can serve as the number to wait for.
		Body[0] = (uint8)i;
		++Sent[AsKey(Body)];
		SendFromClient(Body);
	}
	auto Done = [&] { return ClientReceived.size() >= Sent.size() && Client->GetChannel()->SendPackages.Num() == 0; };
	ASSERT_TRUE(PumpUntil(Done, 20000, 0.25f)) << ClientReceived.size();
	// Waits another 50 s so that a message delivered twice would show up as a count of 2.
	Pump(200, 0.25f);
	std::map<std::string, int32> Back;
	for (const std::vector<uint8>& Echo : Echoes())
	{
		++Back[AsKey(Echo)];
	}
	// Comparing counts by content ignores the order of arrival but catches a lost, doubled or
	// damaged message.
	EXPECT_EQ(Back, Sent);
	std::map<std::string, int32> AtServer;
	for (const std::vector<uint8>& Message : UNetTestController::Received())
	{
		++AtServer[AsKey(Params(Message))];
	}
	EXPECT_EQ(AtServer, Sent);
	EXPECT_TRUE(Joined());
}

// 5000 parameter bytes and the head make 5024, which is five fragments and ten datagrams once each
// is doubled. If a copy were gathered, the body would be longer or out of order.
TEST_F(VeskPackageLayer, DuplicatedFragmentsAreNotGatheredTwice)
{
	Link();
	UNetTestController::bEcho() = false;
	// Every fragment of the message arrives twice.
	Network->AddScript(FVeskMemoryNetwork::When(
		[](const FVeskDatagramView& View) { return Classify(View.Data, View.Size, true, 0).Protocol == VP_Recv; }, FVeskDatagramFault::Duplicate()));
	const std::vector<uint8> Body = Pattern(5000, 9);
	SendFromClient(Body);
	ASSERT_TRUE(PumpUntil([&] { return UNetTestController::Received().size() == 1; }, 2000, 0.1f));
	Pump(100, 0.1f);
	ASSERT_EQ(UNetTestController::Received().size(), 1u);
	EXPECT_EQ(Params(UNetTestController::Received()[0]), Body);
	Network->ClearScripts();
}

// A channel holds one message at a time. The second replaces the first, one without parameters is
// announced but leaves the held one alone, and Receive() empties the place.
TEST_F(VeskPackageLayer, ReceiveKeepsOnlyTheLatestMessageWithParameters)
{
	Link();
	Network->SetObserver(nullptr);
	FVeskChannel* Channel = Client->GetChannel();
	TArray<uint8> Untouched;
	Untouched.Add(42);
	EXPECT_FALSE(Channel->Receive(Untouched));
	// A failed Receive() must leave the caller's array as it was.
	ASSERT_EQ(Untouched.Num(), 1);

	// Delivered straight to the client's connection, as the receive step does.
	TArray<uint8> First = MakeMessage(3, Channel->GetGuid(), {1});
	TArray<uint8> Second = MakeMessage(4, Channel->GetGuid(), {2});
	TArray<uint8> Bare = MakeMessage(5, Channel->GetGuid(), {}, 0);
	std::vector<uint32> Numbers;
	// The fixture's listener would take each message as it arrives and leave nothing for the
	// Receive() calls below.
	Client->GetController()->RecvDelegate.Clear();
	Client->GetController()->RecvDelegate.AddLambda([&Numbers](uint32 Number, FVeskChannel*) { Numbers.push_back(Number); });
	Client->MainConnetion->Analysis(First.GetData(), First.Num());
	Client->MainConnetion->Analysis(Second.GetData(), Second.Num());
	Client->MainConnetion->Analysis(Bare.GetData(), Bare.Num());
	EXPECT_EQ(Numbers, (std::vector<uint32>{3, 4, 5}));
	TArray<uint8> Out;
	ASSERT_TRUE(Channel->Receive(Out));
	EXPECT_EQ(Out, Second);
	EXPECT_FALSE(Channel->Receive(Out));

	// A message for another channel, or shorter than a head, reaches nobody.
	TArray<uint8> Elsewhere = MakeMessage(6, FGuid(9, 9, 9, 9), {3});
	Client->MainConnetion->Analysis(Elsewhere.GetData(), Elsewhere.Num());
	// 23 bytes is one less than a message head.
	Client->MainConnetion->Analysis(Elsewhere.GetData(), 23);
	EXPECT_EQ(Numbers.size(), 3u);
}

// Each of the three ticks lasts 3 s, long enough for a resend to be due every time, so the limit
// of three is used up and the failure is logged. One further tick is allowed before the list must
// be empty.
TEST_F(VeskPackageLayer, AGivenUpPackageIsDroppedAfterItsResends)
{
	Config().RepackagingFrequency = 3;
	Link();
	// The server vanishes: every datagram to it is lost.
	const int32 Port = ServerPort;
	Network->AddScript(FVeskMemoryNetwork::When([Port](const FVeskDatagramView& View) { return View.To.Port == Port; }, FVeskDatagramFault::Drop()));
	SendFromClient(Pattern(10, 1));
	FVeskChannel* Channel = Client->GetChannel();
	ASSERT_GE(Channel->SendPackages.Num(), 1);
	Pump(3, 3.0f);
	EXPECT_TRUE(Capture.Contains(TEXT("Unable to get client acceptance confirmation")));
	Pump(1, 0.01f);
	EXPECT_EQ(Channel->SendPackages.Num(), 0);
	Network->ClearScripts();
}

TEST_F(VeskPackageLayer, ReceiveStateIsBoundedPerPeerAndExpires)
{
	Link();
	TSharedPtr<FVeskConnetion> Peer = Server->Connetions[0];
	// Builds a head with PayloadBytes of data behind it. BodySize is given separately, so the
	// announced size and the real one can differ.
	auto Datagram = [](uint32 Protocol, const FGuid& Id, int32 Index, int32 BodySize, int32 PayloadBytes) {
		PackageHead Head;
		Head.Protocol = Protocol;
		Head.PackageID = Id;
		Head.PackageIndex = Index;
		Head.BodySize = BodySize;
		TArray<uint8> Out;
		Out.AddUninitialized(48);
		std::memcpy(Out.GetData(), &Head, 48);
		const std::vector<uint8> Body = Pattern(PayloadBytes, 1);
		Out.Append(Body.data(), (int32)Body.size());
		return Out;
	};
	FGuid OutId;
	TArray<uint8> Out;
	const FGuid Id = FGuid::NewGuid();
	TArray<uint8> D = Datagram(VP_HandshaketoSend, Id, 0, 30, 0);
	// False means that no message is complete yet. The announcement still had its effect, as the
	// open entry shows.
	EXPECT_FALSE(Server->ReadPackage(D.Num(), D.GetData(), Peer, OutId, Out));
	ASSERT_TRUE(Peer->RecvPackages.Contains(Id));
	// A fragment out of turn is answered, not gathered.
	D = Datagram(VP_Recv, Id, 1, 30, 10);
	EXPECT_FALSE(Server->ReadPackage(D.Num(), D.GetData(), Peer, OutId, Out));
	EXPECT_EQ(Peer->RecvPackages.Find(Id)->Data.Num(), 0);
	// Gathering stops at the announced size.
	D = Datagram(VP_Recv, Id, 0, 30, 50);
	ASSERT_TRUE(Server->ReadPackage(D.Num(), D.GetData(), Peer, OutId, Out));
	// 50 bytes came for a message announced as 30; the other 20 are cut off and the message counts
	// as complete.
	EXPECT_EQ(Out.Num(), 30);
	EXPECT_EQ(OutId, Id);
	// The same fragment again: answered with a completion, not delivered twice.
	EXPECT_FALSE(Server->ReadPackage(D.Num(), D.GetData(), Peer, OutId, Out));
	// The id is remembered after delivery, which is how a late copy is told from a new message.
	EXPECT_TRUE(Peer->FinishedPackages.Contains(Id));

	// Announced sizes out of bounds open nothing.
	for (const int32 Size : {0, 23, FVeskUDPManage::MaxRecvBodySize + 1})
	{
		const FGuid Other = FGuid::NewGuid();
		D = Datagram(VP_HandshaketoSend, Other, 0, Size, 0);
		Server->ReadPackage(D.Num(), D.GetData(), Peer, OutId, Out);
		EXPECT_FALSE(Peer->RecvPackages.Contains(Other)) << Size;
	}
	// A datagram shorter than its head yields nothing.
	EXPECT_FALSE(Server->ReadPackage(47, D.GetData(), Peer, OutId, Out));

	// A copy of a forced datagram is not taken twice.
	PackageHead Forced;
	Forced.bForce = 1;
	Forced.PackageID = FGuid::NewGuid();
	TArray<uint8> F;
	F.AddUninitialized(48);
	std::memcpy(F.GetData(), &Forced, 48);
	// A forced head needs no announcement. The message behind it has no parameters, so the 24
	// bytes expected below are its head alone.
	F.Append(MakeMessage(VP_HeartBeat, Peer->GetMainChannel()->GetGuid(), {}, 0));
	EXPECT_TRUE(Server->ReadPackage(F.Num(), F.GetData(), Peer, OutId, Out));
	EXPECT_EQ(Out.Num(), 24);
	EXPECT_FALSE(Server->ReadPackage(F.Num(), F.GetData(), Peer, OutId, Out));

	// Open entries and finished ids expire after OutTimeLink without activity.
	D = Datagram(VP_HandshaketoSend, FGuid::NewGuid(), 0, 100, 0);
	Server->ReadPackage(D.Num(), D.GetData(), Peer, OutId, Out);
	// Just the new announcement is open; the message finished above no longer has an entry here.
	EXPECT_EQ(Peer->RecvPackages.Num(), 1);
	// The time is passed in, so expiry can be tried one second after the limit without moving the
	// clock or ticking either end.
	Peer->ExpireRecvState(FPlatformTime::Seconds() + Config().OutTimeLink + 1.0);
	EXPECT_EQ(Peer->RecvPackages.Num(), 0);
	EXPECT_EQ(Peer->FinishedPackages.Num(), 0);

	// A channel's close clears what it held.
	FVeskChannel* Channel = Client->GetChannel();
	SendFromClient(Pattern(100, 3));
	TArray<uint8> Waiting = MakeMessage(3, Channel->GetGuid(), {1});
	Client->MainConnetion->Analysis(Waiting.GetData(), Waiting.Num());
	EXPECT_GE(Channel->SendPackages.Num(), 1);
	Channel->Close();
	EXPECT_EQ(Channel->SendPackages.Num(), 0);
	EXPECT_FALSE(Channel->Receive(Out));
	EXPECT_FALSE(Channel->GetGuid().IsValid());
}

// The receiver has to drive the exchange itself here. The announcement is made by hand, so no
// sender has it in its list to send again.
TEST_F(VeskPackageLayer, AQuietAnnouncedMessageIsAskedForAgain)
{
	Link();
	// An announcement whose sender never resends it, as a peer does that only resends fragments.
	TSharedPtr<FVeskConnetion> Peer = Server->Connetions[0];
	PackageHead Head;
	Head.Protocol = VP_HandshaketoSend;
	Head.PackageID = FGuid::NewGuid();
	Head.ChannelID = Peer->GetMainChannel()->GetGuid();
	Head.BodySize = 100;
	TArray<uint8> Datagram;
	Datagram.AddUninitialized(48);
	std::memcpy(Datagram.GetData(), &Head, 48);
	std::vector<FWireKind> Asked;
	const int32 Port = ServerPort;
	Network->SetObserver([&Asked, Port, &Head](const FVeskDatagramView& View, const FVeskDatagramFault&) {
		const FWireKind Kind = Classify(View.Data, View.Size, true, 0);
		// Bytes 8 to 23 hold the package id, so this picks out the server's answers about this one
		// message and ignores heartbeats and the like.
		if (View.From.Port == Port && std::memcmp(View.Data + 8, &Head.PackageID, 16) == 0)
		{
			Asked.push_back(Kind);
		}
	});
	FGuid Id;
	TArray<uint8> Out;
	Server->ReadPackage(Datagram.Num(), Datagram.GetData(), Peer, Id, Out);
	ASSERT_EQ(Asked.size(), 1u);
	// Our answer is lost on the way; after RepackagingTime it is given again.
	Pump(1, 1.0f);
	// The answer is not repeated after 1 s, but it is once 3 s have passed, so the wait is bounded
	// on both sides.
	EXPECT_EQ(Asked.size(), 1u);
	Pump(2, 1.0f);
	ASSERT_EQ(Asked.size(), 2u);
	EXPECT_EQ(Asked[1].Protocol, VP_ReadytoAccept);
	EXPECT_EQ(Asked[1].Index, 0);
	Network->SetObserver(nullptr);
}

TEST_F(VeskPackageLayer, BothSidesTimeTheirResendsByTheSameClock)
{
	Link();
	UNetTestController::bEcho() = false;
	// The first fragment is lost once. Ticks that report no frame time while the
	// clock moves on still resend it: the sender reads the clock the receiver reads.
	auto Armed = std::make_shared<bool>(true);
	Network->AddScript(FVeskMemoryNetwork::When(
		[Armed](const FVeskDatagramView& View) {
			const bool bHit = *Armed && Classify(View.Data, View.Size, true, 0).Protocol == VP_Recv;
			*Armed = *Armed && !bHit;
			return bHit;
		},
		FVeskDatagramFault::Drop(), 1));
	const std::vector<uint8> Body = Pattern(500, 4);
	SendFromClient(Body);
	for (int32 i = 0; i < 100 && UNetTestController::Received().empty(); ++i)
	{
		// The clock moves 0.1 s a round while both ticks are told 0, for at most 10 s. A sender
		// that added up frame times would stay at zero and never send again.
		Clock.Advance(0.1);
		Client->Tick(0.0f);
		Server->Tick(0.0f);
	}
	EXPECT_FALSE(*Armed);
	ASSERT_EQ(UNetTestController::Received().size(), 1u);
	EXPECT_EQ(Params(UNetTestController::Received()[0]), Body);
	Network->ClearScripts();
}
