// The package layer's receiving side: every datagram's PackageHead is read
// here. Announcements (1034) open a receive entry, fragments (1037) fill it and
// the answers to what this side sent (1035, 1036, 1038) go to the sending
// channel. A forced datagram is a whole message.
#include "Manage/VeskUDPManage.h"

#include "Channel/VeskChannel.h"
#include "Connetion/VeskConnetion.h"
#include "Global/VeskNetGlobalInfo.h"
#include "HAL/PlatformTime.h"
#include "Manage/VeskPeerLog.h"
#include "VeskNetChannel.h"

#include <cstring>

namespace
{
	bool ShowPackages()
	{
		return FVeskNetGlobalInfo::Get()->GetInfo().bShowCompletePackProtocolInfo;
	}

	FString GuidText(const FGuid& Guid)
	{
		return Guid.ToString();
	}

	// The request that asks for the fragment expected next: 1035 for the first, 1036 after.
	uint32 RequestFor(int32 NextIndex)
	{
		return NextIndex == 0 ? VP_ReadytoAccept : VP_Send;
	}

	// A new receive entry for the message Head names (its announcement or one
	// of its fragments, whose heads carry the same id, channel and size); null
	// when the size is out of bounds or the peer has too many open.
	FVeskRecvPackage* OpenEntry(const PackageHead& Head, const TSharedPtr<FVeskConnetion>& Connetion, double Now)
	{
		if (Head.BodySize < (int32)sizeof(ProtocolHead) || Head.BodySize > FVeskUDPManage::MaxRecvBodySize)
		{
			return nullptr;
		}
		if (Connetion->RecvPackages.Num() >= FVeskUDPManage::MaxOpenPackages)
		{
			VESK_PEER_LOG(EVeskPeerLine::TooManyAnnounced, Connetion->GetAddrKey().IP, Warning, TEXT("Too many messages announced by Client[IP:%s Port:%d]; the announcement waits for its resend."), *Connetion->GetIPText(), Connetion->GetPortValue());
			return nullptr;
		}
		FVeskRecvPackage& Entry = Connetion->RecvPackages.Add(Head.PackageID);
		Entry.BodySize = Head.BodySize;
		Entry.LastActive = Now;
		Entry.LastAsked = Now;
		Entry.Head = Head;
		Entry.Head.Protocol = VP_HandshaketoSend;
		Entry.Head.PackageIndex = 0;
		return &Entry;
	}
}

void FVeskUDPManage::SendReply(const TSharedPtr<FVeskConnetion>& Connetion, PackageHead Head, uint32 Protocol, int32 PackageIndex)
{
	Head.Protocol = Protocol;
	Head.PackageIndex = PackageIndex;
	TArray<uint8> Datagram;
	Datagram.AddUninitialized(sizeof(PackageHead));
	std::memcpy(Datagram.GetData(), &Head, sizeof(PackageHead));
	if (Protocol == VP_RecvComplete)
	{
		// What this tick asked about the message and has not sent yet (the
		// answer to its announcement, requests for fragments that have come
		// since) is moot: the completion acknowledges every fragment.
		DropKeptRequests(Connetion->RemoteAddr, Head.PackageID);
	}
	else
	{
		SendingRequestOf = Head.PackageID;
	}
	Connetion->Send(Datagram);
	SendingRequestOf = FGuid();
}

bool FVeskUDPManage::ReadPackage(int32 Size, const uint8* Data, const TSharedPtr<FVeskConnetion>& Connetion, FGuid& OutPackageID, TArray<uint8>& OutMessage)
{
	OutPackageID = FGuid();
	if (!FVeskNetGlobalInfo::Get()->GetInfo().bSlidingWindow)
	{
		if (Size <= 0)
		{
			return false;
		}
		OutMessage.Reset();
		OutMessage.Append(Data, Size);
		return true;
	}

	PackageHead Head;
	if (!VeskReadRecord(Data, Size, Head))
	{
		return false;
	}
	const uint8* Body = Data + sizeof(PackageHead);
	const int32 BodyBytes = Size - (int32)sizeof(PackageHead);
	const double Now = FPlatformTime::Seconds();
	if (Head.bForce)
	{
		return ReadForced(Head, Body, BodyBytes, Connetion, Now, OutPackageID, OutMessage);
	}
	switch (Head.Protocol)
	{
	case VP_HandshaketoSend:
		OnAnnouncement(Head, Connetion, Now);
		return false;
	case VP_Recv:
		return OnFragment(Head, Body, BodyBytes, Connetion, Now, OutPackageID, OutMessage);
	case VP_ReadytoAccept:
	case VP_Send:
	case VP_RecvComplete:
		OnSenderAnswer(Head, Connetion);
		return false;
	default:
		return false;
	}
}

bool FVeskUDPManage::ReadForced(const PackageHead& Head, const uint8* Body, int32 BodyBytes, const TSharedPtr<FVeskConnetion>& Connetion, double Now, FGuid& OutPackageID, TArray<uint8>& OutMessage)
{
	// A copy of a forced message already taken is not taken again.
	if (Connetion->FinishedPackages.Contains(Head.PackageID) || Connetion->RecvPackages.Remove(Head.PackageID) > 0)
	{
		if (ShowPackages())
		{
			UE_LOG(LogVeskNetChannel, Display, TEXT("ForceRecv PackageID=%s"), *GuidText(Head.PackageID));
		}
		return false;
	}
	if (ShowPackages())
	{
		UE_LOG(LogVeskNetChannel, Display, TEXT("ForceRecv PackageID=%s RecvSize = %i BoySize = %i"), *GuidText(Head.PackageID), BodyBytes + (int32)sizeof(PackageHead), BodyBytes);
	}
	Connetion->RememberFinished(Head.PackageID, Now);
	OutMessage.Reset();
	OutMessage.Append(Body, BodyBytes);
	OutPackageID = Head.PackageID;
	return BodyBytes > 0;
}

void FVeskUDPManage::OnAnnouncement(const PackageHead& Head, const TSharedPtr<FVeskConnetion>& Connetion, double Now)
{
	if (ShowPackages())
	{
		UE_LOG(LogVeskNetChannel, Display, TEXT("[VP_HandshaketoSend] PackageHead.PackageID=%s, ReadyRecv=%i"), *GuidText(Head.PackageID), Head.BodySize);
	}
	if (Connetion->FinishedPackages.Contains(Head.PackageID))
	{
		return;
	}
	if (FVeskRecvPackage* Open = Connetion->RecvPackages.Find(Head.PackageID))
	{
		// A repeated announcement, or one that comes after fragments opened the
		// entry: ask again for the fragment expected next.
		Open->LastActive = Now;
		Open->LastAsked = Now;
		SendReply(Connetion, Head, RequestFor(Open->NextIndex), Open->NextIndex);
		return;
	}
	if (OpenEntry(Head, Connetion, Now) != nullptr)
	{
		SendReply(Connetion, Head, VP_ReadytoAccept, 0);
	}
}

bool FVeskUDPManage::OnFragment(const PackageHead& Head, const uint8* Body, int32 BodyBytes, const TSharedPtr<FVeskConnetion>& Connetion, double Now, FGuid& OutPackageID, TArray<uint8>& OutMessage)
{
	FVeskRecvPackage* Entry = Connetion->RecvPackages.Find(Head.PackageID);
	if (Entry == nullptr)
	{
		// The sender missed the completion: tell it again.
		if (double* Finished = Connetion->FinishedPackages.Find(Head.PackageID))
		{
			*Finished = Now;
			SendReply(Connetion, Head, VP_RecvComplete, Head.PackageIndex);
			return false;
		}
		// The announcement was lost and its fragments follow it without waiting
		// for our answer: the fragment's head names the message as the
		// announcement does, so it opens the entry, and the sender need not
		// wait its resend time to announce again.
		Entry = OpenEntry(Head, Connetion, Now);
		if (Entry == nullptr)
		{
			return false;
		}
	}
	Entry->LastActive = Now;
	Entry->LastAsked = Now;
	if (Head.PackageIndex != Entry->NextIndex)
	{
		// A fragment ahead of the one expected is kept for when the gap fills
		// (the sender sends ahead of our requests); a copy of a fragment already
		// gathered is not. Both are answered with the request for the fragment
		// expected, which tells the sender that fragment was lost.
		const int32 Room = Entry->BodySize - Entry->Data.Num() - Entry->AheadBytes;
		if (Head.PackageIndex > Entry->NextIndex && Head.PackageIndex - Entry->NextIndex <= MaxFragmentsAhead && BodyBytes > 0 && BodyBytes <= Room &&
			!Entry->Ahead.Contains(Head.PackageIndex))
		{
			Entry->Ahead.Add(Head.PackageIndex, TArray<uint8>(Body, BodyBytes));
			Entry->AheadBytes += BodyBytes;
		}
		SendReply(Connetion, Head, VP_Send, Entry->NextIndex);
		return false;
	}
	const int32 Take = FMath::Max(0, FMath::Min(BodyBytes, Entry->BodySize - Entry->Data.Num()));
	Entry->Data.Append(Body, Take);
	++Entry->NextIndex;
	// Fragments kept ahead that now follow without a gap.
	const bool bFilledGap = Entry->AheadBytes > 0;
	while (TArray<uint8>* Kept = Entry->Ahead.Find(Entry->NextIndex))
	{
		const int32 KeptTake = FMath::Max(0, FMath::Min(Kept->Num(), Entry->BodySize - Entry->Data.Num()));
		Entry->Data.Append(Kept->GetData(), KeptTake);
		Entry->AheadBytes -= Kept->Num();
		Entry->Ahead.Remove(Entry->NextIndex);
		++Entry->NextIndex;
	}
	if (Entry->Data.Num() < Entry->BodySize)
	{
		if (ShowPackages())
		{
			UE_LOG(LogVeskNetChannel, Display, TEXT("[VP_Recv] PackageHead.ChannelID=%s,PackageHead.PackageIndex=%i Protocol=%s"), *GuidText(Head.ChannelID), Head.PackageIndex, TEXT("VP_Send"));
		}
		SendReply(Connetion, Head, VP_Send, Entry->NextIndex);
		if (Entry->AheadBytes > 0 && bFilledGap)
		{
			// A gap filled and the fragments kept behind it stop at another: no
			// later fragment will repeat this request (they are all here), so
			// it goes twice, and one lost answer does not leave the sender waiting.
			SendReply(Connetion, Head, VP_Send, Entry->NextIndex);
		}
		return false;
	}
	if (ShowPackages())
	{
		UE_LOG(LogVeskNetChannel, Display, TEXT("[VP_Recv] PackageHead.ChannelID=%s,PackageHead.PackageIndex=%i Protocol=%s"), *GuidText(Head.ChannelID), Head.PackageIndex, TEXT("VP_RecvComplete"));
	}
	SendReply(Connetion, Head, VP_RecvComplete, Head.PackageIndex);
	OutMessage = MoveTemp(Entry->Data);
	Connetion->RecvPackages.Remove(Head.PackageID);
	Connetion->RememberFinished(Head.PackageID, Now);
	OutPackageID = Head.PackageID;
	return true;
}

void FVeskUDPManage::OnSenderAnswer(const PackageHead& Head, const TSharedPtr<FVeskConnetion>& Connetion)
{
	const TCHAR* Name = Head.Protocol == VP_ReadytoAccept ? TEXT("VP_ReadytoAccept") : (Head.Protocol == VP_Send ? TEXT("VP_Send") : TEXT("VP_RecvComplete"));
	if (ShowPackages())
	{
		UE_LOG(LogVeskNetChannel, Display, TEXT("[%s] PackageHead.ChannelID=%s,PackageHead.PackageIndex=%i"), Name, *GuidText(Head.ChannelID), Head.PackageIndex);
	}
	FVeskChannel* Channel = Connetion->FindChannelOfPackage(Head.ChannelID, Head.PackageID);
	if (Channel == nullptr)
	{
		VESK_PEER_LOG(EVeskPeerLine::UnknownChannel, Connetion->GetAddrKey().IP, Error, TEXT("[%s] Not found PackageHead.ChannelID=%s"), Name, *GuidText(Head.ChannelID));
		return;
	}
	if (Head.Protocol == VP_ReadytoAccept)
	{
		Channel->OnReadytoAccept(Head);
	}
	else if (Head.Protocol == VP_Send)
	{
		Channel->OnSendRequest(Head);
	}
	else
	{
		Channel->OnRecvComplete(Head);
	}
}

void FVeskUDPManage::AskAgain(const TSharedPtr<FVeskConnetion>& Connetion, double Now)
{
	const double Interval = (double)FVeskNetGlobalInfo::Get()->GetInfo().RepackagingTime;
	for (auto& Pair : Connetion->RecvPackages)
	{
		FVeskRecvPackage& Entry = Pair.Value;
		if (Now - Entry.LastAsked >= Interval)
		{
			Entry.LastAsked = Now;
			SendReply(Connetion, Entry.Head, RequestFor(Entry.NextIndex), Entry.NextIndex);
		}
	}
}
