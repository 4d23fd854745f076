// The UDP manage: socket, peer slots, receive step and the package layer's receiving side.
#pragma once

#include "CoreMinimal.h"
#include "Containers/Set.h"
#include "HAL/CriticalSection.h"
#include "Manage/VeskNetManage.h"

class FSocket;
class FRunnableThread;
class FVeskNetRecvRunnable;

class VESKNETCHANNEL_API FVeskUDPManage : public FVeskNetManage
{
public:
	// Datagrams taken from the socket in one Tick at most.
	static constexpr int32 MaxDatagramsPerTick = 4096;
	// Largest message the package layer gathers.
	static constexpr int32 MaxRecvBodySize = 16 * 1024 * 1024;
	// Open receive entries of one peer.
	static constexpr int32 MaxOpenPackages = 1024;
	// Finished message ids remembered per peer.
	static constexpr int32 MaxFinishedPackages = 4096;
	// Datagrams the receive thread keeps for the next Tick.
	static constexpr int32 MaxQueuedDatagrams = 65536;

	FVeskUDPManage();
	virtual ~FVeskUDPManage() override;

	virtual bool Init(const FString& Host, uint32 Port) override;
	using FVeskNetManage::Init;
	virtual bool Init(uint32 IP, uint32 Port) override;
	virtual bool Init(uint32 Port) override { return Init((uint32)0, Port); }
	virtual void Tick(float DeltaTime) override;
	virtual void CloseConnetion(TSharedPtr<FInternetAddr> Addr) override;
	virtual void CloseConnetion(FVeskAddrKey& Addr) override;
	virtual void Close() override;
	virtual bool DestroySocket() override;
	virtual void VerificationRecv(const TSharedPtr<FVeskConnetion>& Connetion, uint8* Data, int32 Size) override;
	virtual void OnConnetionClosed(FVeskConnetion& Connetion) override;

	// The package layer step every datagram passes; true when a whole message is in OutMessage.
	bool ReadPackage(int32 Size, const uint8* Data, const TSharedPtr<FVeskConnetion>& Connetion, FGuid& OutPackageID, TArray<uint8>& OutMessage);

	// One received datagram from Source: unscramble, find or admit the peer, hand on.
	void HandleDatagram(uint8* Data, int32 Size, const FInternetAddr& Source);

	// The receive thread's side: keep a datagram for the next Tick.
	void QueueDatagram(const uint8* Data, int32 Size, const FInternetAddr& Source);

	FSocket* GetSocket() const { return Socket; }
	int32 GetBoundPort() const;
	int32 NumJoined() const;

	FSocket* Socket = nullptr;
	bool bStop = false;

private:
	void StopRecvThread();
	void ReceiveWaiting();
	void ProcessQueued();
	void ProcessForConnetion(const TSharedPtr<FVeskConnetion>& Connetion, uint8* Data, int32 Size, bool bAdmitted);
	bool IsAdmissible(const uint8* Data, int32 Size) const;
	void FailInit(const TCHAR* Text, bool bDestroySocket);
	void SendReply(const TSharedPtr<FVeskConnetion>& Connetion, PackageHead Head, uint32 Protocol, int32 PackageIndex);
	void SendRefusal(const TSharedPtr<FVeskConnetion>& Connetion, uint32 Protocol, const FString& Text);
	void ExpireSlots(double Now);
	// Asks again for the next part of messages that went quiet, since a sender
	// never resends its announcement when our answer to it is lost.
	void AskAgain(const TSharedPtr<FVeskConnetion>& Connetion, double Now);

	TArray<uint8> RecvBuffer;
	TMap<FVeskAddrKey, int32> SlotOfAddr;
	// Slots whose Hello and then Login this manage accepted: only they may join,
	// also when a repeated Hello of theirs crossed our Welcom.
	TSet<FVeskAddrKey> LoggedIn;
	double LastExpireCheck = 0.0;

	struct FQueuedDatagram
	{
		TArray<uint8> Data;
		TSharedPtr<FInternetAddr> Source;
	};
	FCriticalSection QueueLock;
	TArray<FQueuedDatagram> Queue;
	FVeskNetRecvRunnable* RecvRunnable = nullptr;
	FRunnableThread* RecvThread = nullptr;
};
