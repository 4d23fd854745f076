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
	Package.LastAnswerAt = Package.AnnouncedAt;

	// Integer fragment count: a 1024-byte message with 1024-byte fragments is one fragment.
	const int32 FragmentSize = Info.SendDataNumber > 0 ? Info.SendDataNumber : 1;
	const int32 NumFragments = (Message.Num() + FragmentSize - 1) / FragmentSize;
	Package.Fragments.SetNum(NumFragments);
	for (int32 i = 0; i < NumFragments; ++i)
	{
		const int32 Offset = i * FragmentSize;
		const int32 Bytes = FMath::Min(FragmentSize, Message.Num() - Offset);
		Head.PackageIndex = i;
		FVeskPackageFragment& Fragment = Package.Fragments[i];
		Fragment.Data = HeadBytes(Head);
		Fragment.Data.Append(Message.GetData() + Offset, Bytes);
	}
	SendDatagram(Package.Announcement);
	// The first fragments follow the announcement without waiting for its answer;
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
	// A fragment is not timed out before its answer could have come: on a loaded
	// machine a round trip can outgrow RepackagingTime.
	const double FragmentInterval = FMath::Max(Interval, 2.0 * SmoothedRoundTrip);
	const double ProbeTime = GetProbeTime();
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
		bool bResent = false;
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
		// After RepackagingTime only the first unacknowledged fragment goes again:
		// a receiver that keeps fragments ahead of a gap acknowledges all it holds
		// once the gap fills, and one that does not asks for the next fragment,
		// which then goes at once (it was overtaken).
		for (int32 i = Package.AckedBelow; i < Package.Fragments.Num() && !bGivenUp; ++i)
		{
			FVeskPackageFragment& Fragment = Package.Fragments[i];
			if (!Fragment.bSent || Fragment.bAck)
			{
				continue;
			}
			if (Now - Fragment.SentAt >= FragmentInterval)
			{
				++Fragment.ResendCount;
				SendFragment(Package, i, Now);
				bResent = true;
				bGivenUp = Fragment.ResendCount >= Info.RepackagingFrequency;
			}
			break;
		}
		if (!bGivenUp && !bResent && Package.NextUnsent >= Package.Fragments.Num())
		{
			Probe(Package, Now, ProbeTime);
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

double FVeskChannel::GetProbeTime() const
{
	const double Interval = (double)FVeskNetGlobalInfo::Get()->GetInfo().RepackagingTime;
	if (SmoothedRoundTrip <= 0.0)
	{
		return Interval;
	}
	// A round trip and room for its variation (at least a quarter of it).
	const double Wait = SmoothedRoundTrip + FMath::Max(4.0 * RoundTripVariation, 0.25 * SmoothedRoundTrip);
	return FMath::Min(Wait, Interval);
}

void FVeskChannel::Probe(FVeskSendPackage& Package, double Now, double ProbeTime)
{
	// The last fragment out and not acknowledged. Never the announcement: a
	// receiver may take a repeated announcement for a new message.
	int32 Last = INDEX_NONE;
	for (int32 i = Package.Fragments.Num() - 1; i >= Package.AckedBelow; --i)
	{
		if (Package.Fragments[i].bSent && !Package.Fragments[i].bAck)
		{
			Last = i;
			break;
		}
	}
	if (Last == INDEX_NONE)
	{
		return;
	}
	// A fragment sent after it reached the receiver: its answer, which would have
	// come first, is not coming. Otherwise it waits for the probe time (each
	// probe without an answer doubles it). When every fragment before it is
	// acknowledged, its own answer is the one missing and the wait runs from
	// when it went out; otherwise the message must also have been quiet that
	// long, so that no answer still on its way is taken for a loss.
	if (Package.Fragments[Last].SentOrder >= ReachedOrder)
	{
		const double Wait = ProbeTime * (double)(1 << FMath::Min(Package.Probes, 16));
		if (Now - Package.Fragments[Last].SentAt < Wait || (Last != Package.AckedBelow && Now - Package.LastAnswerAt < Wait))
		{
			Package.ProbeReads = 0;
			return;
		}
		// Answers are read after the channels tick, and the peer answers in
		// its own tick: the probe goes only when two reads since it fell due
		// brought no answer that makes it unneeded.
		if (++Package.ProbeReads < 3)
		{
			return;
		}
	}
	Package.ProbeReads = 0;
	// The answers every fragment out would cause have come or are lost: a request
	// for the fragment asked for last, answering the probe, means it is missing.
	if (Package.LastRequest >= 0 && Package.LastRequest < Package.Fragments.Num())
	{
		Package.Fragments[Package.LastRequest].RepeatsExpected = 0;
	}
	++Package.Probes;
	SendFragment(Package, Last, Now);
}

void FVeskChannel::OnAnswer(FVeskSendPackage& Package, double SentAt, bool bTimes, double Now)
{
	Package.LastAnswerAt = Now;
	Package.Probes = 0;
	if (!bTimes)
	{
		return;
	}
	const double Sample = FMath::Max(0.0, Now - SentAt);
	if (SmoothedRoundTrip <= 0.0f)
	{
		SmoothedRoundTrip = (float)Sample;
		RoundTripVariation = (float)(Sample / 2.0);
		return;
	}
	RoundTripVariation = (float)(0.75 * RoundTripVariation + 0.25 * FMath::Abs(SmoothedRoundTrip - Sample));
	SmoothedRoundTrip = (float)(0.875 * SmoothedRoundTrip + 0.125 * Sample);
}

void FVeskChannel::SendFragment(FVeskSendPackage& Package, int32 Index, double Now)
{
	FVeskPackageFragment& Fragment = Package.Fragments[Index];
	const uint32 Protocol = VP_Recv;
	std::memcpy(Fragment.Data.GetData(), &Protocol, sizeof(Protocol));
	if (!Fragment.bSent && !Fragment.bAck)
	{
		++Package.InFlight;
	}
	Fragment.bSentAgain = Fragment.bSent;
	Fragment.bSent = true;
	Fragment.SentAt = Now;
	Fragment.SentOrder = ++NextSentOrder;
	while (Package.NextUnsent < Package.Fragments.Num() && Package.Fragments[Package.NextUnsent].bSent)
	{
		++Package.NextUnsent;
	}
	SendDatagram(Fragment.Data);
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
		while (!Package.bComplete && InFlight < MaxFragmentsInFlight && Package.NextUnsent < Package.Fragments.Num())
		{
			SendFragment(Package, Package.NextUnsent, Now);
			++InFlight;
		}
		if (InFlight >= MaxFragmentsInFlight)
		{
			return;
		}
	}
}

void FVeskChannel::Acknowledge(FVeskSendPackage& Package, int32 Below)
{
	const int32 End = FMath::Min(Below, Package.Fragments.Num());
	for (int32 i = Package.AckedBelow; i < End; ++i)
	{
		FVeskPackageFragment& Fragment = Package.Fragments[i];
		if (Fragment.bAck)
		{
			continue;
		}
		Fragment.bAck = true;
		if (Fragment.bSent)
		{
			--Package.InFlight;
			Package.AckedOrder = FMath::Max(Package.AckedOrder, Fragment.SentOrder);
			if (!Fragment.bSentAgain)
			{
				ReachedOrder = FMath::Max(ReachedOrder, Fragment.SentOrder);
			}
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
	// A round trip is timed by the announcement's first answer, or by a request
	// that acknowledges just the one fragment before it, each sent only once.
	if (!bAcknowledges)
	{
		OnAnswer(Package, Package.AnnouncedAt, Index == 0 && !Package.bAnnounceAnswered && Package.AnnounceResendCount == 0, Now);
	}
	else if (Index == Package.AckedBelow + 1 && Index <= Package.Fragments.Num() && Package.Fragments[Index - 1].bSent && !Package.Fragments[Index - 1].bSentAgain)
	{
		OnAnswer(Package, Package.Fragments[Index - 1].SentAt, true, Now);
	}
	else
	{
		OnAnswer(Package, 0.0, false, Now);
	}
	Package.bAnnounceAnswered = true;
	if (bAcknowledges)
	{
		Acknowledge(Package, Index);
	}
	if (Index >= 0 && Index < Package.Fragments.Num())
	{
		FVeskPackageFragment& Fragment = Package.Fragments[Index];
		if (!Fragment.bSent)
		{
			// Asked for before the window reached it.
			SendFragment(Package, Index, Now);
		}
		else if (!Fragment.bAck)
		{
			// This fragment is out. Asked for again, or still asked for after a
			// fragment sent later was acknowledged: it was lost. Fragments that were
			// out when it went again repeat the request without saying more.
			// A repeat that comes sooner than half a round trip after the fragment
			// went again was sent before that sending could arrive: it says nothing of it.
			const bool bRepeated = Index == Package.LastRequest;
			const bool bOvertaken = Fragment.SentOrder < Package.AckedOrder;
			const bool bTooSoon = Now - Fragment.SentAt < 0.5 * SmoothedRoundTrip;
			Package.RepeatCount += bRepeated ? 1 : 0;
			if (bRepeated && !bOvertaken && (Fragment.RepeatsExpected > 0 || bTooSoon))
			{
				Fragment.RepeatsExpected = FMath::Max(0, Fragment.RepeatsExpected - 1);
			}
			else if (bRepeated || bOvertaken)
			{
				// Every other fragment out may still repeat the request, less those that already did.
				Fragment.RepeatsExpected = FMath::Max(0, Package.InFlight - 1 - Package.RepeatCount);
				SendFragment(Package, Index, Now);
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
	// The completion names the fragment that completed the message. It times a
	// round trip when that is the last fragment and no fragment went twice (the
	// receiver may answer a message whole in one read with the completion alone,
	// so the requests before it need not have come).
	const int32 Index = Head.PackageIndex;
	bool bAnySentAgain = false;
	for (const FVeskPackageFragment& Fragment : Package->Fragments)
	{
		bAnySentAgain |= Fragment.bSentAgain;
		if (Fragment.bSent && !Fragment.bSentAgain)
		{
			ReachedOrder = FMath::Max(ReachedOrder, Fragment.SentOrder);
		}
	}
	const bool bTimes = Index >= 0 && Index == Package->Fragments.Num() - 1 && Package->Fragments[Index].bSent && !bAnySentAgain;
	OnAnswer(*Package, bTimes ? Package->Fragments[Index].SentAt : 0.0, bTimes, FPlatformTime::Seconds());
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
