#include "Channel/VeskChannel.h"

#include "Connetion/VeskConnetion.h"
#include "Global/VeskNetGlobalInfo.h"
#include "HAL/PlatformTime.h"
#include "Stream/VeskIOStream.h"
#include "UObject/VeskNetworkObject.h"
#include "VeskNetChannel.h"

#include <cstring>

namespace
{
	TArray<uint8> HeadBytes(const PackageHead& Head)
	{
		TArray<uint8> Bytes;
		Bytes.AddUninitialized(sizeof(PackageHead));
		std::memcpy(Bytes.GetData(), &Head, sizeof(PackageHead));
		return Bytes;
	}
}

FVeskChannel::FVeskChannel() = default;

FVeskChannel::~FVeskChannel()
{
	if (NetworkObject != nullptr)
	{
		NetworkObject->Channel = nullptr;
		VeskReleaseNetworkObject(NetworkObject);
		NetworkObject = nullptr;
	}
}

void FVeskChannel::Init()
{
}

TSharedPtr<FVeskConnetion> FVeskChannel::GetConnetion() const
{
	return Connetion.Pin();
}

void FVeskChannel::SendDatagram(const TArray<uint8>& Datagram)
{
	if (TSharedPtr<FVeskConnetion> Conn = Connetion.Pin())
	{
		TArray<uint8> Copy = Datagram;
		Conn->Send(Copy);
	}
}

ProtocolHead FVeskChannel::MakeHead(uint32 Number, uint8 ParamNum) const
{
	ProtocolHead Head;
	Head.ProtocolNumber = Number;
	Head.ChannelID = Guid;
	Head.ParamNum = ParamNum;
	return Head;
}

void FVeskChannel::SendHead(uint32 Number, bool bForce)
{
	TArray<uint8> Message;
	FVeskIOStream Stream(Message);
	Stream << MakeHead(Number);
	Send(Message, bForce);
}

void FVeskChannel::Send(const TArray<uint8>& Message, bool bForce)
{
	TSharedPtr<FVeskConnetion> Conn = Connetion.Pin();
	if (Message.Num() == 0 || !Conn.IsValid())
	{
		return;
	}
	const FVeskConfigInfo& Info = FVeskNetGlobalInfo::Get()->GetInfo();
	if (!Info.bSlidingWindow)
	{
		TArray<uint8> Copy = Message;
		Conn->Send(Copy);
		return;
	}

	PackageHead Head;
	Head.PackageID = FGuid::NewGuid();
	if (Message.Num() >= 20)
	{
		std::memcpy(&Head.ChannelID, Message.GetData() + 4, sizeof(FGuid));
	}
	Head.BodySize = Message.Num();

	if (bForce)
	{
		Head.bForce = 1;
		TArray<uint8> Datagram = HeadBytes(Head);
		Datagram.Append(Message.GetData(), Message.Num());
		Conn->Send(Datagram);
		return;
	}

	FVeskSendPackage& Package = SendPackages.Add(Head.PackageID);
	Head.Protocol = VP_HandshaketoSend;
	Package.Announcement = HeadBytes(Head);
	Package.AnnouncedAt = FPlatformTime::Seconds();

	// Integer part count: a 1024-byte message with 1024-byte parts is one part.
	const int32 PartSize = Info.SendDataNumber > 0 ? Info.SendDataNumber : 1;
	const int32 NumParts = (Message.Num() + PartSize - 1) / PartSize;
	Package.Parts.SetNum(NumParts);
	for (int32 i = 0; i < NumParts; ++i)
	{
		const int32 Offset = i * PartSize;
		const int32 Bytes = FMath::Min(PartSize, Message.Num() - Offset);
		Head.PackageIndex = i;
		FVeskPackagePart& Part = Package.Parts[i];
		Part.Data = HeadBytes(Head);
		Part.Data.Append(Message.GetData() + Offset, Bytes);
	}
	SendDatagram(Package.Announcement);
	// The first parts follow the announcement without waiting for its answer;
	// the receiver keeps what it has not asked for yet.
	SendAhead(Package.AnnouncedAt);
}

bool FVeskChannel::Receive(TArray<uint8>& Out)
{
	if (RecvMessages.Num() == 0)
	{
		return false;
	}
	Out = MoveTemp(RecvMessages[0]);
	RecvMessages.Reset();
	return true;
}

void FVeskChannel::SetRecvMessage(TArray<uint8>&& Message)
{
	RecvMessages.Reset();
	RecvMessages.Add(MoveTemp(Message));
}

void FVeskChannel::Tick(float DeltaTime)
{
	if (NetworkObject != nullptr)
	{
		NetworkObject->Tick(DeltaTime);
	}
	TickPackages(DeltaTime);
}

void FVeskChannel::TickPackages(float /*DeltaTime*/)
{
	if (!Connetion.Pin().IsValid())
	{
		return;
	}
	const FVeskConfigInfo& Info = FVeskNetGlobalInfo::Get()->GetInfo();
	const double Now = FPlatformTime::Seconds();
	const double Interval = (double)Info.RepackagingTime;
	TArray<FGuid> Finished;
	for (auto& Pair : SendPackages)
	{
		FVeskSendPackage& Package = Pair.Value;
		if (Package.bComplete)
		{
			Finished.Add(Pair.Key);
			continue;
		}
		if (!Info.bRepackaging)
		{
			continue;
		}
		bool bGivenUp = false;
		if (!Package.bAnnounceAnswered)
		{
			if (Now - Package.AnnouncedAt >= Interval)
			{
				Package.AnnouncedAt = Now;
				++Package.AnnounceResendCount;
				SendDatagram(Package.Announcement);
				bGivenUp = Package.AnnounceResendCount >= Info.RepackagingFrequency;
			}
		}
		for (int32 i = Package.AckedBelow; i < Package.Parts.Num() && !bGivenUp; ++i)
		{
			FVeskPackagePart& Part = Package.Parts[i];
			if (!Part.bSent || Part.bAck)
			{
				continue;
			}
			if (Now - Part.SentAt >= Interval)
			{
				++Part.ResendCount;
				SendPart(Package, i, Now);
				bGivenUp = Part.ResendCount >= Info.RepackagingFrequency;
			}
		}
		if (bGivenUp)
		{
			Package.bComplete = true;
			Package.InFlight = 0;
			UE_LOG(LogVeskNetChannel, Error, TEXT("Unable to get client acceptance confirmation,Please check whether the local sending buffer is too large, or the opposite receiving buffer is too small, or whether the other party is offline."));
		}
	}
	for (const FGuid& PackageID : Finished)
	{
		SendPackages.Remove(PackageID);
	}
	SendAhead(Now);
}

void FVeskChannel::SendPart(FVeskSendPackage& Package, int32 Index, double Now)
{
	FVeskPackagePart& Part = Package.Parts[Index];
	const uint32 Protocol = VP_Recv;
	std::memcpy(Part.Data.GetData(), &Protocol, sizeof(Protocol));
	if (!Part.bSent && !Part.bAck)
	{
		++Package.InFlight;
	}
	Part.bSent = true;
	Part.SentAt = Now;
	Part.SentOrder = ++NextSentOrder;
	while (Package.NextUnsent < Package.Parts.Num() && Package.Parts[Package.NextUnsent].bSent)
	{
		++Package.NextUnsent;
	}
	SendDatagram(Part.Data);
}

void FVeskChannel::SendAhead(double Now)
{
	int32 InFlight = 0;
	for (const auto& Pair : SendPackages)
	{
		InFlight += Pair.Value.bComplete ? 0 : Pair.Value.InFlight;
	}
	for (auto& Pair : SendPackages)
	{
		FVeskSendPackage& Package = Pair.Value;
		while (!Package.bComplete && InFlight < MaxPartsInFlight && Package.NextUnsent < Package.Parts.Num())
		{
			SendPart(Package, Package.NextUnsent, Now);
			++InFlight;
		}
		if (InFlight >= MaxPartsInFlight)
		{
			return;
		}
	}
}

void FVeskChannel::Acknowledge(FVeskSendPackage& Package, int32 Below)
{
	const int32 End = FMath::Min(Below, Package.Parts.Num());
	for (int32 i = Package.AckedBelow; i < End; ++i)
	{
		FVeskPackagePart& Part = Package.Parts[i];
		if (Part.bAck)
		{
			continue;
		}
		Part.bAck = true;
		if (Part.bSent)
		{
			--Package.InFlight;
			Package.AckedOrder = FMath::Max(Package.AckedOrder, Part.SentOrder);
		}
	}
	Package.AckedBelow = FMath::Max(Package.AckedBelow, End);
}

void FVeskChannel::OnRequest(const PackageHead& Head, bool bAcknowledges)
{
	FVeskSendPackage* Found = SendPackages.Find(Head.PackageID);
	if (Found == nullptr || Found->bComplete)
	{
		return;
	}
	FVeskSendPackage& Package = *Found;
	const double Now = FPlatformTime::Seconds();
	const int32 Index = Head.PackageIndex;
	Package.bAnnounceAnswered = true;
	if (bAcknowledges)
	{
		Acknowledge(Package, Index);
	}
	if (Index >= 0 && Index < Package.Parts.Num())
	{
		FVeskPackagePart& Part = Package.Parts[Index];
		if (!Part.bSent)
		{
			// Asked for before the window reached it.
			SendPart(Package, Index, Now);
		}
		else if (!Part.bAck)
		{
			// This fragment is out. Asked for again, or still asked for after a
			// fragment sent later was acknowledged: it was lost. Fragments that were
			// out when it went again repeat the request without saying more.
			const bool bRepeated = Index == Package.LastRequest;
			const bool bOvertaken = Part.SentOrder < Package.AckedOrder;
			Package.RepeatCount += bRepeated ? 1 : 0;
			if (bRepeated && !bOvertaken && Part.RepeatsExpected > 0)
			{
				--Part.RepeatsExpected;
			}
			else if (bRepeated || bOvertaken)
			{
				// Every other part out may still repeat the request, less those that already did.
				Part.RepeatsExpected = FMath::Max(0, Package.InFlight - 1 - Package.RepeatCount);
				SendPart(Package, Index, Now);
			}
		}
		if (Index > Package.LastRequest)
		{
			Package.LastRequest = Index;
			Package.RepeatCount = 0;
		}
	}
	SendAhead(Now);
}

void FVeskChannel::OnReadytoAccept(const PackageHead& Head)
{
	OnRequest(Head, false);
}

void FVeskChannel::OnSendRequest(const PackageHead& Head)
{
	OnRequest(Head, true);
}

void FVeskChannel::OnRecvComplete(const PackageHead& Head)
{
	FVeskSendPackage* Package = SendPackages.Find(Head.PackageID);
	if (Package == nullptr || Package->bComplete)
	{
		return;
	}
	Package->bComplete = true;
	Package->InFlight = 0;
	SendAhead(FPlatformTime::Seconds());
}

void FVeskChannel::Close()
{
	if (NetworkObject != nullptr)
	{
		NetworkObject->Channel = nullptr;
		VeskReleaseNetworkObject(NetworkObject);
		NetworkObject = nullptr;
	}
	Guid = FGuid();
	SendPackages.Empty();
	RecvMessages.Empty();
}

void FVeskChannel::InitObject()
{
	if (NetworkObject != nullptr)
	{
		NetworkObject->Init();
	}
}

void FVeskChannel::CloseObject()
{
	if (NetworkObject != nullptr)
	{
		NetworkObject->Close();
	}
}

void FVeskChannel::RecvProtocol(uint32 ProtocolNumber)
{
	if (NetworkObject != nullptr)
	{
		NetworkObject->RecvProtocol(ProtocolNumber);
	}
}

void FVeskChannel::CloseConnetion()
{
	if (TSharedPtr<FVeskConnetion> Conn = Connetion.Pin())
	{
		Conn->Close();
	}
}

void FVeskChannel::CreateNetworkObject(UClass* InClass, UClass* DefaultClass)
{
	// An earlier object goes; the GUID the connection gave stays.
	if (NetworkObject != nullptr)
	{
		NetworkObject->Channel = nullptr;
		VeskReleaseNetworkObject(NetworkObject);
		NetworkObject = nullptr;
	}
	TSharedPtr<FVeskConnetion> Conn = Connetion.Pin();
	NetworkObject = VeskMakeNetworkObject(InClass != nullptr ? InClass : DefaultClass);
	if (NetworkObject != nullptr)
	{
		NetworkObject->LinkState = Conn.IsValid() ? Conn->NetLinkState : EVeskNetLinkState::LINKSTATE_LISTEN;
		NetworkObject->Channel = this;
	}
}
