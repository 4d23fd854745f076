// The batch calls of any backend: one single-datagram call per datagram.
#include "Sockets.h"

int32 FSocket::SendToMany(const FSocketOutgoing* Datagrams, int32 Num)
{
	for (int32 i = 0; i < Num; ++i)
	{
		int32 BytesSent = 0;
		if (!SendTo(Datagrams[i].Data, Datagrams[i].Count, BytesSent, *Datagrams[i].Destination))
		{
			return i;
		}
	}
	return Num;
}

int32 FSocket::RecvFromMany(FSocketIncoming* Datagrams, int32 Num)
{
	int32 Taken = 0;
	for (; Taken < Num; ++Taken)
	{
		// Only the first may wait; the rest are what is already there.
		uint32 Pending = 0;
		if (Taken > 0 && !HasPendingData(Pending))
		{
			break;
		}
		FSocketIncoming& Item = Datagrams[Taken];
		if (!RecvFrom(Item.Data, Item.BufferSize, Item.BytesRead, *Item.Source))
		{
			break;
		}
	}
	return Taken;
}
