/*
 * Declares the FSocket backend that keeps its endpoint in one POSIX descriptor. The constructor is
 * private, so sockets come from Create, whose null answer callers have to handle. One thread may
 * sit in a receive while another shuts the socket down or closes it, so both data members are
 * atomic. The batch calls of FSocket are overridden here as well.
 */
#pragma once

#include "Sockets.h"

#include <atomic>

// A POSIX UDP socket (IPv4).
class FVeskUdpSocket final : public FSocket
{
public:
	// Null (with the last error set) when the system gives no socket.
	static FVeskUdpSocket* Create(const FString& Description);
	virtual ~FVeskUdpSocket() override;

	virtual bool Close() override;
	virtual bool Shutdown(ESocketShutdownMode Mode) override;
	virtual bool Bind(const FInternetAddr& Addr) override;
	virtual bool SendTo(const uint8* Data, int32 Count, int32& BytesSent, const FInternetAddr& Destination) override;
	virtual bool RecvFrom(uint8* Data, int32 BufferSize, int32& BytesRead, FInternetAddr& Source,
		ESocketReceiveFlags::Type Flags = ESocketReceiveFlags::None) override;
	virtual int32 SendToMany(const FSocketOutgoing* Datagrams, int32 Num) override;
	virtual int32 RecvFromMany(FSocketIncoming* Datagrams, int32 Num) override;
	virtual bool HasPendingData(uint32& PendingDataSize) override;
	virtual bool SetNonBlocking(bool bIsNonBlocking = true) override;
	virtual bool SetReuseAddr(bool bAllowReuse = true) override;
	virtual bool SetReceiveBufferSize(int32 Size, int32& NewSize) override;
	virtual bool SetSendBufferSize(int32 Size, int32& NewSize) override;
	virtual void GetAddress(FInternetAddr& OutAddr) override;
	virtual int32 GetPortNo() override;

private:
	FVeskUdpSocket(int InDescriptor, const FString& Description);
	bool SetBufferSize(int Option, int ForceOption, int32 Size, int32& NewSize);

	// Read by a receiving thread while another may close.
	std::atomic<int> Descriptor;
	// Atomic because, by the FSocket contract, Shutdown comes from another thread while a receive
	// may be blocked.
	std::atomic<bool> bReadShutdown{false};
};
