// The socket's receiving end: read in Tick, or queued by the receive thread
// (bAsynchronous) and taken by the next Tick.
#include "Manage/VeskUDPManage.h"

#include "HAL/CriticalSection.h"
#include "HAL/RunnableThread.h"
#include "IPAddress.h"
#include "Manage/VeskPeerLog.h"
#include "SocketSubsystem.h"
#include "Sockets.h"
#include "VeskInternetAddr.h"
#include "VeskNetChannel.h"
#include "VeskNetRecvRunnable.h"

// The order matters: Stop comes first, so that the thread finds it when the shutdown wakes it, and
// both objects are deleted only after WaitForCompletion, since the thread may run in RecvRunnable
// until then. Without a thread nothing happens, so a second call does no harm.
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
	// What the thread queued before it ended is dropped, so ProcessQueued finds nothing from it
	// later.
	FScopeLock Lock(&QueueLock);
	Queue.Empty();
}

void FVeskUDPManage::ReceiveWaiting()
{
	FVeskInternetAddr Sources[MaxRecvSlots];
	FSocketIncoming Slots[MaxRecvSlots];
	const int32 NumSlots = FMath::Min(RecvSlots, MaxRecvSlots);
	for (int32 i = 0; i < NumSlots; ++i)
	{
		Slots[i].Source = &Sources[i];
	}
	// The last byte of a slot is spare and tells a datagram that fits from one that is too large:
	// with a RecvSlotSize of 1025, 1024 bytes are handled and 1025 are dropped.
	const int32 Capacity = RecvSlotSize - 1;
	for (int32 Count = 0; Count < MaxDatagramsPerTick && Socket != nullptr;)
	{
		for (int32 i = 0; i < NumSlots; ++i)
		{
			Slots[i].Data = RecvBuffer.GetData() + i * RecvSlotSize;
			Slots[i].BufferSize = RecvSlotSize;
		}
		// The last read asks only for what the tick's limit leaves: with 8 slots and a limit of 20
		// the reads ask for 8, 8 and 4.
		const int32 Received = Socket->RecvFromMany(Slots, FMath::Min(NumSlots, MaxDatagramsPerTick - Count));
		if (Received <= 0)
		{
			return;
		}
		Count += Received;
		const uint8* Buffer = RecvBuffer.GetData();
		// A callback that closes or starts the manage again ends the read.
		for (int32 i = 0; i < Received && Socket != nullptr && RecvBuffer.GetData() == Buffer; ++i)
		{
			const FSocketIncoming& Item = Slots[i];
			if (Item.BytesRead > Capacity)
			{
				uint32 IP = 0;
				Item.Source->GetIp(IP);
				VESK_PEER_LOG(EVeskPeerLine::Oversized, IP, Warning, TEXT("Dropped a datagram of %d bytes from %s: larger than RecvDataNumber."), Item.BytesRead, *Item.Source->ToString(true));
				continue;
			}
			HandleDatagram(Item.Data, Item.BytesRead, *Item.Source);
		}
		if (Received < NumSlots)
		{
			// The socket had no more waiting.
			return;
		}
	}
}

// The bytes and the address are copied before the lock is taken, which keeps the locked part
// short. When the queue is full the new datagram is dropped and the older ones stay.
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
		// The lock covers only the move. Were it held while datagrams are handled, a
		// StopRecvThread called from there could wait for a thread that itself waits for
		// QueueLock.
		FScopeLock Lock(&QueueLock);
		Taken = MoveTemp(Queue);
		Queue.Reset();
	}
	for (FQueuedDatagram& Item : Taken)
	{
		// Handling a datagram may have closed the socket; the rest of Taken is then dropped.
		if (Socket == nullptr)
		{
			return;
		}
		HandleDatagram(Item.Data.GetData(), Item.Data.Num(), *Item.Source);
	}
}

