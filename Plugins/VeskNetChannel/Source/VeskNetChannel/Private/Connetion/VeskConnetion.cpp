/*
 * Keeps the state of one peer link and moves its messages both ways. Incoming bytes enter at
 * Analysis, which settles heartbeats itself and passes the rest to Recv, where the channel GUID
 * picks the channel that handles them. Outgoing bytes reach Send, which applies the key in place
 * before the UDP version hands them to the manager or the socket. Init must run on a shared
 * instance before traffic. On the connecting side SendHello then starts the handshake that
 * LinkTick repeats, and Tick takes over once the link has joined. Close returns the object to its
 * idle state.
 */
#include "Connetion/VeskConnetion.h"

#include "Async/Async.h"
#include "Channel/VeskChannel.h"
#include "CoreGlobals.h"
#include "Global/VeskNetGlobalInfo.h"
#include "HAL/PlatformTime.h"
#include "IPAddress.h"
#include "Manage/VeskNetManage.h"
#include "Manage/VeskPeerLog.h"
#include "SocketSubsystem.h"
#include "Sockets.h"
#include "Stream/VeskIOStream.h"
#include "UObject/VeskController.h"
#include "VeskInternetAddr.h"
#include "VeskNetChannel.h"

#include <algorithm>
#include <cstring>

// Finished ids

int32 FVeskFinishedIds::LowerBound(const FGuid& Id) const
{
	// Entries stays sorted by Id, so this is a binary search. The result is the place of Id or, if
	// absent, the place where it must be inserted; it equals Entries.Num() when all ids are
	// smaller.
	const FEntry* First = Entries.GetData();
	return (int32)(std::lower_bound(First, First + Entries.Num(), Id, [](const FEntry& Entry, const FGuid& Key) { return Entry.Id < Key; }) - First);
}

// The returned pointer goes into the array itself, so it holds only until the next insert or
// removal.
double* FVeskFinishedIds::Find(const FGuid& Id)
{
	const int32 At = LowerBound(Id);
	return At < Entries.Num() && Entries[At].Id == Id ? &Entries[At].Seen : nullptr;
}

const double* FVeskFinishedIds::Find(const FGuid& Id) const
{
	return const_cast<FVeskFinishedIds*>(this)->Find(Id);
}

void FVeskFinishedIds::Remember(const FGuid& Id, double Now, int32 Limit)
{
	// A known id only gets a fresh time: no duplicate is stored, and repeated sightings keep it
	// from being the oldest.
	if (double* Seen = Find(Id))
	{
		*Seen = Now;
		return;
	}
	if (Entries.Num() >= Limit && Entries.Num() > 0)
	{
		// The array is ordered by id and not by time, so the oldest entry takes a full scan. This
		// cost arises only for a new id when the list is full.
		int32 Oldest = 0;
		for (int32 i = 1; i < Entries.Num(); ++i)
		{
			Oldest = Entries[i].Seen < Entries[Oldest].Seen ? i : Oldest;
		}
		Entries.RemoveAt(Oldest);
	}
	if (Entries.Num() == Entries.Max())
	{
		// Most peers hold a few ids (their handshake's): room for one more at a
		// time up to a few, then twice as much.
		Entries.Reserve(Entries.Num() < 4 ? Entries.Num() + 1 : 2 * Entries.Num());
	}
	// The position is looked up here and not earlier, because the eviction above may have shifted
	// the entries.
	Entries.Insert(FEntry{Id, Now}, LowerBound(Id));
}

// An entry seen exactly at Cutoff stays. Removal keeps the order of the remaining entries, which
// LowerBound depends on.
void FVeskFinishedIds::ForgetBefore(double Cutoff)
{
	Entries.RemoveAll([Cutoff](const FEntry& Entry) { return Entry.Seen < Cutoff; });
	if (Entries.Num() == 0)
	{
		// Gives the memory back too, so a peer that has gone quiet holds no array.
		Entries.Empty();
	}
}

void FVeskFinishedIds::Empty()
{
	Entries.Empty();
}

// Connection

FVeskConnetion::FVeskConnetion()
	: bLock(0)
	, bHeartBeat(0)
	, bLoggedIn(0)
{
}

// Creates channels on demand up to Index, within the configured limit. With only the main channel
// present, index 2 adds two channels, stored at ExtraChannels[0] and [1]. Index 0 is valid
// whatever the limit says.
FVeskChannel* FVeskConnetion::GetChannelAt(int32 Index)
{
	if (Index < 0 || Index >= FMath::Max(1, FVeskNetGlobalInfo::Get()->GetInfo().MaxChannels))
	{
		return nullptr;
	}
	while (NumChannels() <= Index)
	{
		if (!ExtraChannels)
		{
			ExtraChannels = MakeUnique<TArray<TSharedPtr<FVeskChannel>>>();
		}
		TSharedPtr<FVeskChannel> Channel = MakeShared<FVeskChannel>();
		Channel->SetConnetion(AsShared());
		ExtraChannels->Add(Channel);
	}
	return ChannelAt(Index);
}

// Index 0 is the embedded main channel and index n is ExtraChannels[n - 1]. Unlike GetChannelAt it
// never creates one; an index past the end gives null.
FVeskChannel* FVeskConnetion::ChannelAt(int32 Index) const
{
	if (Index == 0)
	{
		return const_cast<FVeskChannel*>(&MainChannel);
	}
	return ExtraChannels && ExtraChannels->IsValidIndex(Index - 1) ? (*ExtraChannels)[Index - 1].Get() : nullptr;
}

FVeskConnetion::~FVeskConnetion() = default;

FSocket* FVeskConnetion::GetSocket() const
{
	return Manage != nullptr ? Manage->GetSocket() : nullptr;
}

FVeskChannel* FVeskConnetion::GetMainChannel() const
{
	return ChannelAt(0);
}

FVeskChannel* FVeskConnetion::FindChannel(const FGuid& ChannelID) const
{
	// Closed channels have a zero GUID, so a zero id would otherwise match the first of them.
	if (!ChannelID.IsValid())
	{
		return nullptr;
	}
	for (int32 i = 0; i < NumChannels(); ++i)
	{
		if (ChannelAt(i)->GetGuid() == ChannelID)
		{
			return ChannelAt(i);
		}
	}
	return nullptr;
}

FVeskChannel* FVeskConnetion::FindChannelOfPackage(const FGuid& ChannelID, const FGuid& PackageID) const
{
	if (FVeskChannel* Channel = FindChannel(ChannelID))
	{
		return Channel;
	}
	// The listening side renames its main channel at login; answers to what it
	// sent before still find the package.
	for (int32 i = 0; i < NumChannels(); ++i)
	{
		if (ChannelAt(i)->HasSendPackage(PackageID))
		{
			return ChannelAt(i);
		}
	}
	return nullptr;
}

FVeskAddrKey FVeskConnetion::GetAddrKey() const
{
	return RemoteAddr;
}

FString FVeskConnetion::GetIPText() const
{
	return FVeskInternetAddr(RemoteAddr.IP, (int32)RemoteAddr.Port).ToString(false);
}

int32 FVeskConnetion::GetPortValue() const
{
	return (int32)RemoteAddr.Port;
}

// Tells whether the object is taken: by a lock, by a started link, or by a channel that still has
// a GUID or a network object. Close relies on it to do nothing on an idle connection.
bool FVeskConnetion::IsInUse() const
{
	if (bLock || LinkType != EVeskConnetionLinkType::LINK_UNINITIALIZED)
	{
		return true;
	}
	for (int32 i = 0; i < NumChannels(); ++i)
	{
		if (ChannelAt(i)->GetGuid().IsValid() || ChannelAt(i)->GetNetworkObject() != nullptr)
		{
			return true;
		}
	}
	return false;
}

void FVeskConnetion::RememberFinished(const FGuid& PackageID, double Now)
{
	// Beyond 4096 ids the one seen longest ago makes room for the new one.
	FinishedPackages.Remember(PackageID, Now, 4096);
}

// Drops partly received packages and finished ids that have been idle too long. They are kept for
// OutTimeLink but at least 60 seconds: a setting of 20 keeps them 60 seconds, a setting of 120
// keeps them 120.
void FVeskConnetion::ExpireRecvState(double Now)
{
	const double Keep = FMath::Max(60.0, (double)FVeskNetGlobalInfo::Get()->GetInfo().OutTimeLink);
	for (auto It = RecvPackages.CreateIterator(); It; ++It)
	{
		if (Now - It.Value().LastActive > Keep)
		{
			It.RemoveCurrent();
		}
	}
	RecvPackages.Release();
	FinishedPackages.ForgetBefore(Now - Keep);
}

void FVeskConnetion::ResetRecvState()
{
	RecvPackages.Empty();
	FinishedPackages.Empty();
}

// Prepares the connection for a new peer. AsShared needs a shared pointer that already owns this
// object, so this work cannot move into the constructor.
void FVeskConnetion::Init()
{
	for (int32 i = 0; i < NumChannels(); ++i)
	{
		ChannelAt(i)->SetConnetion(AsShared());
	}
	// Ids remembered from a former peer must not affect the packages of the next one.
	ResetRecvState();
	FVeskChannel* Main = GetMainChannel();
	if (Main == nullptr)
	{
		return;
	}
	UClass* Class = Manage != nullptr ? Manage->NetworkObjectClass : nullptr;
	// The class set on the manager comes first; the delegate is asked only when there is none.
	if (Class == nullptr && GetControllerClassDelegate().IsBound())
	{
		Class = GetControllerClassDelegate().Execute();
	}
	if (IsInGameThread())
	{
		Main->CreateNetworkObject(Class, UVeskController::StaticClass());
	}
	else
	{
		// Network objects are created on the game thread. The weak pointer lets the connection be
		// destroyed before the task runs, in which case nothing is created. On this path the main
		// channel gets its GUID and is initialised without waiting for the object.
		TWeakPtr<FVeskConnetion> Weak = AsShared();
		AsyncTask(ENamedThreads::GameThread, [Weak, Class]()
		{
			if (TSharedPtr<FVeskConnetion> Pinned = Weak.Pin())
			{
				if (FVeskChannel* Channel = Pinned->GetMainChannel())
				{
					Channel->CreateNetworkObject(Class, UVeskController::StaticClass());
				}
			}
		});
	}
	Main->GetGuid() = FGuid::NewGuid();
	Main->Init();
}

// Sends the head with one parameter, the version text, and moves the link to verification. That
// state is what makes LinkTick count, so the first hello has to come from outside LinkTick.
void FVeskConnetion::SendHello()
{
	FVeskChannel* Main = GetMainChannel();
	if (Main == nullptr)
	{
		return;
	}
	TArray<uint8> Message;
	FVeskIOStream Stream(Message);
	Stream << Main->MakeHead(VP_Hello, 1);
	Stream << FVeskNetGlobalInfo::Get()->GetInfo().Version;
	Main->Send(Message);
	LinkType = EVeskConnetionLinkType::LINK_VERIFICATION;
	UE_LOG(LogVeskNetChannel, Display, TEXT("The client sends [Hello] to the server[IP:%s Port:%i]."), *GetIPText(), GetPortValue());
}

// Drives the handshake of the connecting side. With an interval of 2 and an OutTimeLink of 10, a
// hello goes out about every 2 seconds and the attempt ends after about 10. Repeating the hello
// leaves LinkTime alone, so retries do not extend the limit.
void FVeskConnetion::LinkTick(float DeltaTime)
{
	if (NetLinkState != EVeskNetLinkState::LINKSTATE_CONNET)
	{
		return;
	}
	if (LinkType == EVeskConnetionLinkType::LINK_JOIN || LinkType == EVeskConnetionLinkType::LINK_UNINITIALIZED)
	{
		// Clearing both timers while idle or joined gives the next attempt its full time.
		HelloTime = 0.0;
		LinkTime = 0.0;
		return;
	}
	const FVeskConfigInfo& Info = FVeskNetGlobalInfo::Get()->GetInfo();
	HelloTime += DeltaTime;
	if (HelloTime >= (double)Info.HeartBeatTimeTnterval)
	{
		HelloTime = 0.0;
		SendHello();
		UE_LOG(LogVeskNetChannel, Display, TEXT("Client trying to link [Hello] to the server[IP:%s Port:%i]."), *GetIPText(), GetPortValue());
	}
	LinkTime += DeltaTime;
	if (LinkTime >= (double)Info.OutTimeLink)
	{
		LinkTime = 0.0;
		UE_LOG(LogVeskNetChannel, Error, TEXT("The server is not responding,Maybe the link address is wrong or the server is wrong [IP:%s Port:%i]"), *GetIPText(), GetPortValue());
		if (Manage != nullptr)
		{
			// The timeout is reported before the manager closes.
			Manage->Notify(TIME_OUT, TEXT("Link timeout."));
			Manage->Close();
		}
	}
}

// Ticks the open channels and then watches for a dead peer: a joined client sends heartbeats and
// checks for silence, while a listening side's connection closes when heartbeats stop.
void FVeskConnetion::Tick(float DeltaTime)
{
	// The channel list is fixed for the connection's life; a close inside a
	// channel's tick only zeroes GUIDs.
	for (int32 i = 0; i < NumChannels(); ++i)
	{
		if (ChannelAt(i)->GetGuid().IsValid())
		{
			ChannelAt(i)->Tick(DeltaTime);
		}
	}
	const FVeskConfigInfo& Info = FVeskNetGlobalInfo::Get()->GetInfo();
	if (NetLinkState == EVeskNetLinkState::LINKSTATE_CONNET)
	{
		// Until the join, LinkTick does the timing, so neither heartbeats nor the silence check
		// apply yet.
		if (LinkType != EVeskConnetionLinkType::LINK_JOIN)
		{
			return;
		}
		if (bHeartBeat)
		{
			HeartBeatTime += DeltaTime;
			if (HeartBeatTime >= (double)Info.HeartBeatTimeTnterval)
			{
				HeartBeatTime = 0.0;
				FVeskChannel* Main = GetMainChannel();
				if (Main != nullptr && Main->GetGuid().IsValid())
				{
					Main->SendHead(VP_HeartBeat);
					if (Info.bPrintHeartBeat)
					{
						UE_LOG(LogVeskNetChannel, Display, TEXT("[HeartBeat] Send heartbeat. Server [IP:%s Port:%d]"), *GetIPText(), GetPortValue());
					}
				}
			}
		}
		// The package layer answers every heartbeat, so a server silent for
		// longer than it would wait for us is gone; the extra interval lets its
		// own close arrive first. Without the package layer silence tells nothing.
		if (Info.bSlidingWindow && FPlatformTime::Seconds() - LastRecvTime > (double)Info.OutTimeLink + (double)Info.HeartBeatTimeTnterval)
		{
			UE_LOG(LogVeskNetChannel, Error, TEXT("The server is not responding,Maybe the link address is wrong or the server is wrong [IP:%s Port:%i]"), *GetIPText(), GetPortValue());
			if (Manage != nullptr)
			{
				Manage->Notify(TIME_OUT, TEXT("Link timeout."));
				Manage->Close();
			}
		}
		return;
	}
	// LastHeartBeatTime moves when Analysis sees a heartbeat, so other messages do not renew it
	// there. Clock time is compared, not summed frame times.
	if (ConnetionType == EVeskConnetionType::CONNETION_LISTEN && FPlatformTime::Seconds() - LastHeartBeatTime > (double)Info.OutTimeLink)
	{
		Close();
	}
}

// Advances only the package work of the open channels, without the heartbeats and timeouts of
// Tick.
void FVeskConnetion::TickHandshake(float DeltaTime)
{
	for (int32 i = 0; i < NumChannels(); ++i)
	{
		if (ChannelAt(i)->GetGuid().IsValid())
		{
			ChannelAt(i)->TickPackages(DeltaTime);
		}
	}
}

// Entry point for a received message; one too short for a head is dropped. On the listening side
// heartbeat and close end here, while a client ignores heartbeats but passes a close on to its
// channel.
void FVeskConnetion::Analysis(uint8* Data, int32 Size)
{
	ProtocolHead Head;
	if (!VeskReadRecord(Data, Size, Head))
	{
		return;
	}
	const FVeskConfigInfo& Info = FVeskNetGlobalInfo::Get()->GetInfo();
	if (NetLinkState == EVeskNetLinkState::LINKSTATE_LISTEN)
	{
		if (Head.ProtocolNumber == VP_HeartBeat)
		{
			LastHeartBeatTime = FPlatformTime::Seconds();
			if (Info.bPrintHeartBeat)
			{
				UE_LOG(LogVeskNetChannel, Display, TEXT("[HeartBeat] Recv heartbeat. Client [IP:%s Port:%d]"), *GetIPText(), GetPortValue());
			}
			return;
		}
		if (Head.ProtocolNumber == VP_Close)
		{
			Close();
			return;
		}
	}
	else if (Head.ProtocolNumber == VP_HeartBeat)
	{
		return;
	}
	TArray<uint8> Message;
	// A copy of its own lets the channel take over the array without holding on to the caller's
	// buffer.
	Message.Append(Data, Size);
	Recv(Head.ChannelID, Message);
}

void FVeskConnetion::Recv(const FGuid& ChannelID, TArray<uint8>& Message)
{
	FVeskChannel* Channel = FindChannel(ChannelID);
	ProtocolHead Head;
	if (Channel == nullptr || !VeskReadRecord(Message.GetData(), Message.Num(), Head))
	{
		return;
	}
	if (Head.ParamNum != 0)
	{
		// The parameters must be in the channel before RecvProtocol runs the handler. The move
		// leaves Message unusable for the caller, which is why Head was read first.
		Channel->SetRecvMessage(MoveTemp(Message));
	}
	Channel->RecvProtocol(Head.ProtocolNumber);
}

// Ends the link in a fixed order. The close message needs the channel's GUID and the remote
// address, so it goes out before either is cleared.
void FVeskConnetion::Close()
{
	if (!IsInUse())
	{
		return;
	}
	for (int32 i = 0; i < NumChannels(); ++i)
	{
		ChannelAt(i)->CloseObject();
	}
	if (FVeskChannel* Main = GetMainChannel())
	{
		Main->SendHead(VP_Close, true);
	}
	VESK_PEER_LOG(EVeskPeerLine::Closed, GetAddrKey().IP, Display, TEXT("[Close] Connetion Close.Socket :[IP:%s Port:%d]"), *GetIPText(), GetPortValue());
	HeartBeatTime = 0.0;
	bHeartBeat = 0;
	for (int32 i = 0; i < NumChannels(); ++i)
	{
		ChannelAt(i)->Close();
	}
	LinkType = EVeskConnetionLinkType::LINK_UNINITIALIZED;
	bLoggedIn = 0;
	ResetRecvState();
	if (Manage != nullptr)
	{
		// Frees a peer slot for the next address.
		Manage->OnConnetionClosed(*this);
	}
	RemoteAddr = FVeskAddrKey();
}

// Changes the caller's array in place. Key bytes 0x12 and 0x34 combine to 0x26, so 0x41 becomes
// 0x67. A second pass would restore the plain bytes, so a datagram goes through here once per
// transmission.
void FVeskConnetion::Send(TArray<uint8>& Datagram)
{
	FVeskNetGlobalInfo* Global = FVeskNetGlobalInfo::Get();
	if (Global->HasKey())
	{
		// Each byte XORed with every key byte in turn is one XOR with their combination.
		const uint8 Key = Global->GetCombinedKey();
		for (uint8& Byte : Datagram)
		{
			Byte ^= Key;
		}
	}
}

void FVeskUDPConnetion::Send(TArray<uint8>& Datagram)
{
	// The key comes first, so a datagram kept by the manager is already encoded.
	FVeskConnetion::Send(Datagram);
	FSocket* Socket = GetSocket();
	// The any-address names no peer.
	if (Socket == nullptr || RemoteAddr.IP == 0)
	{
		return;
	}
	// True means the manager has taken charge of the datagram, and sending it here as well would
	// duplicate it.
	if (Manage != nullptr && Manage->KeepToSend(Datagram, RemoteAddr))
	{
		return;
	}
	int32 BytesSent = 0;
	if (!Socket->SendTo(Datagram.GetData(), Datagram.Num(), BytesSent, FVeskInternetAddr(RemoteAddr.IP, (int32)RemoteAddr.Port)))
	{
		UE_LOG(LogVeskNetChannel, Error, TEXT(" Send Error!,Please check whether the peer address is correct"));
		return;
	}
	if (FVeskNetGlobalInfo::Get()->GetInfo().bShowSendDebug)
	{
		UE_LOG(LogVeskNetChannel, Display, TEXT("SendTo %i Bytes"), BytesSent);
	}
}
