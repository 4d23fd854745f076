/*
 * Receives datagrams on a thread of its own and hands them to the manage's queue. Run reuses one
 * buffer and one source address for each read, and leaves when Stop has set bStop. Stop doesn't
 * wake a blocked receive; the flag is seen once RecvFrom returns.
 */
#include "VeskNetRecvRunnable.h"

#include "IPAddress.h"
#include "Manage/VeskPeerLog.h"
#include "Manage/VeskUDPManage.h"
#include "SocketSubsystem.h"
#include "Sockets.h"
#include "VeskNetChannel.h"

namespace
{
	std::atomic<int32> GRecvThreadCounter{0};
}

FString FVeskNetRecvRunnable::MakeThreadName()
{
	return FString::Printf(TEXT("VeskNetThread-%i"), GRecvThreadCounter.fetch_add(1));
}

FVeskNetRecvRunnable::FVeskNetRecvRunnable(FVeskUDPManage* InManage, FSocket* InSocket, int32 InBufferSize)
	: Manage(InManage)
	, Socket(InSocket)
{
	// One byte more than a datagram may have, so a longer one shows.
	Buffer.SetNumZeroed(InBufferSize + 1);
}

uint32 FVeskNetRecvRunnable::Run()
{
	ISocketSubsystem* Subsystem = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
	if (Subsystem == nullptr)
	{
		return 0;
	}
	TSharedRef<FInternetAddr> Source = Subsystem->CreateInternetAddr();
	while (!bStop.load())
	{
		int32 BytesRead = 0;
		// Blocks until a datagram arrives or the manage shuts the socket down.
		if (!Socket->RecvFrom(Buffer.GetData(), Buffer.Num(), BytesRead, *Source))
		{
			continue;
		}
		// What arrived while stopping is discarded, not queued.
		if (bStop.load())
		{
			break;
		}
		// With an InBufferSize of 1024 the buffer holds 1025: a read of 1024 passes, one of 1025
		// is dropped.
		if (BytesRead >= Buffer.Num())
		{
			uint32 IP = 0;
			Source->GetIp(IP);
			VESK_PEER_LOG(EVeskPeerLine::Oversized, IP, Warning, TEXT("Dropped a datagram of %d bytes from %s: larger than RecvDataNumber."), BytesRead, *Source->ToString(true));
			continue;
		}
		Manage->QueueDatagram(Buffer.GetData(), BytesRead, *Source);
	}
	return 0;
}
