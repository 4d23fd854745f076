// The socket's receiving end: read in Tick, or queued by the receive thread
// (bAsynchronous) and taken by the next Tick.
#include "Manage/VeskUDPManage.h"

#include "HAL/CriticalSection.h"
#include "HAL/RunnableThread.h"
#include "IPAddress.h"
#include "Manage/VeskPeerLog.h"
#include "SocketSubsystem.h"
#include "Sockets.h"
#include "VeskNetChannel.h"
#include "VeskNetRecvRunnable.h"

void FVeskUDPManage::StopRecvThread()
{
	if (RecvThread == nullptr)
	{
		return;
	}
	RecvRunnable->Stop();
	if (Socket != nullptr)
	{
		// Wakes the thread out of its blocking receive.
		Socket->Shutdown(ESocketShutdownMode::Read);
	}
	RecvThread->WaitForCompletion();
	delete RecvThread;
	RecvThread = nullptr;
	delete RecvRunnable;
	RecvRunnable = nullptr;
	FScopeLock Lock(&QueueLock);
	Queue.Empty();
}

void FVeskUDPManage::ReceiveWaiting()
{
	ISocketSubsystem* Subsystem = ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
	if (Subsystem == nullptr)
	{
		return;
	}
	TSharedRef<FInternetAddr> Source = Subsystem->CreateInternetAddr();
	const int32 Capacity = RecvBuffer.Num() - 1;
	for (int32 Count = 0; Count < MaxDatagramsPerTick && Socket != nullptr; ++Count)
	{
		int32 BytesRead = 0;
		if (!Socket->RecvFrom(RecvBuffer.GetData(), RecvBuffer.Num(), BytesRead, *Source))
		{
			return;
		}
		if (BytesRead > Capacity)
		{
			uint32 IP = 0;
			Source->GetIp(IP);
			VESK_PEER_LOG(EVeskPeerLine::Oversized, IP, Warning, TEXT("Dropped a datagram of %d bytes from %s: larger than RecvDataNumber."), BytesRead, *Source->ToString(true));
			continue;
		}
		HandleDatagram(RecvBuffer.GetData(), BytesRead, *Source);
	}
}

void FVeskUDPManage::QueueDatagram(const uint8* Data, int32 Size, const FInternetAddr& Source)
{
	FQueuedDatagram Item;
	Item.Data.Append(Data, Size);
	Item.Source = Source.Clone();
	FScopeLock Lock(&QueueLock);
	if (Queue.Num() < MaxQueuedDatagrams)
	{
		Queue.Add(MoveTemp(Item));
	}
}

void FVeskUDPManage::ProcessQueued()
{
	TArray<FQueuedDatagram> Taken;
	{
		FScopeLock Lock(&QueueLock);
		Taken = MoveTemp(Queue);
		Queue.Reset();
	}
	for (FQueuedDatagram& Item : Taken)
	{
		if (Socket == nullptr)
		{
			return;
		}
		HandleDatagram(Item.Data.GetData(), Item.Data.Num(), *Item.Source);
	}
}

