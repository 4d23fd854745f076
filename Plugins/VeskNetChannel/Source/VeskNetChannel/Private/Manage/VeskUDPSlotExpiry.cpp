// Slots and package receive state given back after silence.
#include "Manage/VeskUDPManage.h"

#include "Connetion/VeskConnetion.h"
#include "Global/VeskNetGlobalInfo.h"
#include "Manage/VeskPeerLog.h"
#include "VeskNetChannel.h"

void FVeskUDPManage::OnConnetionClosed(FVeskConnetion& Connetion)
{
	if (Connetion.ConnetionType != EVeskConnetionType::CONNETION_LISTEN)
	{
		return;
	}
	const FVeskAddrKey Key = Connetion.GetAddrKey();
	if (const int32* Found = SlotOfAddr.Find(Key))
	{
		if (Connetions.IsValidIndex(*Found) && Connetions[*Found].Get() == &Connetion)
		{
			SlotOfAddr.Remove(Key);
		}
	}
	// The slot is free for the next address.
	Connetion.bLock = 0;
	Connetion.bLoggedIn = 0;
}

void FVeskUDPManage::ExpireSlots(double Now)
{
	// Once a second is enough for states that live tens of seconds.
	if (Now - LastExpireCheck < 1.0)
	{
		return;
	}
	LastExpireCheck = Now;
	FVeskPeerLog::Flush(Now);
	const FVeskConfigInfo& Info = FVeskNetGlobalInfo::Get()->GetInfo();
	// A slot taken by an address that never joins is given back.
	const double PendingLimit = FMath::Min((double)Info.OutTimeLink, 2.0 * (double)Info.HeartBeatTimeTnterval);
	if (MainConnetion.IsValid())
	{
		MainConnetion->ExpireRecvState(Now);
	}
	for (int32 i = 0; i < Connetions.Num() && Socket != nullptr; ++i)
	{
		TSharedPtr<FVeskConnetion> Slot = Connetions[i];
		if (!Slot->bLock)
		{
			continue;
		}
		Slot->ExpireRecvState(Now);
		if (Slot->LinkType != EVeskConnetionLinkType::LINK_JOIN && Now - Slot->LastRecvTime > PendingLimit)
		{
			VESK_PEER_LOG(EVeskPeerLine::SlotGivenBack, Slot->GetAddrKey().IP, Display, TEXT("A client that did not join in time gives its slot back. Client[IP:%s Port:%d]"), *Slot->GetIPText(), Slot->GetPortValue());
			Slot->Close();
		}
	}
}

