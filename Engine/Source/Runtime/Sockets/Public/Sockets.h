// Stand-in for the engine's socket: one datagram endpoint, backed by a POSIX
// UDP socket or by the in-memory network of MemoryNetwork.h.
#pragma once

#include "CoreMinimal.h"
#include "SocketTypes.h"

class FInternetAddr;

// One datagram of a batch send: Count bytes at Data for Destination.
struct FSocketOutgoing
{
	const uint8* Data = nullptr;
	int32 Count = 0;
	const FInternetAddr* Destination = nullptr;
};

// One datagram of a batch receive: the caller gives Data and BufferSize, the
// socket fills BytesRead (the full length, as RecvFrom) and Source.
struct FSocketIncoming
{
	uint8* Data = nullptr;
	int32 BufferSize = 0;
	int32 BytesRead = 0;
	FInternetAddr* Source = nullptr;
};

// Every call sets the calling thread's last error (ISocketSubsystem::
// GetLastErrorCode): SE_NO_ERROR when it succeeded, the reason when not.
//
// Receiving (RecvFrom):
// - A datagram is taken whole or not at all. It returns true with BytesRead =
//   the datagram's full length and Source = its sender.
// - TRUNCATION: when the datagram is longer than BufferSize, only BufferSize
//   bytes are written, the rest is gone, and BytesRead is still the full
//   length, so BytesRead > BufferSize tells the caller the datagram was cut.
//   Never read BytesRead bytes from the buffer without checking that.
// - Nothing waiting on a non-blocking socket: false, BytesRead 0, last error
//   SE_EWOULDBLOCK. A blocking socket waits until a datagram arrives or the
//   socket is shut down (Shutdown or Close from another thread), which returns
//   false with SE_ESHUTDOWN. A thread that receives on a blocking socket is
//   stopped by Shutdown and joined before the socket is destroyed.
//
// Buffers (SetReceiveBufferSize/SetSendBufferSize): NewSize is the size the
// backend really granted. A real socket reports what the kernel reports (on
// Linux twice the granted value, the kernel's bookkeeping share included);
// datagrams that arrive while the receive queue is full are dropped.
class SOCKETS_API FSocket
{
public:
	FSocket(ESocketType InSocketType, const FString& InSocketDescription)
		: SocketType(InSocketType), SocketDescription(InSocketDescription) {}
	virtual ~FSocket() = default;

	// Ends any blocking receive and releases the endpoint; later calls fail.
	virtual bool Close() = 0;
	// Wakes a receive blocked in another thread; the socket stays open.
	virtual bool Shutdown(ESocketShutdownMode Mode) = 0;

	// Binds to the address's IP (any or a local one) and port (0: a free one).
	// Fails with SE_EADDRINUSE when another socket holds that port.
	virtual bool Bind(const FInternetAddr& Addr) = 0;

	// Sends one datagram. An unbound socket is bound to a free port first.
	virtual bool SendTo(const uint8* Data, int32 Count, int32& BytesSent, const FInternetAddr& Destination) = 0;
	virtual bool RecvFrom(uint8* Data, int32 BufferSize, int32& BytesRead, FInternetAddr& Source,
		ESocketReceiveFlags::Type Flags = ESocketReceiveFlags::None) = 0;

	// Sends the datagrams in order, as that many SendTo calls would, in as
	// few system calls as the backend can. Returns how many were sent from
	// the first on; when that is less than Num, Datagrams[result] failed and
	// the last error says why (the caller reports it and sends on past it).
	virtual int32 SendToMany(const FSocketOutgoing* Datagrams, int32 Num);
	// Takes up to Num waiting datagrams in arrival order, as RecvFrom would
	// one by one (truncation reported the same way). Returns how many; 0 with
	// the last error set when none could be taken. A blocking socket waits
	// for the first datagram only.
	virtual int32 RecvFromMany(FSocketIncoming* Datagrams, int32 Num);

	// True when a datagram is waiting; PendingDataSize is its length.
	virtual bool HasPendingData(uint32& PendingDataSize) = 0;

	virtual bool SetNonBlocking(bool bIsNonBlocking = true) = 0;
	// Off by default, so a second bind of a port in use is refused.
	virtual bool SetReuseAddr(bool bAllowReuse = true) = 0;
	virtual bool SetReceiveBufferSize(int32 Size, int32& NewSize) = 0;
	virtual bool SetSendBufferSize(int32 Size, int32& NewSize) = 0;

	// The bound local address and port (0.0.0.0 port 0 before Bind).
	virtual void GetAddress(FInternetAddr& OutAddr) = 0;
	virtual int32 GetPortNo() = 0;

	ESocketType GetSocketType() const { return SocketType; }
	const FString& GetDescription() const { return SocketDescription; }

private:
	const ESocketType SocketType;
	const FString SocketDescription;
};
