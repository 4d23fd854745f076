// A connection: one peer of a manage, with its channels, handshake state,
// heartbeat and time-outs, and the package layer's receive state.
#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"
#include "Templates/SharedPointer.h"
#include "VeskNetChannelType.h"

class FInternetAddr;
class FSocket;
class FVeskChannel;
class FVeskNetManage;

// A message arriving through the package layer, gathered part by part.
struct FVeskRecvPackage
{
	int32 BodySize = 0;
	TArray<uint8> Data;
	// The part asked for next. A part ahead of it is kept in Ahead until the
	// gap before it fills; every part is answered with a request for this one.
	int32 NextIndex = 0;
	TMap<int32, TArray<uint8>> Ahead;
	int32 AheadBytes = 0;
	double LastActive = 0.0;
	// The announcement's head, to ask again for the next part when nothing comes.
	PackageHead Head;
	double LastAsked = 0.0;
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
	FVeskChannel* FindChannel(const FGuid& ChannelID) const;
	// The channel that holds the send package, when the GUID no longer names it.
	FVeskChannel* FindChannelOfPackage(const FGuid& ChannelID, const FGuid& PackageID) const;
	FVeskAddrKey GetAddrKey() const;
	FString GetIPText() const;
	int32 GetPortValue() const;
	// Taken by an address, or holding state worth closing.
	bool IsInUse() const;

	// Package layer receive state of this peer.
	TMap<FGuid, FVeskRecvPackage> RecvPackages;
	// Messages finished here lately, so a lost completion is answered again.
	TMap<FGuid, double> FinishedPackages;
	void RememberFinished(const FGuid& PackageID, double Now);
	void ExpireRecvState(double Now);
	void ResetRecvState();

	TArray<TSharedPtr<FVeskChannel>> Channels;
	EVeskConnetionLinkType LinkType = EVeskConnetionLinkType::LINK_UNINITIALIZED;
	EVeskNetLinkState NetLinkState = EVeskNetLinkState::LINKSTATE_LISTEN;
	EVeskConnetionType ConnetionType = EVeskConnetionType::CONNETION_LISTEN;
	FSocket* Socket = nullptr;
	TSharedPtr<FInternetAddr> RemoteAddr;
	uint8 bLock : 1;
	uint8 bHeartBeat : 1;
	double HeartBeatTime = 0.0;
	double LastHeartBeatTime = 0.0;
	double HelloTime = 0.0;
	double LinkTime = 0.0;
	// Platform seconds of the last datagram from the peer.
	double LastRecvTime = 0.0;
	FVeskNetManage* Manage = nullptr;
};

class VESKNETCHANNEL_API FVeskUDPConnetion : public FVeskConnetion
{
public:
	virtual void Send(TArray<uint8>& Datagram) override;
};
