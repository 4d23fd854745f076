#include "Manage/VeskUDPManage.h"

#include "Channel/VeskChannel.h"
#include "Connetion/VeskConnetion.h"
#include "Global/VeskNetGlobalInfo.h"
#include "HAL/PlatformTime.h"
#include "HAL/RunnableThread.h"
#include "IPAddress.h"
#include "HAL/CriticalSection.h"
#include "SocketSubsystem.h"
#include "Sockets.h"
#include "Stream/VeskIOStream.h"
#include "UObject/VeskController.h"
#include "VeskNetChannel.h"
#include "VeskNetRecvRunnable.h"
#include "Manage/VeskPeerLog.h"

#include <cstring>

namespace
{
	// The receive buffer of one datagram, as large as a datagram may be read.
	constexpr int32 MaxRecvBuffer = 8392704;
	// What the kernel is asked to queue, so a burst between two ticks is not lost.
	constexpr int32 BurstRecvBuffer = 4 * 1024 * 1024;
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

	FString GuidText(const FGuid& Guid)
	{
		return Guid.ToString();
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
	Main->RemoteAddr = Remote;

	// The receive thread waits inside a blocking receive; Tick never waits.
	if (!Socket->SetNonBlocking(!Info.bAsynchronous))
	{
		FailInit(TEXT("Setting non blocking mode failed."), true);
		return false;
	}

	RecvBuffer.SetNumZeroed(FMath::Min(Info.RecvDataNumber, MaxRecvBuffer) + 1);
	Main->Socket = Socket;
	Main->NetLinkState = NetLinkState;
	Main->Init();

	Connetions.Reset();
	SlotOfAddr.Reset();
	LoggedIn.Reset();
	if (NetLinkState == EVeskNetLinkState::LINKSTATE_CONNET)
	{
		Main->LastRecvTime = FPlatformTime::Seconds();
		Main->SendHello();
	}
	else
	{
		Connetions.Reserve(Info.MaxConnections);
		for (int32 i = 0; i < Info.MaxConnections; ++i)
		{
			TSharedPtr<FVeskConnetion> Slot = MakeShared<FVeskUDPConnetion>();
			Slot->ConnetionType = EVeskConnetionType::CONNETION_LISTEN;
			Slot->LinkType = EVeskConnetionLinkType::LINK_UNINITIALIZED;
			Slot->Socket = Socket;
			Slot->NetLinkState = EVeskNetLinkState::LINKSTATE_LISTEN;
			Slot->Manage = this;
			Connetions.Add(Slot);
		}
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

void FVeskUDPManage::StopRecvThread()
{
	if (RecvThread == nullptr)
	{
		return;
	}
	RecvRunnable->Stop();
	if (Socket != nullptr)
	{
		// Wakes the thread out of its blocking receive.
		Socket->Shutdown(ESocketShutdownMode::Read);
	}
	RecvThread->WaitForCompletion();
	delete RecvThread;
	RecvThread = nullptr;
	delete RecvRunnable;
	RecvRunnable = nullptr;
	FScopeLock Lock(&QueueLock);
	Queue.Empty();
}

void FVeskUDPManage::Tick(float DeltaTime)
{
	if (!bInit || Socket == nullptr || !MainConnetion.IsValid())
	{
		return;
	}
	// Held so a close inside a callback cannot free what this tick walks.
	TSharedPtr<FVeskConnetion> Main = MainConnetion;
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
	if (RecvThread != nullptr)
	{
		ProcessQueued();
	}
	else
	{
		ReceiveWaiting();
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

void FVeskUDPManage::ReceiveWaiting()
{
	ISocketSubsystem* Subsystem = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
	if (Subsystem == nullptr)
	{
		return;
	}
	TSharedRef<FInternetAddr> Source = Subsystem->CreateInternetAddr();
	const int32 Capacity = RecvBuffer.Num() - 1;
	for (int32 Count = 0; Count < MaxDatagramsPerTick && Socket != nullptr; ++Count)
	{
		int32 BytesRead = 0;
		if (!Socket->RecvFrom(RecvBuffer.GetData(), RecvBuffer.Num(), BytesRead, *Source))
		{
			return;
		}
		if (BytesRead > Capacity)
		{
			uint32 IP = 0;
			Source->GetIp(IP);
			VESK_PEER_LOG(EVeskPeerLine::Oversized, IP, Warning, TEXT("Dropped a datagram of %d bytes from %s: larger than RecvDataNumber."), BytesRead, *Source->ToString(true));
			continue;
		}
		HandleDatagram(RecvBuffer.GetData(), BytesRead, *Source);
	}
}

void FVeskUDPManage::QueueDatagram(const uint8* Data, int32 Size, const FInternetAddr& Source)
{
	FQueuedDatagram Item;
	Item.Data.Append(Data, Size);
	Item.Source = Source.Clone();
	FScopeLock Lock(&QueueLock);
	if (Queue.Num() < MaxQueuedDatagrams)
	{
		Queue.Add(MoveTemp(Item));
	}
}

void FVeskUDPManage::ProcessQueued()
{
	TArray<FQueuedDatagram> Taken;
	{
		FScopeLock Lock(&QueueLock);
		Taken = MoveTemp(Queue);
		Queue.Reset();
	}
	for (FQueuedDatagram& Item : Taken)
	{
		if (Socket == nullptr)
		{
			return;
		}
		HandleDatagram(Item.Data.GetData(), Item.Data.Num(), *Item.Source);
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
		if (!Main.IsValid() || Main->GetAddrKey() != Key || !Main->RemoteAddr->IsValid())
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
	for (int32 i = 0; i < Connetions.Num(); ++i)
	{
		const TSharedPtr<FVeskConnetion>& Slot = Connetions[i];
		if (Slot->LinkType == EVeskConnetionLinkType::LINK_UNINITIALIZED && !Slot->bLock)
		{
			Slot->RemoteAddr = Source.Clone();
			Slot->bLock = 1;
			Slot->Init();
			// The slot's clocks start now, so silence is measured from admission.
			const double Now = FPlatformTime::Seconds();
			Slot->LastHeartBeatTime = Now;
			Slot->LastRecvTime = Now;
			SlotOfAddr.Add(Key, i);
			TSharedPtr<FVeskConnetion> Held = Slot;
			ProcessForConnetion(Held, Data, Size, true);
			return;
		}
	}
	VESK_PEER_LOG(EVeskPeerLine::Full, Key.IP, Error, TEXT("The number of connections is full. Client[IP:%s Port:%d]"), *Source.ToString(false), Source.GetPort());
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

void FVeskUDPManage::SendReply(const TSharedPtr<FVeskConnetion>& Connetion, PackageHead Head, uint32 Protocol, int32 PackageIndex)
{
	Head.Protocol = Protocol;
	Head.PackageIndex = PackageIndex;
	TArray<uint8> Datagram;
	Datagram.AddUninitialized(sizeof(PackageHead));
	std::memcpy(Datagram.GetData(), &Head, sizeof(PackageHead));
	Connetion->Send(Datagram);
}

bool FVeskUDPManage::ReadPackage(int32 Size, const uint8* Data, const TSharedPtr<FVeskConnetion>& Connetion, FGuid& OutPackageID, TArray<uint8>& OutMessage)
{
	const FVeskConfigInfo& Info = Config();
	OutPackageID = FGuid();
	if (!Info.bSlidingWindow)
	{
		if (Size <= 0)
		{
			return false;
		}
		OutMessage.Reset();
		OutMessage.Append(Data, Size);
		return true;
	}

	PackageHead Head;
	if (!VeskReadRecord(Data, Size, Head))
	{
		return false;
	}
	const uint8* Body = Data + sizeof(PackageHead);
	const int32 BodyBytes = Size - (int32)sizeof(PackageHead);
	const double Now = FPlatformTime::Seconds();
	const bool bShow = Info.bShowCompletePackProtocolInfo;

	if (Head.bForce)
	{
		// A copy of a forced message already taken is not taken again.
		if (Connetion->FinishedPackages.Contains(Head.PackageID) || Connetion->RecvPackages.Remove(Head.PackageID) > 0)
		{
			if (bShow)
			{
				UE_LOG(LogVeskNetChannel, Display, TEXT("ForceRecv PackageID=%s"), *GuidText(Head.PackageID));
			}
			return false;
		}
		if (bShow)
		{
			UE_LOG(LogVeskNetChannel, Display, TEXT("ForceRecv PackageID=%s RecvSize = %i BoySize = %i"), *GuidText(Head.PackageID), Size, BodyBytes);
		}
		Connetion->RememberFinished(Head.PackageID, Now);
		OutMessage.Reset();
		OutMessage.Append(Body, BodyBytes);
		OutPackageID = Head.PackageID;
		return BodyBytes > 0;
	}

	switch (Head.Protocol)
	{
	case VP_HandshaketoSend:
	{
		if (bShow)
		{
			UE_LOG(LogVeskNetChannel, Display, TEXT("[VP_HandshaketoSend] PackageHead.PackageID=%s, ReadyRecv=%i"), *GuidText(Head.PackageID), Head.BodySize);
		}
		if (Head.BodySize < (int32)sizeof(ProtocolHead) || Head.BodySize > MaxRecvBodySize || Connetion->FinishedPackages.Contains(Head.PackageID))
		{
			return false;
		}
		if (FVeskRecvPackage* Open = Connetion->RecvPackages.Find(Head.PackageID))
		{
			// A repeated announcement: ask again for the part expected next.
			Open->LastActive = Now;
			Open->LastAsked = Now;
			SendReply(Connetion, Head, Open->NextIndex == 0 ? VP_ReadytoAccept : VP_Send, Open->NextIndex);
			return false;
		}
		if (Connetion->RecvPackages.Num() >= MaxOpenPackages)
		{
			VESK_PEER_LOG(EVeskPeerLine::TooManyAnnounced, Connetion->GetAddrKey().IP, Warning, TEXT("Too many messages announced by Client[IP:%s Port:%d]; the announcement waits for its resend."), *Connetion->GetIPText(), Connetion->GetPortValue());
			return false;
		}
		FVeskRecvPackage& Entry = Connetion->RecvPackages.Add(Head.PackageID);
		Entry.BodySize = Head.BodySize;
		Entry.LastActive = Now;
		Entry.LastAsked = Now;
		Entry.Head = Head;
		SendReply(Connetion, Head, VP_ReadytoAccept, 0);
		return false;
	}
	case VP_Recv:
	{
		FVeskRecvPackage* Entry = Connetion->RecvPackages.Find(Head.PackageID);
		if (Entry == nullptr)
		{
			// The sender missed the completion: tell it again.
			if (double* Finished = Connetion->FinishedPackages.Find(Head.PackageID))
			{
				*Finished = Now;
				SendReply(Connetion, Head, VP_RecvComplete, Head.PackageIndex);
			}
			return false;
		}
		Entry->LastActive = Now;
		Entry->LastAsked = Now;
		if (Head.PackageIndex != Entry->NextIndex)
		{
			// A copy of a part already gathered, or one out of turn.
			SendReply(Connetion, Head, VP_Send, Entry->NextIndex);
			return false;
		}
		const int32 Take = FMath::Max(0, FMath::Min(BodyBytes, Entry->BodySize - Entry->Data.Num()));
		Entry->Data.Append(Body, Take);
		++Entry->NextIndex;
		if (Entry->Data.Num() < Entry->BodySize)
		{
			if (bShow)
			{
				UE_LOG(LogVeskNetChannel, Display, TEXT("[VP_Recv] PackageHead.ChannelID=%s,PackageHead.PackageIndex=%i Protocol=%s"), *GuidText(Head.ChannelID), Head.PackageIndex, TEXT("VP_Send"));
			}
			SendReply(Connetion, Head, VP_Send, Head.PackageIndex + 1);
			return false;
		}
		if (bShow)
		{
			UE_LOG(LogVeskNetChannel, Display, TEXT("[VP_Recv] PackageHead.ChannelID=%s,PackageHead.PackageIndex=%i Protocol=%s"), *GuidText(Head.ChannelID), Head.PackageIndex, TEXT("VP_RecvComplete"));
		}
		SendReply(Connetion, Head, VP_RecvComplete, Head.PackageIndex);
		OutMessage = MoveTemp(Entry->Data);
		Connetion->RecvPackages.Remove(Head.PackageID);
		Connetion->RememberFinished(Head.PackageID, Now);
		OutPackageID = Head.PackageID;
		return true;
	}
	case VP_ReadytoAccept:
	case VP_Send:
	case VP_RecvComplete:
	{
		const TCHAR* Name = Head.Protocol == VP_ReadytoAccept ? TEXT("VP_ReadytoAccept") : (Head.Protocol == VP_Send ? TEXT("VP_Send") : TEXT("VP_RecvComplete"));
		if (bShow)
		{
			UE_LOG(LogVeskNetChannel, Display, TEXT("[%s] PackageHead.ChannelID=%s,PackageHead.PackageIndex=%i"), Name, *GuidText(Head.ChannelID), Head.PackageIndex);
		}
		FVeskChannel* Channel = Connetion->FindChannelOfPackage(Head.ChannelID, Head.PackageID);
		if (Channel == nullptr)
		{
			VESK_PEER_LOG(EVeskPeerLine::UnknownChannel, Connetion->GetAddrKey().IP, Error, TEXT("[%s] Not found PackageHead.ChannelID=%s"), Name, *GuidText(Head.ChannelID));
			return false;
		}
		if (Head.Protocol == VP_ReadytoAccept)
		{
			Channel->OnReadytoAccept(Head);
		}
		else if (Head.Protocol == VP_Send)
		{
			Channel->OnSendRequest(Head);
		}
		else
		{
			Channel->OnRecvComplete(Head);
		}
		return false;
	}
	default:
		return false;
	}
}

void FVeskUDPManage::SendRefusal(const TSharedPtr<FVeskConnetion>& Connetion, uint32 Protocol, const FString& Text)
{
	FVeskChannel* Main = Connetion->GetMainChannel();
	TArray<uint8> Message;
	FVeskIOStream Stream(Message);
	ProtocolHead Head;
	Head.ProtocolNumber = Protocol;
	Head.ChannelID = Main->GetGuid();
	Head.ParamNum = 1;
	Stream << Head;
	Stream << Text;
	// Forced: one datagram that needs no answer, so the text arrives although the slot closes now.
	Main->Send(Message, true);
}

void FVeskUDPManage::VerificationRecv(const TSharedPtr<FVeskConnetion>& Connetion, uint8* Data, int32 Size)
{
	ProtocolHead Head;
	if (!Connetion.IsValid() || !VeskReadRecord(Data, Size, Head))
	{
		return;
	}
	FVeskChannel* Main = Connetion->GetMainChannel();
	if (Main == nullptr)
	{
		return;
	}
	// Parameters are read only from a message that says it carries some.
	TArray<uint8> Message;
	if (Head.ParamNum != 0)
	{
		Message.Append(Data, Size);
	}
	FVeskIOStream Stream(Message);
	Stream.Seek((int32)sizeof(ProtocolHead));
	const FString IP = Connetion->GetIPText();
	const int32 Port = Connetion->GetPortValue();
	const uint32 PeerIP = Connetion->GetAddrKey().IP;
	const FVeskConfigInfo& Info = Config();

	if (NetLinkState == EVeskNetLinkState::LINKSTATE_LISTEN)
	{
		switch (Head.ProtocolNumber)
		{
		case VP_Hello:
		{
			FString Version;
			Stream >> Version;
			FString Text;
			if (Version.IsEmpty())
			{
				Text = TEXT("The version passed by the client is empty .");
			}
			else if (!(Version.Len() == Info.Version.Len() && Version.Equals(Info.Version, ESearchCase::IgnoreCase)))
			{
				Text = FString::Printf(TEXT("The server version is [%s] ,current client version is [%s]"), *Info.Version, *Version);
			}
			if (!Text.IsEmpty())
			{
				SendRefusal(Connetion, VP_VersionMismatch, Text);
				Connetion->Close();
				VESK_PEER_LOG(EVeskPeerLine::Refused, PeerIP, Display, TEXT("[Challenge] %s. Client[IP:%s Port:%d]"), *Text, *IP, Port);
				Notify(HAND_SHAKE_FAIL, Text);
				return;
			}
			ProtocolHead Reply;
			Reply.ProtocolNumber = VP_Challenge;
			Reply.ChannelID = Main->GetGuid();
			TArray<uint8> Out;
			FVeskIOStream OutStream(Out);
			OutStream << Reply;
			Main->Send(Out);
			Connetion->LinkType = EVeskConnetionLinkType::LINK_VERIFICATION;
			Connetion->LastHeartBeatTime = FPlatformTime::Seconds();
			if (FVeskPeerLog::Allow(EVeskPeerLine::Verified, PeerIP))
			{
				UE_LOG(LogVeskNetChannel, Display, TEXT("[Challenge] Version Verification succeeded. The server sent a challenge protocol. Client[IP:%s Port:%d]"), *IP, Port);
				UE_LOG(LogVeskNetChannel, Display, TEXT("[Challenge] Reset new hop time of client."));
			}
			return;
		}
		case VP_Login:
		{
			// Only after this slot's Hello was accepted (a repeated Login answers again).
			if (Connetion->LinkType != EVeskConnetionLinkType::LINK_VERIFICATION && Connetion->LinkType != EVeskConnetionLinkType::LINK_LOGIN)
			{
				VESK_PEER_LOG(EVeskPeerLine::OutOfTurn, PeerIP, Warning, TEXT("[Login] A login before the version check is ignored. Client [IP:%s Port:%d]"), *IP, Port);
				return;
			}
			TArray<FGuid> Guids;
			Stream >> Guids;
			// A zero GUID would leave the slot's channel idle and deaf.
			if (Guids.Num() == 0 || !Guids[0].IsValid())
			{
				const FString Text = TEXT("Client ID is empty");
				SendRefusal(Connetion, VP_Failure, Text);
				Notify(HAND_SHAKE_FAIL, Text);
				Connetion->Close();
				return;
			}
			Main->GetGuid() = Guids[0];
			Connetion->LinkType = EVeskConnetionLinkType::LINK_LOGIN;
			LoggedIn.Add(Connetion->GetAddrKey());
			ProtocolHead Reply;
			Reply.ProtocolNumber = VP_Welcom;
			Reply.ChannelID = Main->GetGuid();
			TArray<uint8> Out;
			FVeskIOStream OutStream(Out);
			OutStream << Reply;
			Main->Send(Out);
			VESK_PEER_LOG(EVeskPeerLine::Welcomed, PeerIP, Display, TEXT("[Welcom] Accept the login request sent by the client and pass the verification. The server sends a welcome message to the client. Client [IP:%s Port:%d]"), *IP, Port);
			return;
		}
		case VP_Join:
		{
			// Only a slot whose Hello and Login this manage accepted, in that order, joins
			// (a Hello the client repeated may have put it back to the version check since).
			const bool bLoggedIn = Connetion->LinkType == EVeskConnetionLinkType::LINK_LOGIN ||
				(LoggedIn.Contains(Connetion->GetAddrKey()) && Head.ChannelID == Main->GetGuid());
			if (!bLoggedIn)
			{
				VESK_PEER_LOG(EVeskPeerLine::OutOfTurn, PeerIP, Warning, TEXT("[Join] A join before the login is ignored. Client [IP:%s Port:%d]"), *IP, Port);
				return;
			}
			Connetion->LinkType = EVeskConnetionLinkType::LINK_JOIN;
			Connetion->LastHeartBeatTime = FPlatformTime::Seconds();
			Main->InitObject();
			VESK_PEER_LOG(EVeskPeerLine::Joined, PeerIP, Display, TEXT("[Join] The current client joined successfully and began to prepare the business logic. Client [IP:%s Port:%d]"), *IP, Port);
			Notify(HAND_SHAKE_SUCCESS, FString());
			return;
		}
		default:
			// A message of a link this manage never made (it was restarted, say) from a
			// slot that never said Hello: a close on the sender's own channel tells it
			// to link anew, instead of letting it talk into the void until it times out.
			if (Connetion->LinkType == EVeskConnetionLinkType::LINK_UNINITIALIZED && Head.ProtocolNumber != VP_Close && Head.ChannelID.IsValid())
			{
				VESK_PEER_LOG(EVeskPeerLine::OutOfTurn, PeerIP, Warning, TEXT("Message %u of a link this server does not know is answered with a close. Client [IP:%s Port:%d]"), Head.ProtocolNumber, *IP, Port);
				Main->GetGuid() = Head.ChannelID;
				Connetion->Close();
			}
			return;
		}
	}

	switch (Head.ProtocolNumber)
	{
	case VP_Challenge:
	{
		TArray<FGuid> Guids;
		for (const TSharedPtr<FVeskChannel>& Channel : Connetion->Channels)
		{
			if (Channel->GetGuid().IsValid())
			{
				Guids.Add(Channel->GetGuid());
			}
		}
		ProtocolHead Reply;
		Reply.ProtocolNumber = VP_Login;
		Reply.ChannelID = Main->GetGuid();
		Reply.ParamNum = 1;
		TArray<uint8> Out;
		FVeskIOStream OutStream(Out);
		OutStream << Reply;
		OutStream << Guids;
		Main->Send(Out);
		Connetion->LinkType = EVeskConnetionLinkType::LINK_LOGIN;
		UE_LOG(LogVeskNetChannel, Display, TEXT("[Login] Accept the server version Verification success, send login request to the server. Server [IP:%s Port:%d]"), *IP, Port);
		return;
	}
	case VP_Welcom:
	{
		Connetion->LinkType = EVeskConnetionLinkType::LINK_JOIN;
		ProtocolHead Reply;
		Reply.ProtocolNumber = VP_Join;
		Reply.ChannelID = Main->GetGuid();
		TArray<uint8> Out;
		FVeskIOStream OutStream(Out);
		OutStream << Reply;
		Main->Send(Out);
		Connetion->bHeartBeat = 1;
		Connetion->HeartBeatTime = 0.0;
		Connetion->LastRecvTime = FPlatformTime::Seconds();
		UE_LOG(LogVeskNetChannel, Display, TEXT("[Join] The client receives the welcon message and starts to send heartbeat to the server and [join] request to the server. Server [IP:%s Port:%d]"), *IP, Port);
		Notify(HAND_SHAKE_SUCCESS, FString());
		return;
	}
	case VP_Failure:
	case VP_VersionMismatch:
	{
		FString Text;
		Stream >> Text;
		UE_LOG(LogVeskNetChannel, Error, TEXT("Server sends error message: %s"), *Text);
		Notify(HAND_SHAKE_FAIL, Text);
		Connetion->Close();
		return;
	}
	default:
		return;
	}
}

void FVeskUDPManage::AskAgain(const TSharedPtr<FVeskConnetion>& Connetion, double Now)
{
	const double Interval = (double)Config().RepackagingTime;
	for (auto& Pair : Connetion->RecvPackages)
	{
		FVeskRecvPackage& Entry = Pair.Value;
		if (Now - Entry.LastAsked >= Interval)
		{
			Entry.LastAsked = Now;
			SendReply(Connetion, Entry.Head, Entry.NextIndex == 0 ? VP_ReadytoAccept : VP_Send, Entry.NextIndex);
		}
	}
}

void FVeskUDPManage::OnConnetionClosed(FVeskConnetion& Connetion)
{
	if (Connetion.ConnetionType != EVeskConnetionType::CONNETION_LISTEN)
	{
		return;
	}
	const FVeskAddrKey Key = Connetion.GetAddrKey();
	if (const int32* Found = SlotOfAddr.Find(Key))
	{
		if (Connetions.IsValidIndex(*Found) && Connetions[*Found].Get() == &Connetion)
		{
			SlotOfAddr.Remove(Key);
			LoggedIn.Remove(Key);
		}
	}
	// The slot is free for the next address.
	Connetion.bLock = 0;
}

void FVeskUDPManage::ExpireSlots(double Now)
{
	// Once a second is enough for states that live tens of seconds.
	if (Now - LastExpireCheck < 1.0)
	{
		return;
	}
	LastExpireCheck = Now;
	FVeskPeerLog::Flush(Now);
	const FVeskConfigInfo& Info = Config();
	// A slot taken by an address that never joins is given back.
	const double PendingLimit = FMath::Min((double)Info.OutTimeLink, 2.0 * (double)Info.HeartBeatTimeTnterval);
	if (MainConnetion.IsValid())
	{
		MainConnetion->ExpireRecvState(Now);
	}
	for (int32 i = 0; i < Connetions.Num() && Socket != nullptr; ++i)
	{
		TSharedPtr<FVeskConnetion> Slot = Connetions[i];
		if (!Slot->bLock)
		{
			continue;
		}
		Slot->ExpireRecvState(Now);
		if (Slot->LinkType != EVeskConnetionLinkType::LINK_JOIN && Now - Slot->LastRecvTime > PendingLimit)
		{
			VESK_PEER_LOG(EVeskPeerLine::SlotGivenBack, Slot->GetAddrKey().IP, Display, TEXT("A client that did not join in time gives its slot back. Client[IP:%s Port:%d]"), *Slot->GetIPText(), Slot->GetPortValue());
			Slot->Close();
		}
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
	Subsystem->DestroySocket(Socket);
	Socket = nullptr;
	for (const TSharedPtr<FVeskConnetion>& Slot : Connetions)
	{
		Slot->Socket = nullptr;
	}
	if (MainConnetion.IsValid())
	{
		MainConnetion->Socket = nullptr;
	}
	return true;
}
