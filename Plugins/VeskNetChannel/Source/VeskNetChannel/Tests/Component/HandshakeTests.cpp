/*
 * Runs a listening and a connecting manage over an in-memory network and checks the handshake by
 * the messages on the wire, the notifications each side raises and the state of the server's slot.
 * Some tests join two real manages; others replace the client with a raw peer that sends
 * hand-built bytes, so malformed, repeated and out-of-order messages can be tried. Both ends read
 * one process-wide configuration, so the order of setting a value and starting an end matters.
 * Pumping moves the ticks and the clock forward, and answers are checked after it.
 */
#include "NetTestSupport.h"

namespace
{
	struct FSeen
	{
		bool bFromClient;
		FWireKind Kind;
		std::vector<uint8> Bytes;
	};

	// Every datagram on the network, classified.
	void Observe(FVeskMemoryNetwork& Network, std::vector<FSeen>& Seen, int32& ServerPort)
	{
		// Both captures are references: the observer is installed before StartServer, so the port
		// has to be read when a datagram passes, and Seen must outlive the observer.
		Network.SetObserver([&Seen, &ServerPort](const FVeskDatagramView& View, const FVeskDatagramFault&) {
			const FVeskConfigInfo& Info = FVeskNetGlobalInfo::Get()->GetInfo();
			FSeen Item;
			Item.bFromClient = View.To.Port == ServerPort;
			Item.Kind = Classify(View.Data, View.Size, Info.bSlidingWindow, FVeskNetGlobalInfo::Get()->GetCombinedKey());
			Item.Bytes.assign(View.Data, View.Data + View.Size);
			Seen.push_back(Item);
		});
	}

	std::vector<uint32> MessagesOf(const std::vector<FSeen>& Seen)
	{
		std::vector<uint32> Out;
		for (const FSeen& Item : Seen)
		{
			// Datagrams classified with 0xFFFFFFFF carry no message number and are left out, so
			// one expected list serves with the package layer on and off.
			if (Item.Kind.Message != 0xFFFFFFFF)
			{
				Out.push_back(Item.Kind.Message);
			}
		}
		return Out;
	}
}

class VeskHandshake : public FNetFixture
{
};

TEST_F(VeskHandshake, TranscriptWithAndWithoutThePackageLayer)
{
	for (const bool bSliding : {true, false})
	{
		for (const char* Key : {"", "k3y"})
		{
			SCOPED_TRACE(std::string(bSliding ? "package layer, key '" : "bare, key '") + Key + "'");
			// The framework has already run SetUp once for the test, so each combination tears
			// that down and starts from a fresh network and fresh manages.
			TearDown();
			SetUp();
			Config().bSlidingWindow = bSliding;
			Config().SecretKey = FString(Key);
			// Assigning SecretKey alone leaves the old key bytes in place; they have to be rebuilt
			// before either end sends anything.
			FVeskNetGlobalInfo::Get()->BuildKeyBytes();
			ServerNotes.clear();
			ClientNotes.clear();
			std::vector<FSeen> Seen;
			Observe(*Network, Seen, ServerPort);
			StartServer();
			StartClient(ServerPort);
			ASSERT_TRUE(PumpUntil([&] { return Joined(); }));
			// A few more ticks after the join give a repeated message or a second notification the
			// chance to appear, which the exact comparisons below would then catch.
			Pump(5);
			EXPECT_EQ(MessagesOf(Seen), (std::vector<uint32>{VP_Hello, VP_Challenge, VP_Login, VP_Welcom, VP_Join}));
			ASSERT_EQ(ClientNotes.size(), 1u);
			EXPECT_EQ(ClientNotes[0].Type, HAND_SHAKE_SUCCESS);
			ASSERT_EQ(ServerNotes.size(), 1u);
			EXPECT_EQ(ServerNotes[0].Type, HAND_SHAKE_SUCCESS);
			EXPECT_EQ(UNetTestController::Inits(), 1);

			// The Hello: head on the client's main channel, ParamNum 1, the version text.
			const FGuid ClientGuid = Client->GetChannel()->GetGuid();
			// The parameter is a count of 6 in four bytes, then five characters and a terminator
			// at two bytes each: 4 + 12 = 16 bytes, or 40 with the 24-byte head.
			const TArray<uint8> Expected = MakeMessage(VP_Hello, ClientGuid, {6, 0, 0, 0, '1', 0, '.', 0, '0', 0, '.', 0, '1', 0, 0, 0});
			const uint8 Xor = FVeskNetGlobalInfo::Get()->GetCombinedKey();
			bool bFound = false;
			for (const FSeen& Item : Seen)
			{
				if (Item.Kind.Message == VP_Hello)
				{
					// With the package layer on, a 48-byte PackageHead stands before the message,
					// so the whole Hello datagram is 88 bytes instead of 40. The size is asserted
					// first because the loop indexes by the expected length.
					const size_t Offset = bSliding ? 48 : 0;
					ASSERT_EQ(Item.Bytes.size(), Offset + Expected.Num());
					for (int32 i = 0; i < Expected.Num(); ++i)
					{
						// XOR undoes itself, so applying the combined key once more gives back the
						// plain byte.
						ASSERT_EQ((uint8)(Item.Bytes[Offset + i] ^ Xor), Expected[i]) << i;
					}
					bFound = true;
					break;
				}
			}
			// Without this check a transcript holding no Hello would skip the byte comparison and
			// still pass.
			EXPECT_TRUE(bFound);
			// After login the server's slot channel carries the client's GUID.
			EXPECT_EQ(Server->Connetions[0]->GetMainChannel()->GetGuid(), ClientGuid);
			// The observer refers to Seen, which ends with this iteration.
			Network->SetObserver(nullptr);
		}
	}
}

TEST_F(VeskHandshake, RefusalsReachTheClientAndFreeTheSlot)
{
	struct FCase
	{
		const TCHAR* ClientVersion;
		bool bSliding;
		bool bRefused;
		std::string Text;
	};
	// The third row only appends a character to the server's version, so a comparison that stopped
	// at the server's length would let it in. The last row is the control: the same steps with
	// equal versions must join.
	const FCase Cases[] = {
		{TEXT("1.0.2"), true, true, "The server version is [1.0.1] ,current client version is [1.0.2]"},
		{TEXT("1.0.2"), false, true, "The server version is [1.0.1] ,current client version is [1.0.2]"},
		{TEXT("1.0.1x"), true, true, "The server version is [1.0.1] ,current client version is [1.0.1x]"},
		{TEXT("1.0.1"), true, false, ""},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Narrow(Case.ClientVersion));
		TearDown();
		SetUp();
		ServerNotes.clear();
		ClientNotes.clear();
		Config().bSlidingWindow = Case.bSliding;
		StartServer();
		// Both ends share this setting, so the client's version is in place only while StartClient
		// runs. The expected texts confirm the result: the Hello carries the client's version
		// while the server still names 1.0.1.
		Config().Version = Case.ClientVersion;
		StartClient(ServerPort);
		Config().Version = TEXT("1.0.1");
		// A refused client never joins, so there is no condition to wait for and a fixed number of
		// ticks is run instead.
		Pump(200);
		if (!Case.bRefused)
		{
			EXPECT_TRUE(Joined());
			continue;
		}
		// The refusal arrives as one forced datagram, so the client reports it instead of timing out.
		ASSERT_EQ(ClientNotes.size(), 1u);
		EXPECT_EQ(ClientNotes[0].Type, HAND_SHAKE_FAIL);
		EXPECT_EQ(ClientNotes[0].Text, Case.Text);
		ASSERT_EQ(ServerNotes.size(), 1u);
		EXPECT_EQ(ServerNotes[0].Text, Case.Text);
		EXPECT_EQ(Client->MainConnetion->LinkType, EVeskConnetionLinkType::LINK_UNINITIALIZED);
		// The refused slot is free again.
		EXPECT_FALSE(Server->Connetions[0]->bLock);
		EXPECT_TRUE(Capture.Contains(TEXT("Server sends error message: ")));
	}
}

TEST_F(VeskHandshake, VersionsDifferingOnlyInCaseAreAccepted)
{
	Config().Version = TEXT("v1.A");
	StartServer();
	Config().Version = TEXT("V1.a");
	StartClient(ServerPort);
	EXPECT_TRUE(PumpUntil([&] { return Joined(); }));
}

// A hand-made peer on the in-memory wire, without the package layer.
class VeskRawHandshake : public FRawPeerFixture
{
protected:
	// Calls FNetFixture::SetUp directly so that the package layer is switched off before the
	// server and the peer start; messages then travel without a PackageHead.
	void SetUp() override
	{
		FNetFixture::SetUp();
		Config().bSlidingWindow = false;
		StartServerAndPeer();
	}
	// One tick follows each send, so the server has handled the message and its answers are
	// waiting when Replies is called.
	void Send(const TArray<uint8>& Message)
	{
		SendRaw(Message);
		Pump(1);
	}
	// Drains the peer's socket and returns the message numbers in arrival order. Since it empties
	// the socket, each call sees just what came after the previous one, and unread answers would
	// turn up in a later check.
	std::vector<uint32> Replies()
	{
		std::vector<uint32> Out;
		uint8 Buffer[2048];
		int32 Read = 0;
		TSharedRef<FInternetAddr> From = ISocketSubsystem::Get()->CreateInternetAddr();
		while (Raw->RecvFrom(Buffer, sizeof(Buffer), Read, *From))
		{
			uint32 Number = 0;
			// ProtocolNumber is the first field of the head, so without a PackageHead it is the
			// first four bytes of the datagram.
			std::memcpy(&Number, Buffer, 4);
			Out.push_back(Number);
			LastReply.assign(Buffer, Buffer + Read);
		}
		return Out;
	}
	std::vector<uint8> LastReply;
	const FGuid Mine = FGuid(1, 2, 3, 4);
};

TEST_F(VeskRawHandshake, MalformedHandshakesAreRefusedWithTheirTexts)
{
	struct FCase
	{
		const char* Name;
		TArray<uint8> Message;
		uint32 Reply;
		std::string Text;
		// A login is only read after the slot's Hello was accepted.
		bool bHelloFirst = false;
	};
	// The hostile count is 0x7FFFFFFF, or 2147483647, above the stream's MaxCount of 1753880896,
	// so it is refused and the version stays empty, giving the same text as a missing parameter.
	// The last row announces one GUID and supplies 16 zero bytes, which is answered like an empty
	// list.
	const FCase Cases[] = {
		{"hello without parameter", MakeMessage(VP_Hello, Mine, {}, 0), VP_VersionMismatch, "The version passed by the client is empty ."},
		{"hello with a hostile count", MakeMessage(VP_Hello, Mine, {0xFF, 0xFF, 0xFF, 0x7F}), VP_VersionMismatch, "The version passed by the client is empty ."},
		{"login with count 0", MakeMessage(VP_Login, Mine, {0, 0, 0, 0}), VP_Failure, "Client ID is empty", true},
		{"login with a zero GUID", MakeMessage(VP_Login, Mine, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), VP_Failure, "Client ID is empty", true},
	};
	for (const FCase& Case : Cases)
	{
		if (Case.bHelloFirst)
		{
			Send(MakeMessage(VP_Hello, Mine, {6, 0, 0, 0, '1', 0, '.', 0, '0', 0, '.', 0, '1', 0, 0, 0}));
			// Reading the Challenge here also keeps it out of the answers counted for the
			// malformed login.
			EXPECT_EQ(Replies(), (std::vector<uint32>{VP_Challenge})) << Case.Name;
		}
		ServerNotes.clear();
		Send(Case.Message);
		const std::vector<uint32> Got = Replies();
		ASSERT_EQ(Got.size(), 2u) << Case.Name;
		EXPECT_EQ(Got[0], Case.Reply) << Case.Name;
		// A refusal is two messages in this order: the reason, then the close.
		EXPECT_EQ(Got[1], VP_Close) << Case.Name;
		ASSERT_EQ(ServerNotes.size(), 1u) << Case.Name;
		EXPECT_EQ(ServerNotes[0].Type, HAND_SHAKE_FAIL);
		EXPECT_EQ(ServerNotes[0].Text, Case.Text) << Case.Name;
		// The rows share one server and one peer address, so the slot has to be free again for the
		// next row to start from nothing.
		EXPECT_FALSE(Server->Connetions[0]->bLock) << Case.Name;
	}
}

TEST_F(VeskRawHandshake, OnlyASlotThatPassedHelloAndLoginInOrderJoins)
{
	std::vector<uint8> Version = {6, 0, 0, 0, '1', 0, '.', 0, '0', 0, '.', 0, '1', 0, 0, 0};
	// A count of 1 followed by the four 32-bit parts 1, 2, 3 and 4 in little-endian order, which
	// is the GUID in Mine.
	const std::vector<uint8> Login = {1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
	// Holds just for the steps before the join, as it expects no Init and no notification so far.
	// It also drains the socket, so expected answers must be read before it is called.
	auto NothingHappened = [&](const char* What) {
		EXPECT_TRUE(Replies().empty()) << What;
		EXPECT_EQ(UNetTestController::Inits(), 0) << What;
		EXPECT_TRUE(ServerNotes.empty()) << What;
	};

	// A join and a close from an address that never said Hello: no slot, no join.
	Send(MakeMessage(VP_Join, Mine, {}, 0));
	Send(MakeMessage(VP_Close, Mine, {}, 0));
	Send(MakeMessage(VP_Login, Mine, Login));
	// Slots are made on demand, so an empty array shows that none was made, not merely that one
	// was freed again.
	EXPECT_TRUE(Server->Connetions.IsEmpty());
	NothingHappened("no hello");

	Send(MakeMessage(VP_Hello, Mine, Version));
	EXPECT_EQ(Replies(), (std::vector<uint32>{VP_Challenge}));
	// A repeated Hello is challenged again.
	Send(MakeMessage(VP_Hello, Mine, Version));
	EXPECT_EQ(Replies(), (std::vector<uint32>{VP_Challenge}));
	EXPECT_EQ(Server->Connetions[0]->LinkType, EVeskConnetionLinkType::LINK_VERIFICATION);

	// A join that skips the login is ignored.
	Send(MakeMessage(VP_Join, Mine, {}, 0));
	// The close has no effect at this stage either: the slot keeps its state instead of being
	// given back.
	Send(MakeMessage(VP_Close, Mine, {}, 0));
	EXPECT_EQ(Server->Connetions[0]->LinkType, EVeskConnetionLinkType::LINK_VERIFICATION);
	NothingHappened("join before login");
	EXPECT_TRUE(Capture.Contains(TEXT("[Join] A join before the login is ignored.")));

	Send(MakeMessage(VP_Login, Mine, Login));
	EXPECT_EQ(Replies(), (std::vector<uint32>{VP_Welcom}));
	// A Hello the client repeated before our Welcom reached it does not undo the login.
	Send(MakeMessage(VP_Hello, Mine, Version));
	EXPECT_EQ(Replies(), (std::vector<uint32>{VP_Challenge}));
	// A join on another channel than the one that logged in is not that client's.
	Send(MakeMessage(VP_Join, FGuid(9, 9, 9, 9), {}, 0));
	// An accepted login leaves LinkType at LINK_VERIFICATION, so that value alone does not tell
	// whether a login took place.
	EXPECT_EQ(Server->Connetions[0]->LinkType, EVeskConnetionLinkType::LINK_VERIFICATION);
	Send(MakeMessage(VP_Join, Mine, {}, 0));
	// The heartbeat clock starts at the join, so the slot is not closed at once.
	Pump(5, 1.0f);
	EXPECT_EQ(Server->Connetions[0]->LinkType, EVeskConnetionLinkType::LINK_JOIN);
	EXPECT_EQ(UNetTestController::Inits(), 1);
	ASSERT_EQ(ServerNotes.size(), 1u);
	EXPECT_EQ(ServerNotes[0].Type, HAND_SHAKE_SUCCESS);
}

TEST_F(VeskRawHandshake, OnlyAHandshakeMessageTakesASlot)
{
	const TArray<uint8> NotHandshake = MakeMessage(7, Mine, {1, 2, 3});
	Send(NotHandshake);
	TArray<uint8> Garbage;
	// A single byte is shorter than the 24-byte head, so no message number can be read from it.
	Garbage.Add(9);
	Send(Garbage);
	EXPECT_TRUE(Server->Connetions.IsEmpty());
	EXPECT_TRUE(Replies().empty());

	// A slot that never joins is given back after twice the heartbeat interval of silence.
	Send(MakeMessage(VP_Hello, Mine, {6, 0, 0, 0, '1', 0, '.', 0, '0', 0, '.', 0, '1', 0, 0, 0}));
	EXPECT_TRUE(Server->Connetions[0]->bLock);
	// With the interval at 30 s the limit is 60 s: after 59 s the slot is still held, and two more
	// ticks of 1 s bring the silence to 61 s.
	Pump(1, 59.0f);
	EXPECT_TRUE(Server->Connetions[0]->bLock);
	Pump(2, 1.0f);
	EXPECT_FALSE(Server->Connetions[0]->bLock);
}

TEST_F(VeskHandshake, ALoopbackOnlyListenerIsNotReachedThroughAnotherAddress)
{
	Server = static_cast<FVeskUDPManage*>(CreateManage(EVeskNetLinkState::LINKSTATE_LISTEN, EVeskSocketType::VESKSOCKETTYPE_UDP));
	Server->NetworkObjectClass = UNetTestController::StaticClass();
	// Has to be set before Init, which binds the socket; that is why the server is built by hand
	// here.
	Server->bListenLoopbackOnly = true;
	ASSERT_TRUE(Server->Init((uint32)0));
	ServerPort = Server->GetBoundPort();
	Client = static_cast<FVeskUDPManage*>(CreateManage(EVeskNetLinkState::LINKSTATE_CONNET, EVeskSocketType::VESKSOCKETTYPE_UDP));
	// Init succeeds although nobody will answer, since opening a UDP endpoint needs no reply from
	// the peer.
	ASSERT_TRUE(Client->Init(FString(TEXT("10.1.2.3")), (uint32)ServerPort));
	Pump(100);
	EXPECT_TRUE(Server->Connetions.IsEmpty());
	DestroyManage(Client);
	Client = nullptr;
	// The second client joins the same server, which shows that the first was kept out by the
	// address it used and not by a server that was not working.
	StartClient(ServerPort);
	EXPECT_TRUE(PumpUntil([&] { return Joined(); }));
}

TEST_F(VeskHandshake, TheHandshakeSurvivesLossWithoutWaitingForTheHelloInterval)
{
	for (uint64 Seed = 1; Seed <= 40; ++Seed)
	{
		SCOPED_TRACE(Seed);
		TearDown();
		SetUp();
		// Shortened from the default 3 s so that many resends fit into the 10 s (1000 ticks of
		// 0.01 s) allowed below.
		Config().RepackagingTime = 0.05f;
		FVeskLinkFaults Faults;
		// The five handshake messages would all pass at the first try with a chance of 0.8^5,
		// about 33%, even before the package layer's own datagrams are counted, so most rounds
		// need a resend.
		Faults.DropChance = 0.2;
		Network->SetLinkFaults(FVeskEndpoint::Any(), FVeskEndpoint::Any(), Faults);
		StartServer();
		StartClient(ServerPort);
		// Well below the 30 s Hello interval: only the package layer's resends repair the loss.
		ASSERT_TRUE(PumpUntil([&] { return Joined(); }, 1000, 0.01f));
		Network->ClearLinkFaults();
	}
}
