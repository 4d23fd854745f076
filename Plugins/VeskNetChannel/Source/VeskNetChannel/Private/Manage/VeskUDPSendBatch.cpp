// The datagrams one Tick sends, kept in order and handed to the socket
// together: the same bytes to the same peers, in fewer system calls.
#include "Manage/VeskUDPManage.h"

#include "Global/VeskNetGlobalInfo.h"
#include "Sockets.h"
#include "VeskInternetAddr.h"
#include "VeskNetChannel.h"

// Scopes may nest: each remembers whether batching was already on, and only the outermost one
// flushes and turns it off.
FVeskUDPManage::FSendBatchScope::FSendBatchScope(FVeskUDPManage& InManage)
	: Manage(InManage)
	, bWasBatching(InManage.bBatchSends)
{
	Manage.bBatchSends = true;
}

FVeskUDPManage::FSendBatchScope::~FSendBatchScope()
{
	if (!bWasBatching)
	{
		Manage.FlushSends();
		Manage.bBatchSends = false;
	}
}

// False means the datagram was not kept and nothing was sent. Reaching SendBatchSize flushes at
// once, so one scope may cause several flushes.
bool FVeskUDPManage::KeepToSend(const TArray<uint8>& Datagram, const FVeskAddrKey& To)
{
	if (!bBatchSends || Socket == nullptr)
	{
		return false;
	}
	// The entry holds an offset, not a pointer, because KeptBytes may move as it grows. It is
	// taken before the append: datagrams of 100 and 40 bytes get offsets 0 and 100.
	Kept.Add(FKeptDatagram{KeptBytes.Num(), Datagram.Num(), To, SendingRequestOf});
	KeptBytes.Append(Datagram.GetData(), Datagram.Num());
	if (Kept.Num() >= SendBatchSize)
	{
		FlushSends();
	}
	return true;
}

// Entries are only marked, so the offsets of the others stay right; FlushSends skips the marked
// ones. Requests that an earlier flush sent are out of reach.
void FVeskUDPManage::DropKeptRequests(const FVeskAddrKey& To, const FGuid& PackageID)
{
	for (FKeptDatagram& Item : Kept)
	{
		if (Item.RequestOf == PackageID && Item.To.IP == To.IP && Item.To.Port == To.Port)
		{
			Item.bDropped = true;
		}
	}
}

void FVeskUDPManage::FlushSends()
{
	if (Kept.Num() == 0)
	{
		return;
	}
	if (Socket != nullptr)
	{
		FVeskInternetAddr Targets[SendBatchSize];
		FSocketOutgoing Outgoing[SendBatchSize];
		const bool bShowDebug = FVeskNetGlobalInfo::Get()->GetInfo().bShowSendDebug;
		for (int32 Next = 0; Next < Kept.Num();)
		{
			int32 Count = 0;
			for (; Next < Kept.Num() && Count < SendBatchSize; ++Next)
			{
				const FKeptDatagram& Item = Kept[Next];
				if (Item.bDropped)
				{
					continue;
				}
				Targets[Count] = FVeskInternetAddr(Item.To.IP, (int32)Item.To.Port);
				Outgoing[Count] = FSocketOutgoing{KeptBytes.GetData() + Item.Offset, Item.Count, &Targets[Count]};
				++Count;
			}
			for (int32 Done = 0; Done < Count;)
			{
				// A short count means that the datagram after the sent ones failed. It is logged
				// and skipped: if 2 of 5 go out, index 2 is given up and the next call starts at
				// index 3.
				const int32 Sent = Socket->SendToMany(Outgoing + Done, Count - Done);
				if (bShowDebug)
				{
					for (int32 i = Done; i < Done + Sent; ++i)
					{
						UE_LOG(LogVeskNetChannel, Display, TEXT("SendTo %i Bytes"), Outgoing[i].Count);
					}
				}
				Done += Sent;
				if (Done < Count)
				{
					UE_LOG(LogVeskNetChannel, Error, TEXT(" Send Error!,Please check whether the peer address is correct"));
					++Done;
				}
			}
		}
	}
	// Without a socket the kept datagrams are discarded unsent.
	Kept.Reset();
	KeptBytes.Reset();
}
