// A channel: the end point of messages inside one connection, with its
// network object and the package layer's send state.
#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"
#include "VeskLeanMap.h"
#include "VeskNetChannelType.h"

class FVeskConnetion;
class UClass;
class UVeskNetworkObject;

// One stored fragment of a message sent through the package layer.
struct FVeskPackageFragment
{
	bool bSent = false;
	bool bAck = false;
	// Went out more than once: its answer times no round trip.
	bool bSentAgain = false;
	int32 ResendCount = 0;
	// Platform seconds of the last time the fragment went out.
	double SentAt = 0.0;
	// Place of the fragment's last transmission among the channel's transmissions.
	uint64 SentOrder = 0;
	// Repeated requests for this fragment that fragments already on the wire when it
	// went out again will still cause; one more means the resend was lost too.
	int32 RepeatsExpected = 0;
	// The fragment's PackageHead followed by its bytes of the message.
	TArray<uint8> Data;
};

// A message sent through the package layer and not finished yet. Its fragments
// go out ahead of the receiver's requests, within the channel's window.
struct FVeskSendPackage
{
	bool bComplete = false;
	// Index = PackageIndex.
	TArray<FVeskPackageFragment> Fragments;
	// Every fragment below this index is acknowledged.
	int32 AckedBelow = 0;
	// Every fragment below this index has gone out at least once.
	int32 NextUnsent = 0;
	// Fragments out and not acknowledged.
	int32 InFlight = 0;
	// The latest transmission among the acknowledged fragments: a fragment sent before
	// it and still asked for was lost on the way.
	uint64 AckedOrder = 0;
	// The fragment the receiver asked for last, and how often it asked again.
	int32 LastRequest = -1;
	int32 RepeatCount = 0;
	// Platform seconds of the last answer to the package (its sending before the first).
	double LastAnswerAt = 0.0;
	// Probes sent since the last answer, and the reads since one fell due.
	int32 Probes = 0;
	int32 ProbeReads = 0;

	// The announcement goes out again until the receiver asks for a fragment.
	TArray<uint8> Announcement;
	bool bAnnounceAnswered = false;
	int32 AnnounceResendCount = 0;
	// Platform seconds of the last time the announcement went out.
	double AnnouncedAt = 0.0;
};

class VESKNETCHANNEL_API FVeskChannel
{
public:
	FVeskChannel();
	virtual ~FVeskChannel();
	FVeskChannel(const FVeskChannel&) = delete;
	FVeskChannel& operator=(const FVeskChannel&) = delete;

	virtual void Init();
	virtual void Tick(float DeltaTime);
	// Drops the object (marked as garbage), zeroes the GUID and clears the queues.
	virtual void Close();
	virtual void CloseObject();
	virtual void RecvProtocol(uint32 ProtocolNumber);

	// The package layer's resends and clean-up alone; a connection still in
	// its handshake runs this, so a lost handshake datagram is repaired too.
	// Resends are timed by the platform clock, as the receiving side's requests are.
	void TickPackages(float DeltaTime);

	FGuid& GetGuid() { return Guid; }
	const FGuid& GetGuid() const { return Guid; }

	// The head of a message on this channel: its number, this channel's GUID
	// and how many parameters follow. Every head this side writes is made here.
	ProtocolHead MakeHead(uint32 Number, uint8 ParamNum = 0) const;
	// Sends a message that is only a head (a handshake step, heartbeat or close).
	void SendHead(uint32 Number, bool bForce = false);

	// Fragments of this channel's messages out at once and not acknowledged.
	static constexpr int32 MaxFragmentsInFlight = 256;

	// The round trip from a fragment to its answer, smoothed over the answers to
	// fragments that went out once (0 before the first), and its variation.
	double GetSmoothedRoundTrip() const { return SmoothedRoundTrip; }
	// How long a message whose fragments are all out may stay without an answer
	// before its last unacknowledged fragment goes again as a probe: a few round
	// trips, never longer than RepackagingTime; RepackagingTime itself before
	// any round trip was measured.
	double GetProbeTime() const;

	// Sends one whole message, head included. With the package layer on, a
	// forced message is one datagram that nothing confirms; any other is
	// announced and its fragments follow at once, as many as the window holds,
	// the rest as the receiver acknowledges them.
	void Send(const TArray<uint8>& Message, bool bForce = false);

	// Moves the waiting message (head included) into Out; false when none waits.
	bool Receive(TArray<uint8>& Out);

	void InitObject();
	void CloseConnetion();
	TSharedPtr<FVeskConnetion> GetConnetion() const;
	void SetConnetion(const TWeakPtr<FVeskConnetion>& InConnetion) { Connetion = InConnetion; }

	void CreateNetworkObject(UClass* InClass, UClass* DefaultClass);
	UVeskNetworkObject* GetNetworkObject() const { return NetworkObject; }

	// The package layer's answers from the receiver of a message this channel sent.
	void OnReadytoAccept(const PackageHead& Head);
	void OnSendRequest(const PackageHead& Head);
	void OnRecvComplete(const PackageHead& Head);
	bool HasSendPackage(const FGuid& PackageID) const { return SendPackages.Contains(PackageID); }

	// Delivery: the message becomes the only waiting one.
	void SetRecvMessage(TArray<uint8>&& Message);

	TVeskLeanMap<FGuid, FVeskSendPackage> SendPackages;

private:
	void SendDatagram(const TArray<uint8>& Datagram);
	// Puts fragment Index of Package on the wire (again).
	void SendFragment(FVeskSendPackage& Package, int32 Index, double Now);
	// Sends fragments not yet out, oldest message first, while the window has room.
	void SendAhead(double Now);
	// Marks every fragment below Below acknowledged.
	void Acknowledge(FVeskSendPackage& Package, int32 Below);
	// The receiver asks for fragment Index: 1035 for the first, 1036 (which also
	// acknowledges every fragment below Index) after.
	void OnRequest(const PackageHead& Head, bool bAcknowledges);
	// An answer to the package came: with bTimes, what it answered went out
	// once at SentAt and times a round trip; probes start over.
	void OnAnswer(FVeskSendPackage& Package, double SentAt, bool bTimes, double Now);
	// A message quiet for the probe time with every fragment out: its last
	// unacknowledged fragment goes again, so that the receiver's answer tells
	// what it misses (a lost last fragment has nothing after it that would).
	void Probe(FVeskSendPackage& Package, double Now, double ProbeTime);

	uint64 NextSentOrder = 0;
	// The latest transmission known to have reached the receiver (of fragments
	// that went out once): an unanswered fragment sent before it was lost.
	uint64 ReachedOrder = 0;
	// Seconds; a float holds a round trip to well below a microsecond and
	// keeps the channel, and so every connection, 8 bytes smaller.
	float SmoothedRoundTrip = 0.0f;
	float RoundTripVariation = 0.0f;

	TWeakPtr<FVeskConnetion> Connetion;
	TArray<TArray<uint8>> RecvMessages;
	UVeskNetworkObject* NetworkObject = nullptr;
	FGuid Guid;
};
