// A connection: one peer of a manage, with its channels, handshake state,
// heartbeat and time-outs, and the package layer's receive state.
#pragma once

#include "Channel/VeskChannel.h"
#include "CoreMinimal.h"
#include "Misc/Guid.h"
#include "Templates/SharedPointer.h"
#include "Templates/UniquePtr.h"
#include "VeskLeanMap.h"
#include "VeskNetChannelType.h"

class FSocket;
class FVeskNetManage;

// A message arriving through the package layer, gathered fragment by fragment.
struct FVeskRecvPackage
{
	int32 BodySize = 0;
	TArray<uint8> Data;
	// The fragment asked for next. A fragment ahead of it is kept in Ahead until the
	// gap before it fills; every fragment is answered with a request for this one.
	int32 NextIndex = 0;
	TMap<int32, TArray<uint8>> Ahead;
	int32 AheadBytes = 0;
	double LastActive = 0.0;
	// The announcement's head, to ask again for the next fragment when nothing comes.
	PackageHead Head;
	double LastAsked = 0.0;
};

// Ids of the messages a peer finished lately, each with the time it was last
// seen, sorted by id: a lookup is a binary search, an id costs 24 bytes and
// no id costs nothing.
class VESKNETCHANNEL_API FVeskFinishedIds
{
public:
	int32 Num() const { return Entries.Num(); }
	bool Contains(const FGuid& Id) const { return Find(Id) != nullptr; }
	double* Find(const FGuid& Id);
	const double* Find(const FGuid& Id) const;
	// Id seen at Now; with Limit ids kept, the one seen longest ago makes room.
	void Remember(const FGuid& Id, double Now, int32 Limit);
	// Forgets the ids last seen before Cutoff.
	void ForgetBefore(double Cutoff);
	void Empty();

private:
	struct FEntry
	{
		FGuid Id;
		double Seen = 0.0;
	};
	// The place of Id, or where it would go.
	int32 LowerBound(const FGuid& Id) const;
	TArray<FEntry> Entries;
};

class VESKNETCHANNEL_API FVeskConnetion : public TSharedFromThis<FVeskConnetion>
{
public:
	FVeskConnetion();
	virtual ~FVeskConnetion();

	virtual void Init();
	virtual void Tick(float DeltaTime);
	virtual void LinkTick(float DeltaTime);
	virtual void Close();
	// Scrambles a copy when a SecretKey is set; the UDP kind then sends it.
	virtual void Send(TArray<uint8>& Datagram);
	virtual void Recv(const FGuid& ChannelID, TArray<uint8>& Message);
	virtual void Analysis(uint8* Data, int32 Size);
	virtual void SendHello();

	// Package-layer resends of a connection that has not joined yet.
	void TickHandshake(float DeltaTime);

	FVeskChannel* GetMainChannel() const;
	// Channel Index (below MaxChannels), made on first use; null outside the range.
	FVeskChannel* GetChannelAt(int32 Index);
	// Channels made so far, the main one included; ChannelAt(0) is the main one.
	int32 NumChannels() const { return 1 + (ExtraChannels ? ExtraChannels->Num() : 0); }
	FVeskChannel* ChannelAt(int32 Index) const;
	FVeskChannel* FindChannel(const FGuid& ChannelID) const;
	// The channel that holds the send package, when the GUID no longer names it.
	FVeskChannel* FindChannelOfPackage(const FGuid& ChannelID, const FGuid& PackageID) const;
	FVeskAddrKey GetAddrKey() const;
	FString GetIPText() const;
	int32 GetPortValue() const;
	// Taken by an address, or holding state worth closing.
	bool IsInUse() const;

	// Package layer receive state of this peer.
	TVeskLeanMap<FGuid, FVeskRecvPackage> RecvPackages;
	// Messages finished here lately, so a lost completion is answered again.
	FVeskFinishedIds FinishedPackages;
	void RememberFinished(const FGuid& PackageID, double Now);
	void ExpireRecvState(double Now);
	void ResetRecvState();

	EVeskConnetionLinkType LinkType = EVeskConnetionLinkType::LINK_UNINITIALIZED;
	EVeskNetLinkState NetLinkState = EVeskNetLinkState::LINKSTATE_LISTEN;
	EVeskConnetionType ConnetionType = EVeskConnetionType::CONNETION_LISTEN;
	uint8 bLock : 1;
	uint8 bHeartBeat : 1;
	// The listening side accepted this slot's Hello and then its Login: only
	// then may it join, also when a repeated Hello of its crossed our Welcom.
	uint8 bLoggedIn : 1;
	// The peer's IPv4 address and port, held inline (0.0.0.0 port 0 while none).
	FVeskAddrKey RemoteAddr;
	double HeartBeatTime = 0.0;
	double LastHeartBeatTime = 0.0;
	double HelloTime = 0.0;
	double LinkTime = 0.0;
	// Platform seconds of the last datagram from the peer.
	double LastRecvTime = 0.0;
	FVeskNetManage* Manage = nullptr;
	// The manage's socket, which every connection of it sends through; null without one.
	FSocket* GetSocket() const;

private:
	// Inline, as every connection has it; the others are made on first use.
	FVeskChannel MainChannel;
	TUniquePtr<TArray<TSharedPtr<FVeskChannel>>> ExtraChannels;
};

class VESKNETCHANNEL_API FVeskUDPConnetion : public FVeskConnetion
{
public:
	virtual void Send(TArray<uint8>& Datagram) override;
};
