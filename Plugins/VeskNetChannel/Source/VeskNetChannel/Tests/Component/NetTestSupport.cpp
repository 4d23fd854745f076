/*
 * Supplies what the component tests share: a server-side controller that records and echoes
 * messages, helpers that build and read datagrams, and fixtures that run both ends on a fake
 * clock. A test starts a server, then a client on ServerPort, and moves time with Pump() or
 * PumpUntil(). The server's messages land in static lists and counters, the client's in fixture
 * members. SetUp() resets the statics, since they outlive each test.
 */
#include "NetTestSupport.h"

#include "Manage/VeskPeerLog.h"

IMPLEMENT_VESK_CLASS(UNetTestController, "/Script/VeskNetChannelTests") {}

// The engine creates the controllers, so the record is a function static shared by all of them,
// not a member a test would have to reach.
std::vector<std::vector<uint8>>& UNetTestController::Received()
{
	static std::vector<std::vector<uint8>> List;
	return List;
}

int32& UNetTestController::Inits()
{
	static int32 Count = 0;
	return Count;
}

int32& UNetTestController::Closes()
{
	static int32 Count = 0;
	return Count;
}

bool& UNetTestController::bEcho()
{
	static bool bValue = true;
	return bValue;
}

void UNetTestController::Init()
{
	Super::Init();
	// The object of the manage's own main connection is left out, so Inits() counts peers.
	// Closes() below has no such test and counts both kinds.
	if (!IsMainConnetion())
	{
		++Inits();
	}
}

void UNetTestController::Close()
{
	Super::Close();
	++Closes();
}

// Takes the message from the channel and records it. One without parameters gives nothing to
// receive, so its number is recorded alone as 4 bytes, shorter than the 24-byte head of a whole
// message.
void UNetTestController::RecvProtocol(uint32 ProtocolNumber)
{
	Super::RecvProtocol(ProtocolNumber);
	TArray<uint8> Message;
	const bool bHas = Channel->Receive(Message);
	std::vector<uint8> Copy;
	if (bHas)
	{
		Copy.assign(Message.GetData(), Message.GetData() + Message.Num());
	}
	else
	{
		Copy.resize(4);
		std::memcpy(Copy.data(), &ProtocolNumber, 4);
	}
	Received().push_back(Copy);
	// Numbers from 1024 up and messages without parameters are recorded but not sent back. The
	// echo goes out with its head unchanged.
	if (bEcho() && bHas && ProtocolNumber < 1024)
	{
		Channel->Send(Message);
	}
}

// Keeps the low byte of each character, which is exact for the ASCII texts the tests compare.
std::string Narrow(const FString& Text)
{
	std::string Out;
	for (int32 i = 0; i < Text.Len(); ++i)
	{
		Out.push_back((char)(*Text)[i]);
	}
	return Out;
}

// ParamNum is written as given and not worked out from Params, so a message without parameters
// needs an explicit 0. The head takes 24 bytes: 100 parameter bytes make a message of 124.
TArray<uint8> MakeMessage(uint32 Number, const FGuid& Channel, const std::vector<uint8>& Params, uint8 ParamNum)
{
	TArray<uint8> Message;
	FVeskIOStream Stream(Message);
	ProtocolHead Head;
	Head.ProtocolNumber = Number;
	Head.ChannelID = Channel;
	Head.ParamNum = ParamNum;
	Stream << Head;
	if (!Params.empty())
	{
		Stream.Write(Params.data(), (int32)Params.size());
	}
	return Message;
}

// Repeatable noise: the same size and seed give the same bytes, so a test can rebuild what it
// sent. Seed 0 starts X at 1, the first step gives 0x41C67EA6, and bits 16 to 23 make the first
// byte 0xC6.
std::vector<uint8> Pattern(int32 Size, uint32 Seed)
{
	std::vector<uint8> Out((size_t)Size);
	uint32 X = Seed * 2654435761u + 1;
	for (uint8& B : Out)
	{
		X = X * 1103515245u + 12345u;
		B = (uint8)(X >> 16);
	}
	return Out;
}

FWireKind Classify(const uint8* Data, int32 Size, bool bSlidingWindow, uint8 Key)
{
	// Works on a copy, so looking at a datagram does not change it. A Key of 0 leaves the bytes as
	// they are.
	std::vector<uint8> Plain(Data, Data + Size);
	for (uint8& B : Plain)
	{
		B ^= Key;
	}
	FWireKind Kind;
	uint32 Number = 0;
	if (!bSlidingWindow)
	{
		if (Size >= 24)
		{
			std::memcpy(&Number, Plain.data(), 4);
			Kind.Message = Number;
		}
		return Kind;
	}
	if (Size < 48)
	{
		return Kind;
	}
	Kind.bPackage = true;
	std::memcpy(&Kind.Protocol, Plain.data(), 4);
	std::memcpy(&Kind.Index, Plain.data() + 4, 4);
	Kind.bForce = Plain[45] != 0;
	// A message's number stands at the start of its body, so it is found in a forced datagram or
	// in fragment 0. Later fragments hold data from further on and leave Message at 0xFFFFFFFF.
	if ((Kind.bForce || (Kind.Protocol == VP_Recv && Kind.Index == 0)) && Size >= 48 + 4)
	{
		std::memcpy(&Number, Plain.data() + 48, 4);
		Kind.Message = Number;
	}
	return Kind;
}

void FNetFixture::SetUp()
{
	FPlatformTime::SetClock(&Clock);
	FVeskPeerLog::Reset();
	// Drops the settings of the test before, so that Config() starts from defaults. It has to come
	// before the port is set below.
	FVeskNetGlobalInfo::Destroy();
	// A free port of the in-memory network for every listener.
	Config().Port = 0;
	UNetTestController::Received().clear();
	UNetTestController::Inits() = 0;
	UNetTestController::Closes() = 0;
	UNetTestController::bEcho() = true;
}

// The pointers are cleared because a test may call TearDown() and SetUp() itself to start over,
// and this then runs a second time. The clock is taken away last, while the member it points to
// still exists.
void FNetFixture::TearDown()
{
	DestroyManage(Client);
	DestroyManage(Server);
	Client = nullptr;
	Server = nullptr;
	CollectGarbage();
	FVeskNetGlobalInfo::Destroy();
	FPlatformTime::SetClock(nullptr);
}

FVeskUDPManage* FNetFixture::StartServer(UClass* ObjectClass)
{
	Server = static_cast<FVeskUDPManage*>(CreateManage(EVeskNetLinkState::LINKSTATE_LISTEN, EVeskSocketType::VESKSOCKETTYPE_UDP));
	// The class and the delegate are set before Init(), which can already report a failure.
	// ServerPort is known only after it, once port 0 has been replaced by a real one.
	Server->NetworkObjectClass = ObjectClass != nullptr ? ObjectClass : UNetTestController::StaticClass();
	Server->NetErrorDelegate.BindLambda([this](EVeskNetErrorType Type, const FString& Text) { ServerNotes.push_back({Type, Narrow(Text)}); });
	EXPECT_TRUE(Server->Init((uint32)0));
	ServerPort = Server->GetBoundPort();
	return Server;
}

// Overwrites Client without destroying the manage that was there, so a test with two clients must
// keep the first pointer itself.
FVeskUDPManage* FNetFixture::StartClient(int32 Port)
{
	Client = static_cast<FVeskUDPManage*>(CreateManage(EVeskNetLinkState::LINKSTATE_CONNET, EVeskSocketType::VESKSOCKETTYPE_UDP));
	Client->NetErrorDelegate.BindLambda([this](EVeskNetErrorType Type, const FString& Text) { ClientNotes.push_back({Type, Narrow(Text)}); });
	EXPECT_TRUE(Client->Init(FString(TEXT("127.0.0.1")), (uint32)Port));
	ListenOnClient();
	return Client;
}

// Each call adds one more listener. A message can be taken from the channel once, so with two
// listeners its number is noted twice but its bytes once.
void FNetFixture::ListenOnClient()
{
	if (UVeskController* Controller = Client->GetController())
	{
		Controller->RecvDelegate.AddLambda([this](uint32 Number, FVeskChannel* Channel) {
			ClientNumbers.push_back(Number);
			TArray<uint8> Message;
			if (Channel->Receive(Message))
			{
				ClientReceived.emplace_back(Message.GetData(), Message.GetData() + Message.Num());
			}
		});
	}
}

// The clock moves before the ticks, and the server goes first: what the client sends in one round
// is handled by the server in the next.
void FNetFixture::Pump(int32 Ticks, float Delta)
{
	for (int32 i = 0; i < Ticks; ++i)
	{
		Clock.Advance(Delta);
		if (Server != nullptr)
		{
			Server->Tick(Delta);
		}
		if (Client != nullptr)
		{
			Client->Tick(Delta);
		}
	}
}

// Tests the condition before each round, so one that already holds costs no time, and once more
// after the last. The defaults allow 20000 rounds of 0.01 s, or 200 s.
bool FNetFixture::PumpUntil(const std::function<bool()>& Done, int32 MaxTicks, float Delta)
{
	for (int32 i = 0; i < MaxTicks; ++i)
	{
		if (Done())
		{
			return true;
		}
		Pump(1, Delta);
	}
	return Done();
}

// Both ends must agree, as one side can be joined while the other still waits for an answer.
bool FNetFixture::Joined() const
{
	return Client != nullptr && Client->MainConnetion.IsValid() && Client->MainConnetion->LinkType == EVeskConnetionLinkType::LINK_JOIN && Server != nullptr &&
		Server->NumJoined() > 0;
}

void FRawPeerFixture::StartServerAndPeer()
{
	StartServer();
	Raw = ISocketSubsystem::Get()->CreateSocket(NAME_DGram, TEXT("raw"), true);
	TSharedRef<FInternetAddr> Local = ISocketSubsystem::Get()->CreateInternetAddr();
	Local->SetLoopbackAddress();
	Raw->Bind(*Local);
	// With nothing waiting, a read then returns at once and does not hang the test.
	Raw->SetNonBlocking(true);
	To = ISocketSubsystem::Get()->CreateInternetAddr();
	To->SetLoopbackAddress();
	To->SetPort(ServerPort);
}

void FRawPeerFixture::TearDown()
{
	if (Raw != nullptr)
	{
		ISocketSubsystem::Get()->DestroySocket(Raw);
		Raw = nullptr;
	}
	FNetFixture::TearDown();
}

void FRawPeerFixture::SendRaw(const TArray<uint8>& Bytes)
{
	int32 Sent = 0;
	Raw->SendTo(Bytes.GetData(), Bytes.Num(), Sent, *To);
}
