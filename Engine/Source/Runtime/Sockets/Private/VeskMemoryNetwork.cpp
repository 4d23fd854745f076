/*
 * Carries datagrams between sockets of one process without the operating system, with faults that
 * tests can set. SendTo passes a datagram to Send, which asks the scripts, then the link faults,
 * and drops it, holds it, puts it in flight or lets it arrive in the receiver's queue, where
 * RecvFrom takes it. Delayed datagrams move on when a socket sends, receives or checks for pending
 * data, since those calls pump the ones that are due. One mutex guards the network and its
 * sockets' ports; the FImpl methods expect it to be held already.
 */
#include "VeskMemoryNetworkImpl.h"

#include "HAL/PlatformTime.h"
#include "IPAddress.h"
#include "SocketErrors.h"
#include "SocketSubsystem.h"
#include "VeskInternetAddr.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace
{
	constexpr uint32 LoopbackIp = 0x7F000001u;
	// The largest UDP payload over IPv4.
	constexpr int32 MaxDatagramSize = 65507;
	constexpr int32 MinBufferSize = 256;
	// Start of the dynamic port range, 49152 to 65535, which gives 16384 ports to hand out.
	constexpr int32 FirstEphemeralPort = 49152;

	// A blocking receive also waits for delayed datagrams whose time is told
	// by a clock that may be fake, so it looks again now and then.
	constexpr auto BlockingRecheck = std::chrono::milliseconds(2);
}

FVeskEndpoint FVeskEndpoint::Of(const FInternetAddr& Addr)
{
	FVeskEndpoint Result;
	Addr.GetIp(Result.Ip);
	Result.Port = Addr.GetPort();
	return Result;
}

FVeskEndpoint FVeskEndpoint::SourceOf(FSocket& Socket)
{
	FVeskInternetAddr Local;
	Socket.GetAddress(Local);
	FVeskEndpoint Result = Of(Local);
	if (Result.Ip == 0)
	{
		Result.Ip = LoopbackIp;
	}
	return Result;
}

FString FVeskEndpoint::ToString() const
{
	return FVeskInternetAddr(Ip, Port).ToString(true);
}

// ---------------------------------------------------------------------------

double FVeskMemoryNetwork::FImpl::Chance()
{
	// For a 64-bit draw the shift leaves 53 bits, as many as a double holds exactly, and the
	// factor is 2 to the power -53. The result is at least 0 and below 1, so a chance of 1.0
	// always hits.
	return double(Random() >> 11) * (1.0 / 9007199254740992.0);
}

// Links are keyed by the exact sender and receiver, so each direction has its own count and
// statistics. The first use creates the link.
FVeskMemoryNetwork::FImpl::FLink& FVeskMemoryNetwork::FImpl::LinkOf(const FVeskEndpoint& From, const FVeskEndpoint& To)
{
	const FLinkKey Key{From.Ip, uint32(From.Port), To.Ip, uint32(To.Port)};
	auto Found = Links.find(Key);
	if (Found == Links.end())
	{
		Found = Links.emplace(Key, FLink{From, To, 0, {}}).first;
	}
	return Found->second;
}

bool FVeskMemoryNetwork::FImpl::BindLocked(FVeskMemoryPort& Port, uint32 Ip, int32 PortNo)
{
	auto Clashes = [&](int32 Candidate)
	{
		for (const FVeskMemoryPort* Other : BoundPorts)
		{
			if (Other->Local.Port == Candidate && (Other->Local.Ip == 0 || Ip == 0 || Other->Local.Ip == Ip)
				&& !(Other->bReuse && Port.bReuse))
			{
				return true;
			}
		}
		return false;
	};

	if (PortNo == 0)
	{
		// Tries each of the 16384 ports once, going on from where the last search stopped, so a
		// port just freed is not handed out again at once.
		for (int32 Tries = 0; Tries <= 65535 - FirstEphemeralPort; ++Tries)
		{
			const int32 Candidate = NextEphemeralPort;
			NextEphemeralPort = NextEphemeralPort >= 65535 ? FirstEphemeralPort : NextEphemeralPort + 1;
			// An ephemeral port is never shared, reuse or not.
			const bool bTaken = std::any_of(BoundPorts.begin(), BoundPorts.end(),
				[&](const FVeskMemoryPort* Other) { return Other->Local.Port == Candidate; });
			if (!bTaken)
			{
				PortNo = Candidate;
				break;
			}
		}
		// Still 0 means that the search found no free port.
		if (PortNo == 0)
		{
			return VeskSocketErrors::Fail(SE_EADDRINUSE);
		}
	}
	else if (Clashes(PortNo))
	{
		return VeskSocketErrors::Fail(SE_EADDRINUSE);
	}

	Port.Local = FVeskEndpoint{Ip, PortNo};
	Port.bBound = true;
	// The list holds plain pointers into the sockets, so a port has to be unbound before its
	// socket goes away. New bindings go to the end, which FindReceiver relies on.
	BoundPorts.push_back(&Port);
	return VeskSocketErrors::Succeed();
}

void FVeskMemoryNetwork::FImpl::Unbind(FVeskMemoryPort& Port)
{
	BoundPorts.erase(std::remove(BoundPorts.begin(), BoundPorts.end(), &Port), BoundPorts.end());
}

FVeskMemoryPort* FVeskMemoryNetwork::FImpl::FindReceiver(const FVeskEndpoint& To) const
{
	// Sending to 0.0.0.0 reaches the local host, as it does on Linux.
	const uint32 Ip = To.Ip == 0 ? LoopbackIp : To.Ip;
	FVeskMemoryPort* AnyBound = nullptr;
	// The latest binding wins where reuse lets several share a port.
	for (auto It = BoundPorts.rbegin(); It != BoundPorts.rend(); ++It)
	{
		FVeskMemoryPort* Port = *It;
		if (Port->Local.Port != To.Port)
		{
			continue;
		}
		if (Port->Local.Ip == Ip)
		{
			return Port;
		}
		if (Port->Local.Ip == 0 && AnyBound == nullptr)
		{
			AnyBound = Port;
		}
	}
	return AnyBound;
}

// The receiver is looked up on arrival and not on sending: a delayed datagram can reach a socket
// bound in the meantime, and counts as unreachable if its receiver has closed. Delivered means
// queued, not read.
void FVeskMemoryNetwork::FImpl::Arrive(FDatagram&& Datagram)
{
	FLink& Link = LinkOf(Datagram.From, Datagram.To);
	FVeskMemoryPort* Receiver = FindReceiver(Datagram.To);
	if (Receiver == nullptr)
	{
		++Link.Stats.Unreachable;
	}
	else if (!Receiver->Queue.empty() && Receiver->QueuedBytes + int64(Datagram.Data.size()) > Receiver->ReceiveBufferSize)
	{
		// Like a kernel queue: an empty queue takes one datagram of any size.
		++Link.Stats.Overflowed;
	}
	else
	{
		++Link.Stats.Delivered;
		Receiver->QueuedBytes += int64(Datagram.Data.size());
		Receiver->Queue.push_back({Datagram.From, std::move(Datagram.Data)});
	}

	// All sockets of the network wait on this one condition, so waking a single waiter could wake
	// the wrong one.
	Changed.notify_all();
}

void FVeskMemoryNetwork::FImpl::PumpDue(double Now)
{
	// Send keeps InFlight sorted by due time, so the first entry that is not due ends the search.
	while (!InFlight.empty() && InFlight.front().DueTime <= Now)
	{
		FDatagram Due = std::move(InFlight.front().Datagram);
		InFlight.erase(InFlight.begin());
		Arrive(std::move(Due));
	}
}

// Scripts and the observer run inside this call with the network lock held, so they must not call
// back into the network or its sockets, which would lock the same mutex again.
void FVeskMemoryNetwork::FImpl::Send(FDatagram&& Datagram, double Now)
{
	FLink& Link = LinkOf(Datagram.From, Datagram.To);
	++Link.Count;
	++Link.Stats.DatagramsSent;
	Link.Stats.BytesSent += int64(Datagram.Data.size());

	FVeskDatagramView View;
	View.From = Datagram.From;
	View.To = Datagram.To;
	View.Data = Datagram.Data.data();
	View.Size = int32(Datagram.Data.size());
	// Count was raised above, so the first datagram of a link has index 1.
	View.LinkIndex = Link.Count;
	View.SendTime = Now;

	// A datagram held by a random reorder swaps places with the next one of
	// its link: it is released once that one has been dealt with.
	const bool bSwapPending = std::any_of(Held.begin(), Held.end(), [&](const FHeld& One)
		{ return One.bReorder && One.Datagram.From == Datagram.From && One.Datagram.To == Datagram.To; });

	FVeskDatagramFault Fault;
	for (FVeskDatagramScript& Script : Scripts)
	{
		Fault = Script(View);
		// The first script with an answer other than Pass decides, and later scripts do not see
		// the datagram, so their counters stand still. Deliver also skips the link faults below,
		// while Pass leads to them.
		if (Fault.Action != FVeskDatagramFault::EAction::Pass)
		{
			break;
		}
	}

	int32 Copies = 1;
	bool bHold = false;
	bool bReorder = false;
	double Delay = 0.0;
	switch (Fault.Action)
	{
	case FVeskDatagramFault::EAction::Pass:
	{
		const FVeskLinkFaults* Faults = nullptr;
		// The latest matching setting applies as a whole; faults of older matching settings are
		// not added to it.
		for (auto It = FaultSettings.rbegin(); It != FaultSettings.rend(); ++It)
		{
			if (It->From.Matches(Datagram.From) && It->To.Matches(Datagram.To))
			{
				Faults = &It->Faults;
				break;
			}
		}
		if (Faults == nullptr)
		{
			break;
		}
		// Draw only for the faults that are set, so that adding one fault
		// does not change the draws of links that do not have it.
		if (Faults->DropChance > 0.0 && Chance() < Faults->DropChance)
		{
			Copies = 0;
			Fault = FVeskDatagramFault::Drop();
			break;
		}
		if (Faults->DuplicateChance > 0.0 && Chance() < Faults->DuplicateChance)
		{
			Copies = 2;
			Fault = FVeskDatagramFault::Duplicate();
		}
		// While an earlier datagram waits for its swap, this one is not held too, and no number is
		// drawn for it. Otherwise the datagram meant to release the first could itself be stuck.
		if (Faults->ReorderChance > 0.0 && !bSwapPending && Chance() < Faults->ReorderChance)
		{
			bReorder = true;
			Fault = FVeskDatagramFault::Hold();
		}
		// With a Delay of 0.05 and a DelayJitter of 0.02 the result lies from 0.05 up to 0.07
		// seconds. Both copies of a duplicate share it, and a datagram held for reordering ignores
		// it.
		Delay = Faults->Delay + (Faults->DelayJitter > 0.0 ? Chance() * Faults->DelayJitter : 0.0);
		if (Delay > 0.0 && Fault.Action == FVeskDatagramFault::EAction::Pass)
		{
			Fault = FVeskDatagramFault::Delay(Delay);
		}
		break;
	}
	case FVeskDatagramFault::EAction::Deliver:
		break;
	case FVeskDatagramFault::EAction::Drop:
		Copies = 0;
		break;
	case FVeskDatagramFault::EAction::Duplicate:
		Copies = 2;
		break;
	case FVeskDatagramFault::EAction::Hold:
		bHold = true;
		break;
	case FVeskDatagramFault::EAction::Delay:
		Delay = Fault.DelaySeconds;
		break;
	}

	// The observer has to run before the loop below, because View.Data points into Datagram.Data,
	// which the last copy moves away.
	if (Observer)
	{
		Observer(View, Fault);
	}

	// Kept apart because the release step at the end still needs them after Datagram has been
	// moved from.
	const FVeskEndpoint From = Datagram.From;
	const FVeskEndpoint To = Datagram.To;
	if (Copies == 0)
	{
		++Link.Stats.Dropped;
	}
	if (Copies > 1)
	{
		++Link.Stats.Duplicated;
	}
	for (int32 Copy = 0; Copy < Copies; ++Copy)
	{
		FDatagram One;
		if (Copy + 1 < Copies)
		{
			One = Datagram;
		}
		else
		{
			One = std::move(Datagram);
		}
		if (bHold || bReorder)
		{
			Held.push_back({std::move(One), bReorder});
		}
		else if (Delay > 0.0)
		{
			FInFlight Entry{Now + Delay, NextSequence++, std::move(One)};
			// upper_bound places the entry after those with the same due time, so they keep their
			// sending order: with 1.0, 2.0 and 3.0 waiting, a new 2.0 goes just before 3.0.
			auto Place = std::upper_bound(InFlight.begin(), InFlight.end(), Entry,
				[](const FInFlight& A, const FInFlight& B) { return A.DueTime < B.DueTime; });
			InFlight.insert(Place, std::move(Entry));
		}
		else
		{
			Arrive(std::move(One));
		}
	}

	// If A is held and B follows, B arrives first and A right after it. A is also released when B
	// was dropped, held by a script or delayed. The loop runs to the end because a duplicated A
	// has two held copies; datagrams held by a script stay until ReleaseHeld.
	if (bSwapPending)
	{
		for (auto It = Held.begin(); It != Held.end();)
		{
			if (It->bReorder && It->Datagram.From == From && It->Datagram.To == To)
			{
				FDatagram Released = std::move(It->Datagram);
				It = Held.erase(It);
				Arrive(std::move(Released));
			}
			else
			{
				++It;
			}
		}
	}
}

// ---------------------------------------------------------------------------

FVeskMemoryNetwork::FVeskMemoryNetwork(uint64 Seed)
	: Impl(std::make_shared<FImpl>(Seed))
{
}

// Sockets share ownership of Impl, so those still open keep working after this object is gone.
FVeskMemoryNetwork::~FVeskMemoryNetwork() = default;

FSocket* FVeskMemoryNetwork::CreateSocket(const FString& Description)
{
	{
		std::lock_guard<std::mutex> Lock(Impl->Mutex);
		if (Impl->Refusals.bCreateSocket)
		{
			VeskSocketErrors::Fail(SE_ENOBUFS);
			return nullptr;
		}
	}
	VeskSocketErrors::Succeed();
	return new FVeskMemorySocket(Impl, Description);
}

void FVeskMemoryNetwork::SetLinkFaults(FVeskEndpoint From, FVeskEndpoint To, const FVeskLinkFaults& Faults)
{
	std::lock_guard<std::mutex> Lock(Impl->Mutex);
	auto& Settings = Impl->FaultSettings;
	// Setting the same pair again replaces it and moves it to the end, where Send looks first.
	// Pairs are compared with ==, so a broader setting that merely matches stays.
	Settings.erase(std::remove_if(Settings.begin(), Settings.end(),
		[&](const FImpl::FFaultSetting& Setting) { return Setting.From == From && Setting.To == To; }), Settings.end());
	Settings.push_back({From, To, Faults});
}

void FVeskMemoryNetwork::ClearLinkFaults()
{
	std::lock_guard<std::mutex> Lock(Impl->Mutex);
	Impl->FaultSettings.clear();
}

void FVeskMemoryNetwork::AddScript(FVeskDatagramScript Script)
{
	std::lock_guard<std::mutex> Lock(Impl->Mutex);
	// Scripts are asked in the order they were added, unlike fault settings, where the latest
	// wins.
	Impl->Scripts.push_back(MoveTemp(Script));
}

void FVeskMemoryNetwork::ClearScripts()
{
	std::lock_guard<std::mutex> Lock(Impl->Mutex);
	Impl->Scripts.clear();
}

// N counts from 1 and only over matching datagrams that reach the script: with N = 3 the third
// gets Fault and the others pass. The count is shared, so copies of the returned script advance it
// together.
FVeskDatagramScript FVeskMemoryNetwork::NthOnLink(FVeskEndpoint From, FVeskEndpoint To, int32 N, FVeskDatagramFault Fault)
{
	auto Seen = std::make_shared<int32>(0);
	return [From, To, N, Fault, Seen](const FVeskDatagramView& Datagram)
	{
		if (From.Matches(Datagram.From) && To.Matches(Datagram.To) && ++*Seen == N)
		{
			return Fault;
		}
		return FVeskDatagramFault::Pass();
	};
}

// A negative Times never runs out. With Times = 2 the first two datagrams picked get Fault; after
// that the predicate is not even called.
FVeskDatagramScript FVeskMemoryNetwork::When(TFunction<bool(const FVeskDatagramView&)> Predicate, FVeskDatagramFault Fault, int32 Times)
{
	auto Left = std::make_shared<int32>(Times);
	auto Picks = std::make_shared<TFunction<bool(const FVeskDatagramView&)>>(MoveTemp(Predicate));
	return [Picks, Fault, Left](const FVeskDatagramView& Datagram)
	{
		if (*Left != 0 && (*Picks)(Datagram))
		{
			if (*Left > 0)
			{
				--*Left;
			}
			return Fault;
		}
		return FVeskDatagramFault::Pass();
	};
}

// Frees datagrams held by scripts and by reordering alike, in the order they were held. They go
// straight to Arrive, so no fault applies to them a second time.
void FVeskMemoryNetwork::ReleaseHeld()
{
	std::lock_guard<std::mutex> Lock(Impl->Mutex);
	std::vector<FImpl::FHeld> Released;
	Released.swap(Impl->Held);
	for (FImpl::FHeld& One : Released)
	{
		Impl->Arrive(std::move(One.Datagram));
	}
	Impl->Changed.notify_all();
}

int32 FVeskMemoryNetwork::NumHeld() const
{
	std::lock_guard<std::mutex> Lock(Impl->Mutex);
	return int32(Impl->Held.size());
}

int32 FVeskMemoryNetwork::NumInFlight() const
{
	std::lock_guard<std::mutex> Lock(Impl->Mutex);
	return int32(Impl->InFlight.size());
}

void FVeskMemoryNetwork::SetObserver(FVeskDatagramObserver Observer)
{
	std::lock_guard<std::mutex> Lock(Impl->Mutex);
	Impl->Observer = MoveTemp(Observer);
}

// Adds up every link that matches both endpoints. The numbers need not balance: one duplicated
// datagram can give 1 sent and 2 delivered, and one still held or in flight has no outcome yet.
FVeskLinkStats FVeskMemoryNetwork::GetStats(FVeskEndpoint From, FVeskEndpoint To) const
{
	std::lock_guard<std::mutex> Lock(Impl->Mutex);
	FVeskLinkStats Sum;
	for (const auto& [Key, Link] : Impl->Links)
	{
		if (From.Matches(Link.From) && To.Matches(Link.To))
		{
			Sum.DatagramsSent += Link.Stats.DatagramsSent;
			Sum.BytesSent += Link.Stats.BytesSent;
			Sum.Dropped += Link.Stats.Dropped;
			Sum.Duplicated += Link.Stats.Duplicated;
			Sum.Delivered += Link.Stats.Delivered;
			Sum.Overflowed += Link.Stats.Overflowed;
			Sum.Unreachable += Link.Stats.Unreachable;
		}
	}
	return Sum;
}

void FVeskMemoryNetwork::SetRefusals(const FRefusals& InRefusals)
{
	std::lock_guard<std::mutex> Lock(Impl->Mutex);
	Impl->Refusals = InRefusals;
}

// ---------------------------------------------------------------------------

FVeskMemorySocket::FVeskMemorySocket(std::shared_ptr<FVeskMemoryNetwork::FImpl> InNetwork, const FString& Description)
	: FSocket(SOCKTYPE_Datagram, Description)
	, Network(std::move(InNetwork))
{
}

FVeskMemorySocket::~FVeskMemorySocket()
{
	Close();
}

bool FVeskMemorySocket::Close()
{
	std::lock_guard<std::mutex> Lock(Network->Mutex);
	if (Port.bClosed)
	{
		return VeskSocketErrors::Fail(SE_EBADF);
	}
	Network->Unbind(Port);
	Port.bBound = false;
	Port.bClosed = true;
	Port.bReadShutdown = true;
	Port.Queue.clear();
	Port.QueuedBytes = 0;
	// Wakes a receive blocked on another thread, which then sees bClosed and fails with SE_EBADF.
	Network->Changed.notify_all();
	return VeskSocketErrors::Succeed();
}

bool FVeskMemorySocket::Shutdown(ESocketShutdownMode Mode)
{
	std::lock_guard<std::mutex> Lock(Network->Mutex);
	if (Port.bClosed)
	{
		return VeskSocketErrors::Fail(SE_EBADF);
	}
	// After a read shutdown RecvFrom fails with SE_ESHUTDOWN even if datagrams are queued; the
	// wake-up lets a blocked receive notice it without waiting for its next recheck.
	if (Mode != ESocketShutdownMode::Write)
	{
		Port.bReadShutdown = true;
		Network->Changed.notify_all();
	}
	return VeskSocketErrors::Succeed();
}

bool FVeskMemorySocket::Bind(const FInternetAddr& Addr)
{
	std::lock_guard<std::mutex> Lock(Network->Mutex);
	if (Port.bClosed)
	{
		return VeskSocketErrors::Fail(SE_EBADF);
	}
	if (Port.bBound)
	{
		return VeskSocketErrors::Fail(SE_EINVAL);
	}
	uint32 Ip = 0;
	Addr.GetIp(Ip);
	return Network->BindLocked(Port, Ip, Addr.GetPort());
}

bool FVeskMemorySocket::SendTo(const uint8* Data, int32 Count, int32& BytesSent, const FInternetAddr& Destination)
{
	BytesSent = 0;
	std::lock_guard<std::mutex> Lock(Network->Mutex);
	if (Port.bClosed)
	{
		return VeskSocketErrors::Fail(SE_EBADF);
	}
	if (Count < 0 || (Data == nullptr && Count > 0))
	{
		return VeskSocketErrors::Fail(SE_EINVAL);
	}
	// The limit is 65535 less 20 bytes of IPv4 header and 8 bytes of UDP header.
	if (Count > MaxDatagramSize)
	{
		return VeskSocketErrors::Fail(SE_EMSGSIZE);
	}
	const FVeskEndpoint To = FVeskEndpoint::Of(Destination);
	if (To.Port == 0)
	{
		return VeskSocketErrors::Fail(SE_EINVAL);
	}
	if (Network->Refusals.bSendTo)
	{
		return VeskSocketErrors::Fail(SE_ENOBUFS);
	}
	if (!Port.bBound && !Network->BindLocked(Port, 0, 0))
	{
		return false;
	}

	const double Now = FPlatformTime::Seconds();
	// Datagrams already due must arrive before the new one, or it would overtake them.
	Network->PumpDue(Now);
	FVeskMemoryNetwork::FImpl::FDatagram Datagram;
	Datagram.From = FVeskEndpoint{Port.Local.Ip == 0 ? LoopbackIp : Port.Local.Ip, Port.Local.Port};
	Datagram.To = To;
	Datagram.Data.assign(Data, Data + Count);
	Network->Send(std::move(Datagram), Now);
	// As with UDP, success says nothing about arrival: a dropped or unreachable datagram also
	// reports Count bytes.
	BytesSent = Count;
	return VeskSocketErrors::Succeed();
}

bool FVeskMemorySocket::RecvFrom(uint8* Data, int32 BufferSize, int32& BytesRead, FInternetAddr& Source, ESocketReceiveFlags::Type Flags)
{
	BytesRead = 0;
	if (BufferSize < 0 || (Data == nullptr && BufferSize > 0))
	{
		return VeskSocketErrors::Fail(SE_EINVAL);
	}
	std::unique_lock<std::mutex> Lock(Network->Mutex);
	for (;;)
	{
		if (Port.bClosed)
		{
			return VeskSocketErrors::Fail(SE_EBADF);
		}
		if (Port.bReadShutdown)
		{
			return VeskSocketErrors::Fail(SE_ESHUTDOWN);
		}
		Network->PumpDue(FPlatformTime::Seconds());
		if (!Port.Queue.empty())
		{
			break;
		}
		if (Port.bNonBlocking)
		{
			return VeskSocketErrors::Fail(SE_EWOULDBLOCK);
		}
		// Gives up the lock while waiting, so that senders can get in. The wake-up may concern
		// another socket, so the loop repeats all its checks.
		Network->Changed.wait_for(Lock, BlockingRecheck);
	}

	FVeskMemoryPort::FQueued& Next = Port.Queue.front();
	const int32 Size = int32(Next.Data.size());
	if (Size > 0 && BufferSize > 0)
	{
		std::memcpy(Data, Next.Data.data(), size_t(std::min(Size, BufferSize)));
	}
	// Reports the full datagram size even if less was copied: 100 bytes read into a buffer of 40
	// give BytesRead = 100, and the other 60 are lost once the datagram is popped.
	BytesRead = Size;
	Source.SetIp(Next.From.Ip);
	Source.SetPort(Next.From.Port);
	// A peek leaves the datagram and its byte count in place, so the next receive returns it
	// again.
	if ((Flags & ESocketReceiveFlags::Peek) == 0)
	{
		Port.QueuedBytes -= Size;
		Port.Queue.pop_front();
	}
	return VeskSocketErrors::Succeed();
}

bool FVeskMemorySocket::HasPendingData(uint32& PendingDataSize)
{
	PendingDataSize = 0;
	std::lock_guard<std::mutex> Lock(Network->Mutex);
	if (Port.bClosed)
	{
		return VeskSocketErrors::Fail(SE_EBADF);
	}
	Network->PumpDue(FPlatformTime::Seconds());
	if (Port.bReadShutdown || Port.Queue.empty())
	{
		return VeskSocketErrors::Fail(SE_EWOULDBLOCK);
	}
	// This is the size of the first datagram, not of the whole queue. An empty datagram gives true
	// with size 0, so callers should go by the return value.
	PendingDataSize = uint32(Port.Queue.front().Data.size());
	return VeskSocketErrors::Succeed();
}

bool FVeskMemorySocket::SetNonBlocking(bool bIsNonBlocking)
{
	std::lock_guard<std::mutex> Lock(Network->Mutex);
	if (Port.bClosed)
	{
		return VeskSocketErrors::Fail(SE_EBADF);
	}
	if (Network->Refusals.bSetNonBlocking)
	{
		return VeskSocketErrors::Fail(SE_EINVAL);
	}
	Port.bNonBlocking = bIsNonBlocking;
	return VeskSocketErrors::Succeed();
}

bool FVeskMemorySocket::SetReuseAddr(bool bAllowReuse)
{
	std::lock_guard<std::mutex> Lock(Network->Mutex);
	if (Port.bClosed)
	{
		return VeskSocketErrors::Fail(SE_EBADF);
	}
	Port.bReuse = bAllowReuse;
	return VeskSocketErrors::Succeed();
}

bool FVeskMemorySocket::SetReceiveBufferSize(int32 Size, int32& NewSize)
{
	std::lock_guard<std::mutex> Lock(Network->Mutex);
	NewSize = 0;
	if (Port.bClosed)
	{
		return VeskSocketErrors::Fail(SE_EBADF);
	}
	// A request for 100 becomes 256, and NewSize tells the caller. Shrinking discards nothing
	// already queued; the limit counts when the next datagram arrives.
	Port.ReceiveBufferSize = std::max(Size, MinBufferSize);
	NewSize = Port.ReceiveBufferSize;
	return VeskSocketErrors::Succeed();
}

bool FVeskMemorySocket::SetSendBufferSize(int32 Size, int32& NewSize)
{
	std::lock_guard<std::mutex> Lock(Network->Mutex);
	NewSize = 0;
	if (Port.bClosed)
	{
		return VeskSocketErrors::Fail(SE_EBADF);
	}
	Port.SendBufferSize = std::max(Size, MinBufferSize);
	NewSize = Port.SendBufferSize;
	return VeskSocketErrors::Succeed();
}

void FVeskMemorySocket::GetAddress(FInternetAddr& OutAddr)
{
	std::lock_guard<std::mutex> Lock(Network->Mutex);
	OutAddr.SetIp(Port.bBound ? Port.Local.Ip : 0u);
	OutAddr.SetPort(Port.bBound ? Port.Local.Port : 0);
	VeskSocketErrors::Succeed();
}

int32 FVeskMemorySocket::GetPortNo()
{
	std::lock_guard<std::mutex> Lock(Network->Mutex);
	VeskSocketErrors::Succeed();
	return Port.bBound ? Port.Local.Port : 0;
}

// ---------------------------------------------------------------------------

FVeskScopedMemoryNetwork::FVeskScopedMemoryNetwork(uint64 Seed)
	: Network(MakeShared<FVeskMemoryNetwork>(Seed))
{
	FVeskSocketBackend::UseMemoryNetwork(Network);
}

FVeskScopedMemoryNetwork::~FVeskScopedMemoryNetwork()
{
	// Selects real UDP whatever was in use before the constructor ran, so these scopes must not be
	// nested.
	FVeskSocketBackend::UseRealUdp();
}
