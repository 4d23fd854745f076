// A manage: one UDP endpoint of the net channel, listening or connecting.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "VeskNetChannelType.h"

class FInternetAddr;
class FSocket;
class FVeskChannel;
class FVeskConnetion;
class UClass;
class UVeskController;

DECLARE_DELEGATE_TwoParams(FVeskNetErrorDelegate, EVeskNetErrorType, const FString&);

class VESKNETCHANNEL_API FVeskNetManage
{
public:
	FVeskNetManage() = default;
	virtual ~FVeskNetManage();

	virtual bool Init(const FString& Host, uint32 Port) { return false; }
	virtual bool Init(FVeskAddrKey& Addr) { return Init(Addr.IP, Addr.Port); }
	virtual bool Init(uint32 IP, uint32 Port) { return false; }
	virtual bool Init(uint32 Port) { return false; }
	virtual void Tick(float DeltaTime) {}
	virtual void CloseConnetion(TSharedPtr<FInternetAddr> Addr) {}
	virtual void CloseConnetion(FVeskAddrKey& Addr) {}
	virtual void Close() {}
	virtual bool DestroySocket() { return false; }
	virtual uint32 GetStatId() const { return 0; }
	virtual void VerificationRecv(const TSharedPtr<FVeskConnetion>& Connetion, uint8* Data, int32 Size) {}
	// A peer slot gave up its address (closed); the listening side frees it.
	virtual void OnConnetionClosed(FVeskConnetion& Connetion) {}
	// The socket every connection of the manage sends through; null without one.
	virtual FSocket* GetSocket() const { return nullptr; }
	// Keeps a datagram to send with the others of the same tick, in order;
	// false when the manage sends each at once (then the caller sends it).
	virtual bool KeepToSend(const TArray<uint8>& Datagram, const FVeskAddrKey& To) { return false; }

	// The main channel of the main connection; null without one.
	FVeskChannel* GetChannel() const;
	// The main channel's object when it is a UVeskController; null otherwise.
	UVeskController* GetController() const;
	// Raises a link notification when the host has bound the delegate.
	void Notify(EVeskNetErrorType Type, const FString& Message);
	bool IsInit() const { return bInit; }

	FVeskNetErrorDelegate NetErrorDelegate;
	UClass* NetworkObjectClass = nullptr;
	EVeskNetLinkState NetLinkState = EVeskNetLinkState::LINKSTATE_LISTEN;
	TSharedPtr<FVeskConnetion> MainConnetion;
	TArray<TSharedPtr<FVeskConnetion>> Connetions;
	bool bInit = false;
	// A listening manage bound to 127.0.0.1 only, so no other machine reaches it.
	bool bListenLoopbackOnly = false;
};

// Null for a socket type that is neither UDP nor TCP; both make a UDP manage.
VESKNETCHANNEL_API FVeskNetManage* CreateManage(EVeskNetLinkState LinkState, EVeskSocketType SocketType);
// Closes and deletes; null is ignored.
VESKNETCHANNEL_API void DestroyManage(FVeskNetManage* Manage);
