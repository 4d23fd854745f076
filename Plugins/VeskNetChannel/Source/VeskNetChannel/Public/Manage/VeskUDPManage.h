// The UDP manage: socket, peer slots, receive step and the package layer's receiving side.
// Its work is spread over files by concern:
//   VeskUDPManage.cpp         life cycle, Tick, admission of a datagram to its slot
//   VeskUDPReceiveQueue.cpp   reading the socket, the receive thread's queue
//   VeskUDPSendBatch.cpp      the datagrams of one tick sent together
//   VeskUDPHandshake.cpp      one handler per handshake message and side
//   VeskUDPPackageReceive.cpp the package layer's receiving side
//   VeskUDPSlotExpiry.cpp     slots and receive state given back after silence
#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "Manage/VeskNetManage.h"

class FSocket;
class FRunnableThread;
class FVeskChannel;
class FVeskIOStream;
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
	// How far ahead of the fragment expected next a fragment is kept for when the gap fills.
	static constexpr int32 MaxFragmentsAhead = 1024;
	// Datagrams a tick keeps before it sends them together.
	static constexpr int32 SendBatchSize = 64;
	// Datagrams one socket read takes at most.
	static constexpr int32 MaxRecvSlots = 32;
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

	virtual FSocket* GetSocket() const override { return Socket; }
	virtual bool KeepToSend(const TArray<uint8>& Datagram, const FVeskAddrKey& To) override;
	// Sends what the tick kept, in order; a datagram the socket refuses is logged.
	void FlushSends();
	// While one lives the manage's sends are kept (SendBatchSize at most) and
	// go out together when the outermost ends. Tick holds one.
	struct FSendBatchScope
	{
		explicit FSendBatchScope(FVeskUDPManage& InManage);
		~FSendBatchScope();
		FSendBatchScope(const FSendBatchScope&) = delete;
		FSendBatchScope& operator=(const FSendBatchScope&) = delete;

	private:
		FVeskUDPManage& Manage;
		bool bWasBatching;
	};
	int32 GetBoundPort() const;
	int32 NumJoined() const;

	FSocket* Socket = nullptr;
	bool bStop = false;

private:
	// Socket and receive queue.
	void StopRecvThread();
	void ReceiveWaiting();
	void ProcessQueued();

	// Admission.
	void ProcessForConnetion(const TSharedPtr<FVeskConnetion>& Connetion, uint8* Data, int32 Size, bool bAdmitted);
	bool IsAdmissible(const uint8* Data, int32 Size) const;
	// A slot no address holds, made when every slot made so far is taken; INDEX_NONE when all MaxConnections are.
	int32 FreeSlot();
	void FailInit(const TCHAR* Text, bool bDestroySocket);

	// Handshake: what one message does on one side. Params reads behind the head.
	void OnHello(const TSharedPtr<FVeskConnetion>& Connetion, FVeskChannel& Main, FVeskIOStream& Params);
	void OnLogin(const TSharedPtr<FVeskConnetion>& Connetion, FVeskChannel& Main, FVeskIOStream& Params);
	void OnJoin(const TSharedPtr<FVeskConnetion>& Connetion, FVeskChannel& Main, const ProtocolHead& Head);
	void OnUnknownLink(const TSharedPtr<FVeskConnetion>& Connetion, FVeskChannel& Main, const ProtocolHead& Head);
	void OnChallenge(const TSharedPtr<FVeskConnetion>& Connetion, FVeskChannel& Main);
	void OnWelcom(const TSharedPtr<FVeskConnetion>& Connetion, FVeskChannel& Main);
	void OnRefused(const TSharedPtr<FVeskConnetion>& Connetion, FVeskIOStream& Params);
	void SendRefusal(const TSharedPtr<FVeskConnetion>& Connetion, uint32 Protocol, const FString& Text);

	// Package layer, receiving side: one handler per kind of datagram.
	bool ReadForced(const PackageHead& Head, const uint8* Body, int32 BodyBytes, const TSharedPtr<FVeskConnetion>& Connetion, double Now, FGuid& OutPackageID, TArray<uint8>& OutMessage);
	void OnAnnouncement(const PackageHead& Head, const TSharedPtr<FVeskConnetion>& Connetion, double Now);
	bool OnFragment(const PackageHead& Head, const uint8* Body, int32 BodyBytes, const TSharedPtr<FVeskConnetion>& Connetion, double Now, FGuid& OutPackageID, TArray<uint8>& OutMessage);
	void OnSenderAnswer(const PackageHead& Head, const TSharedPtr<FVeskConnetion>& Connetion);
	void SendReply(const TSharedPtr<FVeskConnetion>& Connetion, PackageHead Head, uint32 Protocol, int32 PackageIndex);
	// Asks again for the next fragment of messages that went quiet, since a sender
	// never resends its announcement when our answer to it is lost.
	void AskAgain(const TSharedPtr<FVeskConnetion>& Connetion, double Now);

	// Slot expiry.
	void ExpireSlots(double Now);

	struct FKeptDatagram
	{
		int32 Offset;
		int32 Count;
		FVeskAddrKey To;
		// The message a request (1035 or 1036) asks about; zero for any other datagram.
		FGuid RequestOf;
		bool bDropped = false;
	};
	// Requests for a message kept in this batch are not sent once its
	// completion is: the completion answers everything they would.
	void DropKeptRequests(const FVeskAddrKey& To, const FGuid& PackageID);
	bool bBatchSends = false;
	// The message of the request being sent, for KeepToSend to note.
	FGuid SendingRequestOf;
	TArray<uint8> KeptBytes;
	TArray<FKeptDatagram> Kept;

	// One datagram's room per slot; RecvBuffer holds RecvSlots of them.
	TArray<uint8> RecvBuffer;
	int32 RecvSlotSize = 0;
	int32 RecvSlots = 1;
	TMap<FVeskAddrKey, int32> SlotOfAddr;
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
