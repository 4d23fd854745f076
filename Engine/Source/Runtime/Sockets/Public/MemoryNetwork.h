// An in-memory datagram network for tests: sockets of the engine's socket
// interface whose datagrams never leave the process, with scripted faults.
#pragma once

#include "CoreMinimal.h"
#include "SocketTypes.h"

#include <memory>

class FSocket;
class FInternetAddr;

// An address on the in-memory wire, host byte order. In link rules and
// statistics an Ip or Port of 0 matches any.
struct SOCKETS_API FVeskEndpoint
{
	uint32 Ip = 0;
	int32 Port = 0;

	static FVeskEndpoint Any() { return FVeskEndpoint(); }
	static FVeskEndpoint Loopback(int32 InPort) { return FVeskEndpoint{0x7F000001u, InPort}; }
	static FVeskEndpoint Of(const FInternetAddr& Addr);
	// Where the socket's datagrams come from: its bound port, with 127.0.0.1
	// when it is bound to the any-address.
	static FVeskEndpoint SourceOf(FSocket& Socket);

	bool Matches(const FVeskEndpoint& Actual) const
	{
		return (Ip == 0 || Ip == Actual.Ip) && (Port == 0 || Port == Actual.Port);
	}
	bool operator==(const FVeskEndpoint& Other) const { return Ip == Other.Ip && Port == Other.Port; }
	FString ToString() const;
};

// One datagram as scripts and the observer see it.
struct FVeskDatagramView
{
	FVeskEndpoint From;
	FVeskEndpoint To;
	const uint8* Data = nullptr;
	int32 Size = 0;
	// 1 for the first datagram ever sent from From to To, then 2, 3, ...
	int32 LinkIndex = 0;
	// FPlatformTime::Seconds() when it was sent.
	double SendTime = 0.0;
};

// What happens to one datagram.
struct FVeskDatagramFault
{
	enum class EAction : uint8
	{
		Pass,      // no scripted fault; the link's random faults still apply
		Deliver,   // arrives as sent; the link's random faults are skipped
		Drop,      // never arrives
		Duplicate, // arrives twice, one copy right after the other
		Hold,      // waits until FVeskMemoryNetwork::ReleaseHeld
		Delay,     // arrives DelaySeconds of FPlatformTime later
	};
	EAction Action = EAction::Pass;
	double DelaySeconds = 0.0;

	static FVeskDatagramFault Pass() { return {}; }
	static FVeskDatagramFault Deliver() { return {EAction::Deliver, 0.0}; }
	static FVeskDatagramFault Drop() { return {EAction::Drop, 0.0}; }
	static FVeskDatagramFault Duplicate() { return {EAction::Duplicate, 0.0}; }
	static FVeskDatagramFault Hold() { return {EAction::Hold, 0.0}; }
	static FVeskDatagramFault Delay(double Seconds) { return {EAction::Delay, Seconds}; }
};

// Random faults of a link, drawn from the network's seeded generator.
struct FVeskLinkFaults
{
	double DropChance = 0.0;
	double DuplicateChance = 0.0;
	// A reordered datagram swaps places with the next datagram sent on the
	// same link: it is held back and arrives right after that one (or at
	// ReleaseHeld). A datagram that follows a held one is never held itself.
	double ReorderChance = 0.0;
	// Seconds of FPlatformTime before arrival, plus a uniform [0, DelayJitter).
	double Delay = 0.0;
	double DelayJitter = 0.0;
};

// Counters of every datagram sent on the links that match.
struct FVeskLinkStats
{
	int32 DatagramsSent = 0;
	int64 BytesSent = 0;
	int32 Dropped = 0;      // by a fault
	int32 Duplicated = 0;
	int32 Delivered = 0;    // put into the receiver's queue, copies included
	int32 Overflowed = 0;   // the receiver's queue was full
	int32 Unreachable = 0;  // no socket was bound at the destination
};

// Decides a datagram's fate; runs with the network locked, so it must not
// call back into the network.
using FVeskDatagramScript = TFunction<FVeskDatagramFault(const FVeskDatagramView&)>;
using FVeskDatagramObserver = TFunction<void(const FVeskDatagramView&, const FVeskDatagramFault&)>;

// The network. Sockets made on it (through ISocketSubsystem once
// FVeskSocketBackend::UseMemoryNetwork is in force, or through CreateSocket)
// behave like the real UDP sockets: same binding rules (port 0 picks a free
// port, a second bind of a port in use fails with SE_EADDRINUSE unless both
// sockets allow reuse), same truncation and would-block contract (Sockets.h),
// and a receive queue bounded by the receive buffer size (payload bytes;
// 212992 until set; SetReceiveBufferSize grants what is asked, at least 256)
// that drops what arrives while it is full, except into an empty queue.
//
// Any IPv4 address can be bound; a socket bound to the any-address receives
// what is sent to any address at its port, and sends from 127.0.0.1.
// Datagrams in flight (delayed) arrive when FPlatformTime has passed their
// time, checked by every socket call on the network. Thread-safe.
class SOCKETS_API FVeskMemoryNetwork
{
public:
	explicit FVeskMemoryNetwork(uint64 Seed = 1);
	~FVeskMemoryNetwork();
	FVeskMemoryNetwork(const FVeskMemoryNetwork&) = delete;
	FVeskMemoryNetwork& operator=(const FVeskMemoryNetwork&) = delete;

	// A datagram socket on this network (what the subsystem's CreateSocket gives).
	FSocket* CreateSocket(const FString& Description);

	// Random faults for datagrams from From to To (0 parts match any). When
	// several settings match a datagram, the one set last wins; setting the
	// same pair again replaces it.
	void SetLinkFaults(FVeskEndpoint From, FVeskEndpoint To, const FVeskLinkFaults& Faults);
	void ClearLinkFaults();

	// Scripts run for every datagram in the order added, before the random
	// faults; the first that answers anything but Pass decides.
	void AddScript(FVeskDatagramScript Script);
	void ClearScripts();

	// Scripts for the common cases. NthOnLink applies Fault to the Nth
	// datagram (1-based) that matches From and To; When applies it to the
	// datagrams its predicate picks, at most Times of them (-1: all).
	static FVeskDatagramScript NthOnLink(FVeskEndpoint From, FVeskEndpoint To, int32 N, FVeskDatagramFault Fault);
	static FVeskDatagramScript When(TFunction<bool(const FVeskDatagramView&)> Predicate, FVeskDatagramFault Fault, int32 Times = -1);

	// Every held datagram arrives now, in the order it was held.
	void ReleaseHeld();
	int32 NumHeld() const;
	// Delayed datagrams not yet arrived.
	int32 NumInFlight() const;

	// Called for every datagram sent, with the fault applied to it (the
	// random ones show as Drop, Duplicate, Hold for a reorder, or Delay).
	// Runs with the network locked, as scripts do.
	void SetObserver(FVeskDatagramObserver Observer);

	// Sums over every link from a match of From to a match of To.
	FVeskLinkStats GetStats(FVeskEndpoint From = FVeskEndpoint::Any(), FVeskEndpoint To = FVeskEndpoint::Any()) const;

	// Calls to refuse, for the failure paths of callers. A refused call
	// fails with SE_ENOBUFS (create, send) or SE_EINVAL (non-blocking).
	struct FRefusals
	{
		bool bCreateSocket = false;
		bool bSetNonBlocking = false;
		bool bSendTo = false;
	};
	void SetRefusals(const FRefusals& InRefusals);

	struct FImpl;

private:
	// Shared with the network's sockets, so a socket outliving the network
	// object stays safe to use and to destroy.
	std::shared_ptr<FImpl> Impl;
};

// Puts the process-wide socket subsystem on a memory network for the life of
// the object, then back on real UDP.
class SOCKETS_API FVeskScopedMemoryNetwork
{
public:
	explicit FVeskScopedMemoryNetwork(uint64 Seed = 1);
	~FVeskScopedMemoryNetwork();
	FVeskMemoryNetwork& operator*() const { return *Network; }
	FVeskMemoryNetwork* operator->() const { return Network.Get(); }
	const TSharedPtr<FVeskMemoryNetwork>& Get() const { return Network; }

private:
	TSharedPtr<FVeskMemoryNetwork> Network;
};
