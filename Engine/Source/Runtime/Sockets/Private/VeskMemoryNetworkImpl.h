/*
 * Declares the shared state behind an in-process datagram network and the socket class that plugs
 * into it. Every socket shares ownership of the network state and holds its own port record, while
 * the network lists bound ports by plain pointer, so a port has to leave that list before its
 * socket goes away. A datagram that is not yet delivered waits in flight for its due time or is
 * held back; a delivered one waits in the queue of its port. One mutex covers all of this.
 */
#pragma once

#include "MemoryNetwork.h"
#include "Sockets.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

// What one socket of the memory network is; guarded by the network's mutex.
struct FVeskMemoryPort
{
	FVeskEndpoint Local;
	bool bBound = false;
	bool bReuse = false;
	bool bNonBlocking = false;
	bool bReadShutdown = false;
	bool bClosed = false;
	int32 ReceiveBufferSize = 212992;
	int32 SendBufferSize = 212992;
	int64 QueuedBytes = 0;
	struct FQueued
	{
		FVeskEndpoint From;
		std::vector<uint8> Data;
	};
	std::deque<FQueued> Queue;
};

struct FVeskMemoryNetwork::FImpl
{
	struct FDatagram
	{
		FVeskEndpoint From;
		FVeskEndpoint To;
		std::vector<uint8> Data;
	};
	struct FInFlight
	{
		double DueTime = 0.0;
		// Breaks ties between equal due times: of two datagrams due at 5.0, number 7 stands before
		// number 8.
		uint64 Sequence = 0;
		FDatagram Datagram;
	};
	struct FHeld
	{
		FDatagram Datagram;
		// Held by a random reorder: released after the link's next arrival.
		bool bReorder = false;
	};
	struct FFaultSetting
	{
		FVeskEndpoint From;
		FVeskEndpoint To;
		FVeskLinkFaults Faults;
	};
	struct FLinkKey
	{
		uint32 FromIp, FromPort, ToIp, ToPort;
		// Gives std::map the strict ordering it needs. Direction counts: (1, 10, 2, 20) and (2,
		// 20, 1, 10) are different keys, so traffic each way between two endpoints has its own
		// FLink and statistics.
		bool operator<(const FLinkKey& Other) const
		{
			return std::tie(FromIp, FromPort, ToIp, ToPort) < std::tie(Other.FromIp, Other.FromPort, Other.ToIp, Other.ToPort);
		}
	};
	struct FLink
	{
		FVeskEndpoint From;
		FVeskEndpoint To;
		int32 Count = 0;
		FVeskLinkStats Stats;
	};

	explicit FImpl(uint64 Seed) : Random(Seed) {}

	// Not recursive: the functions declared below run with it held, so none of them may lock it
	// again.
	mutable std::mutex Mutex;
	std::condition_variable Changed;
	std::mt19937_64 Random;
	// Non-owning pointers into live sockets. An entry left behind after its socket is destroyed
	// would dangle.
	std::vector<FVeskMemoryPort*> BoundPorts; // in bind order
	std::vector<FFaultSetting> FaultSettings;
	std::vector<FVeskDatagramScript> Scripts;
	FVeskDatagramObserver Observer;
	std::vector<FInFlight> InFlight; // ordered by due time, then by send order
	std::vector<FHeld> Held;
	std::map<FLinkKey, FLink> Links;
	FRefusals Refusals;
	uint64 NextSequence = 0;
	int32 NextEphemeralPort = 49152;

	// All below run with Mutex held.
	double Chance();
	bool BindLocked(FVeskMemoryPort& Port, uint32 Ip, int32 PortNo);
	FLink& LinkOf(const FVeskEndpoint& From, const FVeskEndpoint& To);
	void Send(FDatagram&& Datagram, double Now);
	void Arrive(FDatagram&& Datagram);
	void PumpDue(double Now);
	void Unbind(FVeskMemoryPort& Port);
	FVeskMemoryPort* FindReceiver(const FVeskEndpoint& To) const;
};

class FVeskMemorySocket final : public FSocket
{
public:
	FVeskMemorySocket(std::shared_ptr<FVeskMemoryNetwork::FImpl> InNetwork, const FString& Description);
	virtual ~FVeskMemorySocket() override;

	virtual bool Close() override;
	virtual bool Shutdown(ESocketShutdownMode Mode) override;
	virtual bool Bind(const FInternetAddr& Addr) override;
	virtual bool SendTo(const uint8* Data, int32 Count, int32& BytesSent, const FInternetAddr& Destination) override;
	virtual bool RecvFrom(uint8* Data, int32 BufferSize, int32& BytesRead, FInternetAddr& Source,
		ESocketReceiveFlags::Type Flags = ESocketReceiveFlags::None) override;
	virtual bool HasPendingData(uint32& PendingDataSize) override;
	virtual bool SetNonBlocking(bool bIsNonBlocking = true) override;
	virtual bool SetReuseAddr(bool bAllowReuse = true) override;
	virtual bool SetReceiveBufferSize(int32 Size, int32& NewSize) override;
	virtual bool SetSendBufferSize(int32 Size, int32& NewSize) override;
	virtual void GetAddress(FInternetAddr& OutAddr) override;
	virtual int32 GetPortNo() override;

private:
	// Shared, so the network state outlives the FVeskMemoryNetwork object for as long as a socket
	// still uses it.
	std::shared_ptr<FVeskMemoryNetwork::FImpl> Network;
	FVeskMemoryPort Port;
};
