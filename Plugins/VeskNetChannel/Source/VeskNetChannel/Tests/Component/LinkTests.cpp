/*
 * Runs a listening and a connecting manage in one process and checks the life of a link: Hellos
 * and time-out, heartbeats, closing, reuse of slots, floods from other sockets, failed Init and
 * the objects bound to channels. Time is a fake clock that moves when a test pumps, so minutes
 * pass at once and limits can be checked to the tick. Settings go into Config() before the manage
 * that should use them is initialised. Results are then read from the captured log, the notes of
 * the error delegate, the recorded messages and the slots themselves.
 */
#include "NetTestSupport.h"

#include "Manage/VeskPeerLog.h"
#include "UObject/VeskPlayer.h"
#include "VeskNetChannelBPLibrary.h"

class VeskLink : public FNetFixture
{
protected:
	// Returns with both ends joined. A failed assertion in here ends Link() and not the test that
	// called it.
	void Link()
	{
		StartServer();
		StartClient(ServerPort);
		ASSERT_TRUE(PumpUntil([&] { return Joined(); }));
	}
	// A line counts once however often the text occurs in it. The capture belongs to the fixture,
	// so the count covers the test from its start, linking included.
	int32 CountLines(const TCHAR* Text)
	{
		int32 Count = 0;
		for (const FVeskLogLine& Line : Capture.Lines())
		{
			Count += Line.Message.Contains(Text) ? 1 : 0;
		}
		return Count;
	}
};

// Nothing listens on port 40000, so the client stays unlinked. 360 s hold 360 / 30 = 12 intervals,
// which with the Hello at 0 s makes 13 sent, and the time-out has to fall on the 360th tick, not
// the 359th.
TEST_F(VeskLink, NoServerMeansHelloEveryIntervalThenTimeOutAndClose)
{
	Config().HeartBeatTimeTnterval = 30.0f;
	Config().OutTimeLink = 360.0f;
	StartClient(40000);
	int32 Hellos = 0;
	Network->SetObserver([&Hellos](const FVeskDatagramView& View, const FVeskDatagramFault&) {
		Hellos += Classify(View.Data, View.Size, true, 0).Protocol == VP_HandshaketoSend ? 1 : 0;
	});
	// Announcements are resent every 3 s as well; count the Hello lines instead.
	Pump(359, 1.0f);
	EXPECT_TRUE(ClientNotes.empty());
	Pump(1, 1.0f);
	ASSERT_EQ(ClientNotes.size(), 1u);
	EXPECT_EQ(ClientNotes[0].Type, TIME_OUT);
	EXPECT_EQ(ClientNotes[0].Text, "Link timeout.");
	EXPECT_EQ(Client->GetSocket(), nullptr);
	// Hello at 0 s and at every 30 s up to 360 s, where the time-out follows it.
	EXPECT_EQ(CountLines(TEXT("Client trying to link [Hello]")), 12);
	EXPECT_EQ(CountLines(TEXT("The client sends [Hello]")), 13);
	// The observer holds a reference to the local Hellos, so it is removed before the test body
	// ends and the counter goes away.
	Network->SetObserver(nullptr);
	// Closed: ticks do nothing more.
	Pump(100, 1.0f);
	EXPECT_EQ(ClientNotes.size(), 1u);
}

// The first 300 s are three times OutTimeLink, so the link lasts only if heartbeats keep renewing
// it. Ten intervals of 30 s fit in that time; asking for nine leaves room for where the first one
// falls.
TEST_F(VeskLink, HeartbeatsKeepAJoinedClientAndSilenceClosesIt)
{
	Config().HeartBeatTimeTnterval = 30.0f;
	Config().OutTimeLink = 100.0f;
	Config().bPrintHeartBeat = true;
	Link();
	Pump(300, 1.0f);
	EXPECT_TRUE(Joined());
	EXPECT_GE(CountLines(TEXT("[HeartBeat] Recv heartbeat.")), 9);

	// The client stops its heartbeats: the server closes it and tells it so.
	Client->MainConnetion->bHeartBeat = 0;
	// 110 s is longer than the 100 s of OutTimeLink, so the silence is long enough even if a
	// heartbeat arrived on the very last tick before it.
	Pump(110, 1.0f);
	EXPECT_EQ(Server->NumJoined(), 0);
	EXPECT_NE(std::find(ClientNumbers.begin(), ClientNumbers.end(), VP_Close), ClientNumbers.end());
	// Closes() counts UNetTestController objects, the class StartServer() gives the server, so
	// this is the one peer slot being closed.
	EXPECT_EQ(UNetTestController::Closes(), 1);
	EXPECT_FALSE(Server->Connetions[0]->bLock);
}

// The time-out seen from the client's side. Linking leaves one note behind, so the time-out is the
// second: after 125 s of silence it must not be there yet, and 10 s later it must.
TEST_F(VeskLink, AJoinedClientNoticesASilentServer)
{
	Config().OutTimeLink = 100.0f;
	Link();
	// Copied into a local so that the script holds the port by value and needs nothing from the
	// fixture.
	const int32 Port = ServerPort;
	// The server process is gone: nothing comes from it any more.
	Network->AddScript(FVeskMemoryNetwork::When([Port](const FVeskDatagramView& View) { return View.From.Port == Port; }, FVeskDatagramFault::Drop()));
	// OutTimeLink and one heartbeat interval of silence.
	Pump(125, 1.0f);
	EXPECT_TRUE(ClientNotes.size() == 1u);
	Pump(10, 1.0f);
	ASSERT_EQ(ClientNotes.size(), 2u);
	EXPECT_EQ(ClientNotes[1].Type, TIME_OUT);
	EXPECT_EQ(Client->GetSocket(), nullptr);
	Network->ClearScripts();
}

// With MaxConnections at 1 the second client can join only if the first one's slot is truly given
// back, which makes the join at the end the proof of the release.
TEST_F(VeskLink, AClosingClientIsAnsweredAndItsSlotServesTheNextAddress)
{
	Config().MaxConnections = 1;
	Link();
	FVeskUDPManage* First = Client;
	ClientNotes.clear();

	// A second address finds every slot taken.
	Client = nullptr;
	// StartClient() stores the new manage in Client, so First keeps hold of the joined one while
	// the two are swapped.
	StartClient(ServerPort);
	FVeskUDPManage* Second = Client;
	// Pump() ticks just the manage in Client. First goes back there to stay linked, and Second
	// needs the tick of its own below.
	Client = First;
	Pump(20);
	Second->Tick(0.01f);
	EXPECT_TRUE(Capture.Contains(TEXT("The number of connections is full.")));

	// The first closes: the server closes the slot and frees it.
	std::vector<uint32> Seen;
	Network->SetObserver([&Seen](const FVeskDatagramView& View, const FVeskDatagramFault&) {
		const FWireKind Kind = Classify(View.Data, View.Size, true, 0);
		// A forced datagram carries a whole message, so its number can be read directly; package
		// traffic of other kinds is left out.
		if (Kind.bForce)
		{
			Seen.push_back(Kind.Message);
		}
	});
	First->Close();
	Pump(5);
	// Two closes cross the wire, the client's own and the server's answer to it. A third would
	// mean that an answer was answered again.
	EXPECT_EQ(Seen, (std::vector<uint32>{VP_Close, VP_Close}));
	EXPECT_FALSE(Server->Connetions[0]->bLock);
	Network->SetObserver(nullptr);

	// The second's next Hello gets the slot.
	DestroyManage(First);
	// TearDown() destroys what Client points to. First is already gone, so the pointer has to move
	// on to Second.
	Client = Second;
	// Up to 4000 ticks of 0.05 s, which is 200 s of fake time, because Second sends its next Hello
	// only when its interval has run out.
	for (int32 i = 0; i < 4000 && !Joined(); ++i)
	{
		Clock.Advance(0.05f);
		Server->Tick(0.05f);
		Client->Tick(0.05f);
	}
	EXPECT_TRUE(Joined());
	// The freed slot served it; no second one was made.
	EXPECT_EQ(Server->Connetions.Num(), 1);
}

// Slots and channels are made on demand: MaxConnections and MaxChannels are limits, not sizes
// reserved at the start.
TEST_F(VeskLink, ASlotIsMadeWhenAnAddressIsAdmittedAndHoldsOnlyTheChannelsInUse)
{
	StartServer();
	// A listener for 2000 addresses holds no slot before the first arrives.
	EXPECT_EQ(Config().MaxConnections, 2000);
	EXPECT_TRUE(Server->Connetions.IsEmpty());
	StartClient(ServerPort);
	ASSERT_TRUE(PumpUntil([&] { return Joined(); }));
	ASSERT_EQ(Server->Connetions.Num(), 1);
	TSharedPtr<FVeskConnetion> Slot = Server->Connetions[0];
	EXPECT_EQ(Slot->NumChannels(), 1);
	EXPECT_EQ(Client->MainConnetion->NumChannels(), 1);
	// The slot holds its peer's address, and once the handshake's answers are
	// in, no message open either way.
	EXPECT_EQ(Slot->GetAddrKey(), FVeskAddrKey(0x7F000001u, (uint32)Client->GetBoundPort()));
	ASSERT_TRUE(PumpUntil([&] { return Slot->GetMainChannel()->SendPackages.IsEmpty() && Client->GetChannel()->SendPackages.IsEmpty(); }));
	EXPECT_TRUE(Slot->RecvPackages.IsEmpty());
	EXPECT_TRUE(Client->MainConnetion->RecvPackages.IsEmpty());
	// The other channels are made when first asked for, within MaxChannels.
	FVeskChannel* Last = Slot->GetChannelAt(Config().MaxChannels - 1);
	ASSERT_NE(Last, nullptr);
	// Asking for the last index also made the channels below it: the count goes from 1 straight to
	// MaxChannels. One index further gives null, and index 0 stays the main channel.
	EXPECT_EQ(Slot->NumChannels(), Config().MaxChannels);
	EXPECT_EQ(Last->GetConnetion(), Slot);
	EXPECT_EQ(Slot->GetChannelAt(Config().MaxChannels), nullptr);
	EXPECT_EQ(Slot->GetChannelAt(0), Slot->GetMainChannel());
}

// The 400 sources share one address and differ in port, so a log limit kept per port would let the
// flood through. The joined client comes from the same address and must not suffer for it.
TEST_F(VeskLink, AFloodOfHostileDatagramsWritesAFewLinesThenACount)
{
	Config().MaxConnections = 4;
	Link();
	ListenOnClient();
	ISocketSubsystem* Sockets = ISocketSubsystem::Get();
	TSharedRef<FInternetAddr> To = Sockets->CreateInternetAddr();
	To->SetLoopbackAddress();
	To->SetPort(ServerPort);
	// Refused Hellos from many ports of one address, then more than the slots hold.
	const TArray<uint8> BadHello = MakeMessage(VP_Hello, FGuid(1, 2, 3, 4), {2, 0, 0, 0, 'x', 0, 0, 0});
	std::vector<uint8> Forced(48, 0);
	// The head is filled in by offset: the force flag at byte 45, the body size at byte 40 and the
	// package id at byte 8. The message follows after the 48 bytes of the head.
	Forced[45] = 1;
	Forced.insert(Forced.end(), BadHello.GetData(), BadHello.GetData() + BadHello.Num());
	const int32 BodySize = BadHello.Num();
	std::memcpy(Forced.data() + 40, &BodySize, 4);
	std::vector<FSocket*> Sources;
	for (int32 i = 0; i < 400; ++i)
	{
		FSocket* S = Sockets->CreateSocket(NAME_DGram, TEXT("hostile"), true);
		Sources.push_back(S);
		// Each datagram needs a new package id, because a forced datagram whose id was seen before
		// is taken for a copy and dropped.
		const FGuid Id = FGuid::NewGuid();
		std::memcpy(Forced.data() + 8, &Id, 16);
		int32 Sent = 0;
		S->SendTo(Forced.data(), (int32)Forced.size(), Sent, *To);
		// The server is ticked at i = 0, 20 and so on up to 380, 20 times in all. At 0.01 s a tick
		// the flood takes about 0.2 s of fake time.
		if (i % 20 == 0)
		{
			Pump(1);
		}
	}
	Pump(2);
	const int32 Limit = FVeskPeerLog::LinesPerWindow;
	// At least one line has to be there, or the upper limits below would also hold for a log that
	// wrote nothing.
	EXPECT_GE(CountLines(TEXT("[Hello] There are clients trying to join.")), 1);
	EXPECT_LE(CountLines(TEXT("[Hello] There are clients trying to join.")), Limit);
	EXPECT_LE(CountLines(TEXT("[Challenge] The server version is")), Limit);
	EXPECT_LE(CountLines(TEXT("[Close] Connetion Close.Socket")), Limit + 1);
	EXPECT_LE(Capture.Num(), 60) << "the log grew with the flood";
	// When the window ends, one line tells how many were held back.
	Pump(2, (float)(FVeskPeerLog::Window / 2.0 + 0.1));
	// The two ticks above each last half a window plus 0.1 s, so together they end 0.2 s after a
	// full window and the summary is due.
	EXPECT_TRUE(Capture.Contains(TEXT("[Hello] 395 more lines like it from 127.0.0.1 in 10 s were not written.")));
	EXPECT_TRUE(Capture.Contains(TEXT("[Refused] 395 more lines like it from 127.0.0.1 in 10 s were not written.")));
	// The joined client was served all along.
	const TArray<uint8> Ping = MakeMessage(77, Client->GetChannel()->GetGuid(), {1, 2, 3});
	TArray<uint8> Copy = Ping;
	// 77 is below 1024 and the message has parameters, so the test controller sends it back. The
	// echo shows that both directions still work.
	Client->GetChannel()->Send(Copy);
	EXPECT_TRUE(PumpUntil([&] { return !ClientReceived.empty(); }));
	for (FSocket* S : Sources)
	{
		Sockets->DestroySocket(S);
	}
}

// Here the package layer is the target: datagrams that cannot be parsed, and announcements that
// are never followed by a fragment and would pile up as open packages.
TEST_F(VeskLink, HostileDatagramsDoNotStopServingAJoinedPeer)
{
	Config().MaxConnections = 50;
	Link();
	UNetTestController::bEcho() = true;
	ISocketSubsystem* Sockets = ISocketSubsystem::Get();
	TSharedRef<FInternetAddr> To = Sockets->CreateInternetAddr();
	To->SetLoopbackAddress();
	To->SetPort(ServerPort);

	auto SendRaw = [&](FSocket* From, const std::vector<uint8>& Bytes) {
		int32 Sent = 0;
		From->SendTo(Bytes.data(), (int32)Bytes.size(), Sent, *To);
	};
	// Builds a bare announcement, a head with no payload. The first 48 bytes of PackageHead are
	// laid out in memory just as they go on the wire.
	auto Announce = [](const FGuid& Id, int32 BodySize) {
		PackageHead Head;
		Head.Protocol = VP_HandshaketoSend;
		Head.PackageID = Id;
		Head.BodySize = BodySize;
		std::vector<uint8> Bytes(48);
		std::memcpy(Bytes.data(), &Head, 48);
		return Bytes;
	};

	// Many sources: short, garbage, huge counts, and well-formed announcements of handshakes.
	std::vector<FSocket*> Sources;
	for (int32 i = 0; i < 300; ++i)
	{
		FSocket* S = Sockets->CreateSocket(NAME_DGram, TEXT("hostile"), true);
		Sources.push_back(S);
		SendRaw(S, {1, 2, 3});
		// Sizes run from 47 to 246 bytes, so the shortest is one byte less than a head and the
		// others have a head of noise.
		SendRaw(S, Pattern(47 + i % 200, i));
		// The largest positive int32 as body size: it must be refused on the announcement, before
		// memory is set aside for it.
		SendRaw(S, Announce(FGuid::NewGuid(), 0x7FFFFFFF));
		SendRaw(S, Announce(FGuid::NewGuid(), 40));
		if (i % 10 == 0)
		{
			Pump(1);
		}
	}
	// A flood of announcements from one address is capped.
	for (int32 i = 0; i < 3000; ++i)
	{
		SendRaw(Sources[0], Announce(FGuid::NewGuid(), 1000));
	}
	Pump(5);
	// The limit counts per connection, so it is checked for the joined peer and then for every
	// slot the flood opened.
	EXPECT_LE(Server->Connetions[0]->RecvPackages.Num(), FVeskUDPManage::MaxOpenPackages);
	for (const TSharedPtr<FVeskConnetion>& Slot : Server->Connetions)
	{
		EXPECT_LE(Slot->RecvPackages.Num(), FVeskUDPManage::MaxOpenPackages);
	}

	// The joined peer is still served.
	const std::vector<uint8> Body = Pattern(4000, 5);
	Client->GetChannel()->Send(MakeMessage(8, Client->GetChannel()->GetGuid(), Body));
	ASSERT_TRUE(PumpUntil([&] { return !ClientReceived.empty(); }, 3000));
	// The first 24 bytes are the message head; the parameters after it must come back unchanged.
	EXPECT_EQ(std::vector<uint8>(ClientReceived.back().begin() + 24, ClientReceived.back().end()), Body);

	// Slots taken by sources that never join are given back.
	Pump(70, 1.0f);
	// After 70 s just the joined client may still hold a slot, since its heartbeats went on while
	// the other sources stayed silent.
	int32 Locked = 0;
	for (const TSharedPtr<FVeskConnetion>& Slot : Server->Connetions)
	{
		Locked += Slot->bLock ? 1 : 0;
	}
	EXPECT_EQ(Locked, 1);
	for (FSocket* S : Sources)
	{
		Sockets->DestroySocket(S);
	}
}

// Without the sliding window each message is one bare datagram, so 200 of them wait at the
// server's socket. A tick that read a fixed small number would leave some behind.
TEST_F(VeskLink, ABurstBetweenTwoTicksIsTakenInOneTick)
{
	Config().bSlidingWindow = false;
	Link();
	UNetTestController::bEcho() = false;
	for (int32 i = 0; i < 200; ++i)
	{
		Client->GetChannel()->Send(MakeMessage(10, Client->GetChannel()->GetGuid(), Pattern(100, i)));
	}
	// The server is ticked directly and not through Pump(), so the count is the work of exactly
	// one tick.
	Server->Tick(0.01f);
	EXPECT_EQ(UNetTestController::Received().size(), 200u);
}

// Each way Init can fail must return false, give its own text first and leave a manage that can
// still be ticked and deleted.
TEST_F(VeskLink, InitFailuresAreNotifiedAndUnusableManagesDoNothing)
{
	EXPECT_EQ(CreateManage(EVeskNetLinkState::LINKSTATE_LISTEN, (EVeskSocketType)2), nullptr);
	FVeskNetManage* Tcp = CreateManage(EVeskNetLinkState::LINKSTATE_CONNET, EVeskSocketType::VESKSOCKETTYPE_TCP);
	EXPECT_NE(dynamic_cast<FVeskUDPManage*>(Tcp), nullptr);
	DestroyManage(Tcp);
	DestroyManage(nullptr);

	struct FCase
	{
		const char* Name;
		std::function<bool(FVeskNetManage*)> Init;
		EVeskNetLinkState Kind;
		std::string Text;
	};
	StartServer();
	// The port the running server holds, so a second listener cannot bind it.
	const int32 Taken = ServerPort;
	const FCase Cases[] = {
		{"port in use", [Taken](FVeskNetManage* M) { return M->Init((uint32)Taken); }, EVeskNetLinkState::LINKSTATE_LISTEN, "Server failed to bind port."},
		{"URL not an address", [this](FVeskNetManage* M) { Config().URL = TEXT("not.an.address"); return M->Init((uint32)5000); }, EVeskNetLinkState::LINKSTATE_CONNET, "The configured URL [not.an.address] is not a valid IPv4 address."},
		{"no subsystem", [](FVeskNetManage* M) { FVeskSocketBackend::UseNoSubsystem(); return M->Init((uint32)5000); }, EVeskNetLinkState::LINKSTATE_CONNET, "Failed to create socketSubsystem."},
	};
	for (const FCase& Case : Cases)
	{
		FVeskNetManage* Manage = CreateManage(Case.Kind, EVeskSocketType::VESKSOCKETTYPE_UDP);
		std::vector<FNote> Notes;
		Manage->NetErrorDelegate.BindLambda([&Notes](EVeskNetErrorType Type, const FString& Text) { Notes.push_back({Type, Narrow(Text)}); });
		EXPECT_FALSE(Case.Init(Manage)) << Case.Name;
		// Puts the in-memory network back after the case that removed it, before the next manage
		// is made.
		FVeskSocketBackend::UseMemoryNetwork(Network.Get());
		ASSERT_FALSE(Notes.empty()) << Case.Name;
		EXPECT_EQ(Notes[0].Type, INIT_FAIL) << Case.Name;
		// The last case runs with the bad URL of the case before it still set, so its text also
		// shows that a missing subsystem is reported ahead of a bad address.
		EXPECT_EQ(Notes[0].Text, Case.Text) << Case.Name;
		EXPECT_FALSE(Manage->IsInit());
		Manage->Tick(1.0f);
		delete Manage;
	}
	Config().URL = TEXT("127.0.0.1");
}

// The datagram has a well-formed forced head and the client's real channel id, so the sender's
// address is what has to turn it away.
TEST_F(VeskLink, AConnectingManageIgnoresOtherAddresses)
{
	Link();
	FSocket* Stranger = ISocketSubsystem::Get()->CreateSocket(NAME_DGram, TEXT("stranger"), true);
	TSharedRef<FInternetAddr> To = ISocketSubsystem::Get()->CreateInternetAddr();
	To->SetLoopbackAddress();
	To->SetPort(Client->GetBoundPort());
	PackageHead Head;
	Head.bForce = 1;
	TArray<uint8> Forced;
	Forced.AddUninitialized(48);
	std::memcpy(Forced.GetData(), &Head, 48);
	Forced.Append(MakeMessage(3, Client->GetChannel()->GetGuid(), {1, 2}));
	int32 Sent = 0;
	Stranger->SendTo(Forced.GetData(), Forced.Num(), Sent, *To);
	Pump(2);
	EXPECT_TRUE(ClientNumbers.empty());
	ISocketSubsystem::Get()->DestroySocket(Stranger);
}

// The receive thread runs in real time while the clock is fake, so the wait is made of many tiny
// ticks, up to 200000 of 0.001 s. The thread gets time to work while the link ages by 200 s at
// most.
TEST_F(VeskLink, TheReceiveThreadOnlyQueuesAndTickDelivers)
{
	Config().bAsynchronous = true;
	Link();
	UNetTestController::bEcho() = true;
	const std::vector<uint8> Body = Pattern(2500, 4);
	Client->GetChannel()->Send(MakeMessage(11, Client->GetChannel()->GetGuid(), Body));
	// Delivery happens inside Tick, on this thread.
	ASSERT_TRUE(PumpUntil([&] { return !ClientReceived.empty(); }, 200000, 0.001f));
	EXPECT_EQ(std::vector<uint8>(ClientReceived[0].begin() + 24, ClientReceived[0].end()), Body);
	// Closing stops and joins the thread.
	Client->Close();
	Server->Close();
	EXPECT_EQ(Client->GetSocket(), nullptr);
}

// Follows a controller from the link that made it to its end: what it knows of its peer, the order
// of its listeners, being replaced by another object and being collected.
TEST_F(VeskLink, NetworkObjectsFollowTheirChannel)
{
	Link();
	UVeskController* Controller = Client->GetController();
	ASSERT_NE(Controller, nullptr);
	EXPECT_EQ(Controller->LinkState, EVeskNetLinkState::LINKSTATE_CONNET);
	// The client's own connection is its manage's main connection.
	EXPECT_TRUE(Controller->IsMainConnetion());
	FVeskAddrInfo Peer;
	ASSERT_TRUE(Controller->GetPeerAddress(Peer));
	EXPECT_EQ(Peer.IP, 0x7F000001u);
	EXPECT_EQ((int32)Peer.Port, ServerPort);
	EXPECT_EQ(Peer.ChannelID, Client->GetChannel()->GetGuid());
	EXPECT_TRUE(Cast<UVeskController>(Server->GetChannel()->GetNetworkObject())->IsMainConnetion());

	// The listener added last hears first.
	std::vector<int32> Order;
	// Removes the fixture's own listener, so that the two added below are the only ones to write
	// to Order.
	Controller->RecvDelegate.Clear();
	Controller->RecvDelegate.AddLambda([&Order](uint32, FVeskChannel*) { Order.push_back(1); });
	Controller->RecvDelegate.AddLambda([&Order](uint32, FVeskChannel*) { Order.push_back(2); });
	Controller->RecvProtocol(5);
	EXPECT_EQ(Order, (std::vector<int32>{2, 1}));
	Controller->Close();
	Controller->RecvProtocol(5);
	// Still two entries: after Close() the listeners are no longer told of a protocol.
	EXPECT_EQ(Order.size(), 2u);

	// A class that is no controller gives no controller.
	TWeakObjectPtr<UVeskController> Weak = Controller;
	// Replaces the channel's object. Weak does not keep the old controller alive, so it turns
	// invalid at the next collection if nothing else refers to it.
	Client->GetChannel()->CreateNetworkObject(UVeskPlayer::StaticClass(), UVeskController::StaticClass());
	EXPECT_EQ(Client->GetController(), nullptr);
	CollectGarbage();
	EXPECT_FALSE(Weak.IsValid());
	EXPECT_EQ(UVeskNetChannelBPLibrary::VeskNetChannelSampleFunction(3.0f), -1.0f);

	// Closing the link drops the object.
	TWeakObjectPtr<UVeskNetworkObject> Player = Client->GetChannel()->GetNetworkObject();
	// Closing alone does not free the object. It ends the channel's hold on it, and the collection
	// that follows removes it.
	Client->Close();
	CollectGarbage();
	EXPECT_FALSE(Player.IsValid());
}
