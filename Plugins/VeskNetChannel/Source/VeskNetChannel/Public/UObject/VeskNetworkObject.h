// The network object of a channel: it calls the program back for every message received there.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "UObject/Object.h"
#include "UObject/ObjectMacros.h"
#include "VeskNetChannelType.h"

class FVeskChannel;
class FVeskConnetion;
class FVeskNetManage;

DECLARE_MULTICAST_DELEGATE_TwoParams(FVeskRecvProtocolDelegate, uint32, FVeskChannel*);

UCLASS()
class VESKNETCHANNEL_API UVeskNetworkObject : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UVeskNetworkObject, UObject)

public:
	UPROPERTY()
	EVeskNetLinkState LinkState = EVeskNetLinkState::LINKSTATE_LISTEN;

	FVeskRecvProtocolDelegate RecvDelegate;
	// The channel that made the object and owns it.
	FVeskChannel* Channel = nullptr;

	virtual void Init();
	virtual void Tick(float DeltaTime);
	// Unbinds every listener; a subclass calls this first.
	virtual void Close();
	// Tells every listener, the one added last first; a subclass calls this first.
	virtual void RecvProtocol(uint32 ProtocolNumber);

	TSharedPtr<FVeskConnetion> GetConnetion() const;
	// True for the object of the manage's own main connection.
	bool IsMainConnetion() const;
	FVeskNetManage* GetManage() const;
	// IPv4 address and port of the main connection's peer, and the main channel's GUID.
	bool GetPeerAddress(FVeskAddrInfo& OutAddr) const;
};

// Made by the channel and kept alive by it until the channel closes.
UVeskNetworkObject* VeskMakeNetworkObject(UClass* Class);
void VeskReleaseNetworkObject(UVeskNetworkObject* Object);
