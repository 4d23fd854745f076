// The manage's life cycle (Init, Tick, Close) and the admission of each
// datagram to the slot of its address.
#include "Manage/VeskUDPManage.h"

#include "Channel/VeskChannel.h"
#include "Connetion/VeskConnetion.h"
#include "Global/VeskNetGlobalInfo.h"
#include "HAL/PlatformTime.h"
#include "HAL/RunnableThread.h"
#include "IPAddress.h"
#include "Manage/VeskPeerLog.h"
#include "SocketSubsystem.h"
#include "Sockets.h"
#include "UObject/VeskController.h"
#include "VeskNetChannel.h"
#include "VeskNetRecvRunnable.h"

namespace
{
	// The receive buffer of one datagram, as large as a datagram may be read.
	constexpr int32 MaxRecvBuffer = 8392704;
	// What the kernel is asked to queue, so a burst between two ticks is not lost.
	constexpr int32 BurstRecvBuffer = 4 * 1024 * 1024;
	// Room for the datagrams one read takes at most: six of the default
	// RecvDataNumber. A larger batch saves no time per datagram and costs the
	// listener its bytes for as long as it runs.
	constexpr int32 RecvBatchBytes = 64 * 1024;
	constexpr int32 BurstSendBuffer = 1024 * 1024;

	const FVeskConfigInfo& Config()
	{
		return FVeskNetGlobalInfo::Get()->GetInfo();
	}

	// A handshake begins with a Hello; a Login or a Join from an address that
	// never said Hello takes no slot.
	bool IsHandshakeStart(uint32 Number)
	{
		return Number == VP_Hello;
	}
}

// Manage base

FVeskNetManage::~FVeskNetManage() = default;

FVeskChannel* FVeskNetManage::GetChannel() const
{
	return MainConnetion.IsValid() ? MainConnetion->GetMainChannel() : nullptr;
}

UVeskController* FVeskNetManage::GetController() const
{
	FVeskChannel* Channel = GetChannel();
	return Channel != nullptr ? Cast<UVeskController>(Channel->GetNetworkObject()) : nullptr;
}

void FVeskNetManage::Notify(EVeskNetErrorType Type, const FString& Message)
{
	NetErrorDelegate.ExecuteIfBound(Type, Message);
}

FVeskNetManage* CreateManage(EVeskNetLinkState LinkState, EVeskSocketType SocketType)
{
	if (SocketType != EVeskSocketType::VESKSOCKETTYPE_UDP && SocketType != EVeskSocketType::VESKSOCKETTYPE_TCP)
	{
		return nullptr;
	}
	FVeskUDPManage* Manage = new FVeskUDPManage();
	Manage->NetLinkState = LinkState;
	return Manage;
}

void DestroyManage(FVeskNetManage* Manage)
{
	if (Manage == nullptr)
	{
		return;
	}
	Manage->Close();
	delete Manage;
}

// UDP manage

FVeskUDPManage::FVeskUDPManage() = default;

FVeskUDPManage::~FVeskUDPManage()
{
	StopRecvThread();
	if (Socket != nullptr)
	{
		if (ISocketSubsystem* Subsystem = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM))
		{
			Subsystem->DestroySocket(Socket);
		}
		Socket = nullptr;
	}
}

void FVeskUDPManage::FailInit(const TCHAR* Text, bool bDestroySocket)
{
	Notify(INIT_FAIL, Text);
	UE_LOG(LogVeskNetChannel, Error, TEXT("%s"), Text);
	if (bDestroySocket && Socket != nullptr)
	{
		if (ISocketSubsystem* Subsystem = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM))
		{
			Subsystem->DestroySocket(Socket);
		}
		Socket = nullptr;
	}
}

bool FVeskUDPManage::Init(const FString& Host, uint32 Port)
{
	ISocketSubsystem* Subsystem = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
	if (Subsystem == nullptr)
	{
		return false;
	}
	uint32 IP = 0;
	if (TSharedPtr<FInternetAddr> Addr = Subsystem->GetAddressFromString(Host))
	{
		Addr->GetIp(IP);
	}
	return Init(IP, Port);
}

bool FVeskUDPManage::Init(uint32 IP, uint32 Port)
{
	const FVeskConfigInfo& Info = Config();

	TSharedPtr<FVeskConnetion> Main = MakeShared<FVeskUDPConnetion>();
	Main->ConnetionType = EVeskConnetionType::CONNETION_MAIN_LISTEN;
	Main->Manage = this;
	MainConnetion = Main;

	ISocketSubsystem* Subsystem = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
	if (Subsystem == nullptr)
	{
		FailInit(TEXT("Failed to create socketSubsystem."), false);
		return false;
	}
	StopRecvThread();
	DestroySocket();

	Socket = Subsystem->CreateSocket(NAME_DGram, TEXT("Voskeld"), true);
	if (Socket == nullptr)
	{
		FailInit(TEXT("Failed to create Socket."), false);
		return false;
	}

	int32 Granted = 0;
	Socket->SetReceiveBufferSize(FMath::Max(Info.RecvDataNumber, BurstRecvBuffer), Granted);
	Socket->SetSendBufferSize(FMath::Max(Info.SendDataNumber, BurstSendBuffer), Granted);

	const uint32 UsedPort = Port != 0 ? Port : (uint32)Info.Port;
	TSharedRef<FInternetAddr> Remote = Subsystem->CreateInternetAddr();
	if (NetLinkState == EVeskNetLinkState::LINKSTATE_LISTEN)
	{
		if (bListenLoopbackOnly)
		{
			Remote->SetLoopbackAddress();
		}
		else
		{
			Remote->SetAnyAddress();
		}
		Remote->SetPort((int32)UsedPort);
		if (!Socket->Bind(*Remote))
		{
			FailInit(TEXT("Server failed to bind port."), true);
			return false;
		}
		// The any-address names no peer; the listener's own connection has none.
		Remote->SetAnyAddress();
		Remote->SetPort((int32)UsedPort);
	}
	else
	{
		uint32 ServerIP = IP;
		if (ServerIP == 0)
		{
			bool bValid = false;
			Remote->SetIp(*Info.URL, bValid);
			if (!bValid)
			{
				FailInit(*FString::Printf(TEXT("The configured URL [%s] is not a valid IPv4 address."), *Info.URL), true);
				return false;
			}
			Remote->GetIp(ServerIP);
		}
		Remote->SetIp(ServerIP);
		Remote->SetPort((int32)UsedPort);
	}
	Remote->GetIp(Main->RemoteAddr.IP);
	Main->RemoteAddr.Port = (uint32)Remote->GetPort();

	// The receive thread waits inside a blocking receive; Tick never waits.
	if (!Socket->SetNonBlocking(!Info.bAsynchronous))
	{
		FailInit(TEXT("Setting non blocking mode failed."), true);
		return false;
	}

	// One byte more than a datagram may have, so a longer one shows; as many
	// slots as fit in a small buffer, each read taking that many at once.
	RecvSlotSize = FMath::Min(Info.RecvDataNumber, MaxRecvBuffer) + 1;
	RecvSlots = FMath::Clamp(RecvBatchBytes / RecvSlotSize, 1, MaxRecvSlots);
	RecvBuffer.SetNumZeroed(RecvSlotSize * RecvSlots);
	Main->NetLinkState = NetLinkState;
	Main->Init();

	Connetions.Reset();
	SlotOfAddr.Reset();
	if (NetLinkState == EVeskNetLinkState::LINKSTATE_CONNET)
	{
		Main->LastRecvTime = FPlatformTime::Seconds();
		Main->SendHello();
	}
	else
	{
		// Slots are made as addresses are admitted, up to MaxConnections.
		Main->LinkType = EVeskConnetionLinkType::LINK_JOIN;
		if (FVeskChannel* Channel = Main->GetMainChannel())
		{
			Channel->InitObject();
		}
	}

	bStop = false;
	if (Info.bAsynchronous)
	{
		RecvRunnable = new FVeskNetRecvRunnable(this, Socket, FMath::Min(Info.RecvDataNumber, MaxRecvBuffer));
		RecvThread = FRunnableThread::Create(RecvRunnable, *FVeskNetRecvRunnable::MakeThreadName(), 0, TPri_BelowNormal);
	}
	LastExpireCheck = FPlatformTime::Seconds();
	bInit = true;
	return true;
}

int32 FVeskUDPManage::GetBoundPort() const
{
	return Socket != nullptr ? Socket->GetPortNo() : 0;
}

int32 FVeskUDPManage::NumJoined() const
{
	int32 Count = 0;
	for (const TSharedPtr<FVeskConnetion>& Slot : Connetions)
	{
		Count += Slot->LinkType == EVeskConnetionLinkType::LINK_JOIN ? 1 : 0;
	}
	return Count;
}

void FVeskUDPManage::Tick(float DeltaTime)
{
	if (!bInit || Socket == nullptr || !MainConnetion.IsValid())
	{
		return;
	}
	// Held so a close inside a callback cannot free what this tick walks.
	TSharedPtr<FVeskConnetion> Main = MainConnetion;
	const FSendBatchScope Batch(*this);
	// What waits is read first, so the timers below see every answer that has
	// come: a tick that starts late (the program was busy) does not resend what
	// was answered meanwhile.
	if (RecvThread != nullptr)
	{
		ProcessQueued();
	}
	else
	{
		ReceiveWaiting();
	}
	if (Socket == nullptr || !MainConnetion.IsValid())
	{
		return;
	}
	if (Main->LinkType == EVeskConnetionLinkType::LINK_JOIN)
	{
		Main->Tick(DeltaTime);
	}
	else if (NetLinkState == EVeskNetLinkState::LINKSTATE_CONNET)
	{
		Main->LinkTick(DeltaTime);
		if (Socket != nullptr)
		{
			Main->TickHandshake(DeltaTime);
		}
	}
	for (int32 i = 0; i < Connetions.Num() && Socket != nullptr; ++i)
	{
		TSharedPtr<FVeskConnetion> Slot = Connetions[i];
		if (Slot->LinkType == EVeskConnetionLinkType::LINK_JOIN)
		{
			Slot->Tick(DeltaTime);
		}
		else if (Slot->bLock)
		{
			Slot->TickHandshake(DeltaTime);
		}
	}
	if (Socket == nullptr)
	{
		return;
	}
	if (Config().bSlidingWindow && Config().bRepackaging && Socket != nullptr)
	{
		const double Now = FPlatformTime::Seconds();
		AskAgain(Main, Now);
		for (int32 i = 0; i < Connetions.Num() && Socket != nullptr; ++i)
		{
			if (Connetions[i]->bLock && Connetions[i]->RecvPackages.Num() > 0)
			{
				AskAgain(Connetions[i], Now);
			}
		}
	}
	if (Socket != nullptr)
	{
		ExpireSlots(FPlatformTime::Seconds());
	}
}

bool FVeskUDPManage::IsAdmissible(const uint8* Data, int32 Size) const
{
	const FVeskConfigInfo& Info = Config();
	if (!Info.bSlidingWindow)
	{
		ProtocolHead Head;
		return VeskReadRecord(Data, Size, Head) && IsHandshakeStart(Head.ProtocolNumber);
	}
	PackageHead Package;
	if (!VeskReadRecord(Data, Size, Package))
	{
		return false;
	}
	if (Package.bForce)
	{
		ProtocolHead Head;
		return VeskReadRecord(Data + sizeof(PackageHead), Size - (int32)sizeof(PackageHead), Head) && IsHandshakeStart(Head.ProtocolNumber);
	}
	// The announcement of a handshake message: a head and, at most, a version text.
	return Package.Protocol == VP_HandshaketoSend && Package.PackageIndex == 0 && Package.BodySize >= (int32)sizeof(ProtocolHead) && Package.BodySize <= 4096;
}

void FVeskUDPManage::HandleDatagram(uint8* Data, int32 Size, const FInternetAddr& Source)
{
	if (Size <= 0)
	{
		return;
	}
	FVeskNetGlobalInfo* Global = FVeskNetGlobalInfo::Get();
	if (Global->HasKey())
	{
		const uint8 Key = Global->GetCombinedKey();
		for (int32 i = 0; i < Size; ++i)
		{
			Data[i] ^= Key;
		}
	}

	FVeskAddrKey Key;
	Source.GetIp(Key.IP);
	Key.Port = (uint32)Source.GetPort();

	if (NetLinkState == EVeskNetLinkState::LINKSTATE_CONNET)
	{
		TSharedPtr<FVeskConnetion> Main = MainConnetion;
		if (!Main.IsValid() || Main->GetAddrKey() != Key || Main->RemoteAddr.IP == 0)
		{
			return;
		}
		ProcessForConnetion(Main, Data, Size, false);
		return;
	}

	if (const int32* Found = SlotOfAddr.Find(Key))
	{
		ProcessForConnetion(Connetions[*Found], Data, Size, false);
		return;
	}
	if (!IsAdmissible(Data, Size))
	{
		return;
	}
	const int32 Index = FreeSlot();
	if (Index == INDEX_NONE)
	{
		VESK_PEER_LOG(EVeskPeerLine::Full, Key.IP, Error, TEXT("The number of connections is full. Client[IP:%s Port:%d]"), *Source.ToString(false), Source.GetPort());
		return;
	}
	TSharedPtr<FVeskConnetion> Slot = Connetions[Index];
	Slot->RemoteAddr = Key;
	Slot->bLock = 1;
	Slot->Init();
	// The slot's clocks start now, so silence is measured from admission.
	const double Now = FPlatformTime::Seconds();
	Slot->LastHeartBeatTime = Now;
	Slot->LastRecvTime = Now;
	SlotOfAddr.Add(Key, Index);
	ProcessForConnetion(Slot, Data, Size, true);
}

int32 FVeskUDPManage::FreeSlot()
{
	for (int32 i = 0; i < Connetions.Num(); ++i)
	{
		if (Connetions[i]->LinkType == EVeskConnetionLinkType::LINK_UNINITIALIZED && !Connetions[i]->bLock)
		{
			return i;
		}
	}
	if (Connetions.Num() >= Config().MaxConnections)
	{
		return INDEX_NONE;
	}
	TSharedPtr<FVeskConnetion> Slot = MakeShared<FVeskUDPConnetion>();
	Slot->ConnetionType = EVeskConnetionType::CONNETION_LISTEN;
	Slot->LinkType = EVeskConnetionLinkType::LINK_UNINITIALIZED;
	Slot->NetLinkState = EVeskNetLinkState::LINKSTATE_LISTEN;
	Slot->Manage = this;
	return Connetions.Add(Slot);
}

void FVeskUDPManage::ProcessForConnetion(const TSharedPtr<FVeskConnetion>& Connetion, uint8* Data, int32 Size, bool bAdmitted)
{
	Connetion->LastRecvTime = FPlatformTime::Seconds();
	FGuid PackageID;
	TArray<uint8> Message;
	if (!ReadPackage(Size, Data, Connetion, PackageID, Message))
	{
		return;
	}
	if (Message.Num() < (int32)sizeof(ProtocolHead))
	{
		return;
	}
	if (Connetion->LinkType == EVeskConnetionLinkType::LINK_JOIN)
	{
		Connetion->Analysis(Message.GetData(), Message.Num());
	}
	else
	{
		if (bAdmitted)
		{
			VESK_PEER_LOG(EVeskPeerLine::Admitted, Connetion->GetAddrKey().IP, Display, TEXT("[Hello] There are clients trying to join. Client[IP:%s Port:%d]"), *Connetion->GetIPText(), Connetion->GetPortValue());
		}
		VerificationRecv(Connetion, Message.GetData(), Message.Num());
	}
}

void FVeskUDPManage::CloseConnetion(TSharedPtr<FInternetAddr> Addr)
{
	if (!Addr.IsValid())
	{
		return;
	}
	FVeskAddrKey Key;
	Addr->GetIp(Key.IP);
	Key.Port = (uint32)Addr->GetPort();
	CloseConnetion(Key);
}

void FVeskUDPManage::CloseConnetion(FVeskAddrKey& Addr)
{
	if (const int32* Found = SlotOfAddr.Find(Addr))
	{
		TSharedPtr<FVeskConnetion> Slot = Connetions[*Found];
		Slot->Close();
	}
}

void FVeskUDPManage::Close()
{
	if (MainConnetion.IsValid())
	{
		TSharedPtr<FVeskConnetion> Main = MainConnetion;
		Main->Close();
	}
	if (NetLinkState == EVeskNetLinkState::LINKSTATE_LISTEN)
	{
		for (int32 i = 0; i < Connetions.Num(); ++i)
		{
			TSharedPtr<FVeskConnetion> Slot = Connetions[i];
			Slot->Close();
		}
	}
	bStop = true;
	StopRecvThread();
	DestroySocket();
}

bool FVeskUDPManage::DestroySocket()
{
	ISocketSubsystem* Subsystem = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
	if (Subsystem == nullptr)
	{
		Notify(INIT_FAIL, TEXT("Failed to create socketSubsystem."));
		UE_LOG(LogVeskNetChannel, Error, TEXT("Failed to create socketSubsystem."));
		return false;
	}
	if (Socket == nullptr)
	{
		return false;
	}
	// What this tick kept goes out first, a closing peer's farewell among it.
	FlushSends();
	Subsystem->DestroySocket(Socket);
	// The connections send through it; from now on they send nothing.
	Socket = nullptr;
	return true;
}
