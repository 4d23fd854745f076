#include "SessionTestSupport.h"
#include "VeskFreePort.h"

#include <chrono>
#include <thread>

UTestLocalPeerController*& UTestLocalPeerController::Current()
{
	static UTestLocalPeerController* Controller = nullptr;
	return Controller;
}

TArray<FPeerMessage>& UTestLocalPeerController::Received()
{
	static TArray<FPeerMessage> Messages;
	return Messages;
}

void UTestPeerController::Init()
{
	Super::Init();
	// The listening manage's main connection is no joined peer, so it must not announce itself.
	if (!IsMainConnetion())
	{
		Announce();
	}
}

void UTestPeerController::RecvProtocol(uint32 ProtocolNumber)
{
	Super::RecvProtocol(ProtocolNumber);
	FPeerMessage Message;
	Message.Number = ProtocolNumber;
	if (Channel)
	{
		// The bytes still begin with the head; readers must take it off first.
		Channel->Receive(Message.Bytes);
	}
	if (TArray<FPeerMessage>* Messages = Record())
	{
		Messages->Add(Message);
	}
}

void UTestPeerController::Send(uint32 Number, uint8 ParamNum, const std::function<void(FVeskIOStream&)>& Params)
{
	TArray<uint8> Message;
	FVeskIOStream Stream(Message);
	ProtocolHead Head;
	Head.ProtocolNumber = Number;
	Head.ChannelID = Channel->GetGuid();
	Head.ParamNum = ParamNum;
	// The head goes first, then the parameters in the order Params writes them.
	Stream << Head;
	if (Params)
	{
		Params(Stream);
	}
	Channel->Send(Message);
}

IMPLEMENT_VESK_CLASS(UTestPeerController, "/Script/ZARUTests") {}
IMPLEMENT_VESK_CLASS(UTestLocalPeerController, "/Script/ZARUTests") {}

int32 FreeLoopbackPort()
{
	return VeskTest::FreeLoopbackUdpPort();
}

bool PumpUntil(const std::function<void()>& Step, const std::function<bool()>& Done)
{
	const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	// Done is checked before Step, so a condition that already holds costs no step.
	while (!Done())
	{
		if (std::chrono::steady_clock::now() > Limit)
		{
			return false;
		}
		Step();
		std::this_thread::sleep_for(std::chrono::microseconds(500));
	}
	return true;
}

FSessionTestProject::FSessionTestProject()
{
	FPaths::SetProjectDirForTesting(Project.Get());
	FVeskNetGlobalInfo::Destroy();
}

FSessionTestProject::~FSessionTestProject()
{
	FVeskNetGlobalInfo::Destroy();
	FPaths::SetProjectDirForTesting(FString());
}

FLocalPeer::FLocalPeer()
{
	// These statics outlive a peer; a leftover controller would make Link return too early.
	UTestLocalPeerController::Current() = nullptr;
	UTestLocalPeerController::Received().Empty();
	Port = FreeLoopbackPort();
	Manage = CreateManage(EVeskNetLinkState::LINKSTATE_LISTEN, EVeskSocketType::VESKSOCKETTYPE_UDP);
	Manage->NetworkObjectClass = UTestLocalPeerController::StaticClass();
	Manage->bListenLoopbackOnly = true;
	check(Manage->Init((uint32)Port));
}

FLocalPeer::~FLocalPeer()
{
	DestroyManage(Manage);
	UTestLocalPeerController::Current() = nullptr;
}

void FLocalPeer::Tick(float DeltaTime)
{
	Manage->Tick(DeltaTime);
}
