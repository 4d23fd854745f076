// Our net channel against ENet (reliable packets) on 127.0.0.1, both driven at
// the same tick rate through a small relay that drops datagrams at random.
// For each message size and loss rate it measures delivery latency one message
// at a time (median, 90th percentile and worst of the rounds, in ticks and
// ms), a burst of 100 messages sent at once (ticks until the last arrives,
// messages per second, datagrams and bytes per message on the wire, both
// directions, counted by the relay), and checks that every message of the run
// arrived whole and exactly once. Then the memory of a listener with 2000 peer
// slots, each implementation measured in a process of its own (this program
// started again with --memory-child), so neither reuses what the other freed:
// heap bytes in use (malloc's own count) per slot, and resident memory; then
// the same listener once 2000 clients in a third process (--peer-clients) have
// linked to it, for the bytes per admitted peer.
// The tables at the end give the ratios ours / ENet; the block between the
// "figures:NetChannel" markers is what docs/NetChannel.md shows.
//
//   NetChannelBenchmark [--tick-us N] [--smoke] [google benchmark flags]
#include "Channel/VeskChannel.h"
#include "Connetion/VeskConnetion.h"
#include "Global/VeskNetGlobalInfo.h"
#include "HAL/PlatformTime.h"
#include "Logging/LogSinks.h"
#include "Manage/VeskUDPManage.h"
#include "SocketSubsystem.h"
#include "Stream/VeskIOStream.h"
#include "UObject/Class.h"
#include "UObject/VeskController.h"

#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <map>
#include <poll.h>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
	int64_t GTickMicros = 1000;
	int32_t GLatencyRounds = 50;
	int32_t GBurst = 100;
	constexpr int32_t GMemorySlots = 2000;
	// Clients that really link (Hello, Login, Join) to a listener of GMemorySlots slots.
	int32_t GAdmittedPeers = 2000;

	// Every message of a run carries its id in its first 4 bytes and the id's
	// low byte everywhere else, so the receiver can tell a whole one from a
	// damaged one.
	int32_t GSize = 0;
	int64_t GTick = 0;

	struct FDelivery
	{
		uint32_t Id;
		int64_t Tick;
		double Seconds;
	};
	std::vector<FDelivery> GDelivered;
	// Per id: how often it arrived, and how often damaged or of the wrong length.
	std::map<uint32_t, int32_t> GArrivals;
	int64_t GDamaged = 0;

	double Now()
	{
		return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
	}

	std::vector<uint8_t> Payload(int32_t Size, uint32_t Id)
	{
		std::vector<uint8_t> Out((size_t)Size, (uint8_t)Id);
		std::memcpy(Out.data(), &Id, sizeof(Id) <= (size_t)Size ? sizeof(Id) : (size_t)Size);
		return Out;
	}

	void NoteDelivery(const uint8_t* Data, size_t Size)
	{
		uint32_t Id = 0;
		std::memcpy(&Id, Data, Size < 4 ? Size : 4);
		const std::vector<uint8_t> Expected = Payload(GSize, Id);
		if (Size != Expected.size() || std::memcmp(Data, Expected.data(), Size) != 0)
		{
			++GDamaged;
		}
		++GArrivals[Id];
		GDelivered.push_back({Id, GTick, Now()});
	}

	// A non-blocking UDP socket bound to a free port of 127.0.0.1 with a large
	// receive buffer; Bound is its address.
	int OpenLoopbackSocket(sockaddr_in& Bound)
	{
		const int Socket = ::socket(AF_INET, SOCK_DGRAM, 0);
		Bound = sockaddr_in{};
		Bound.sin_family = AF_INET;
		Bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		::bind(Socket, (sockaddr*)&Bound, sizeof(Bound));
		socklen_t Len = sizeof(Bound);
		::getsockname(Socket, (sockaddr*)&Bound, &Len);
		int Size = 8 << 20;
		::setsockopt(Socket, SOL_SOCKET, SO_RCVBUF, &Size, sizeof(Size));
		::fcntl(Socket, F_SETFL, O_NONBLOCK);
		return Socket;
	}

	// Forwards between one client and one server, dropping at random.
	class FRelay
	{
	public:
		FRelay(uint16_t ServerPort, double InLoss, uint32_t Seed)
			: Loss(InLoss)
			, Random(Seed)
		{
			sockaddr_in Addr;
			Socket = OpenLoopbackSocket(Addr);
			Port = ntohs(Addr.sin_port);
			Server.sin_family = AF_INET;
			Server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
			Server.sin_port = htons(ServerPort);
		}
		~FRelay() { ::close(Socket); }

		void Pump()
		{
			std::vector<uint8_t> Buffer(70000);
			for (;;)
			{
				sockaddr_in From{};
				socklen_t Len = sizeof(From);
				const ssize_t Got = ::recvfrom(Socket, Buffer.data(), Buffer.size(), 0, (sockaddr*)&From, &Len);
				if (Got < 0)
				{
					return;
				}
				++Datagrams;
				Bytes += Got;
				const bool bFromServer = From.sin_port == Server.sin_port;
				if (!bFromServer)
				{
					Client = From;
				}
				if (std::uniform_real_distribution<double>(0.0, 1.0)(Random) < Loss)
				{
					continue;
				}
				const sockaddr_in& To = bFromServer ? Client : Server;
				::sendto(Socket, Buffer.data(), (size_t)Got, 0, (const sockaddr*)&To, sizeof(To));
			}
		}

		uint16_t Port = 0;
		int64_t Datagrams = 0;
		int64_t Bytes = 0;

	private:
		int Socket = -1;
		double Loss;
		std::mt19937 Random;
		sockaddr_in Server{};
		sockaddr_in Client{};
	};

	// One side of a link under test.
	class IPeerPair
	{
	public:
		virtual ~IPeerPair() = default;
		virtual uint16_t ServerPort() = 0;
		virtual void Connect(uint16_t RelayPort) = 0;
		virtual bool Connected() = 0;
		virtual void Send(const std::vector<uint8_t>& Payload) = 0;
		virtual void Service(float Delta) = 0;
	};
}

// Our side: a listening manage whose objects note each delivery.
class UBenchSink : public UVeskController
{
	VESK_CLASS(UBenchSink, UVeskController)

public:
	virtual void RecvProtocol(uint32 ProtocolNumber) override
	{
		Super::RecvProtocol(ProtocolNumber);
		TArray<uint8> Message;
		if (ProtocolNumber < 1024 && Channel != nullptr && Channel->Receive(Message) && Message.Num() >= (int32)sizeof(ProtocolHead))
		{
			NoteDelivery(Message.GetData() + sizeof(ProtocolHead), (size_t)Message.Num() - sizeof(ProtocolHead));
		}
	}
};
IMPLEMENT_VESK_CLASS(UBenchSink, "/Script/NetChannelBenchmark") {}

namespace
{
	class FVeskPair : public IPeerPair
	{
	public:
		FVeskPair()
		{
			FVeskConfigInfo& Info = FVeskNetGlobalInfo::Get()->GetInfo();
			Info.Port = 0;
			// Resends after 20 ticks, as a frame-paced program would set it.
			Info.RepackagingTime = 20.0f * (float)GTickMicros / 1e6f;
			Info.MaxConnections = 4;
			Server = static_cast<FVeskUDPManage*>(CreateManage(EVeskNetLinkState::LINKSTATE_LISTEN, EVeskSocketType::VESKSOCKETTYPE_UDP));
			Server->NetworkObjectClass = UBenchSink::StaticClass();
			Server->bListenLoopbackOnly = true;
			Server->Init((uint32)0);
		}
		~FVeskPair() override
		{
			DestroyManage(Client);
			DestroyManage(Server);
		}
		uint16_t ServerPort() override { return (uint16_t)Server->GetBoundPort(); }
		void Connect(uint16_t RelayPort) override
		{
			Client = static_cast<FVeskUDPManage*>(CreateManage(EVeskNetLinkState::LINKSTATE_CONNET, EVeskSocketType::VESKSOCKETTYPE_UDP));
			Client->Init(FString(TEXT("127.0.0.1")), RelayPort);
		}
		bool Connected() override { return Client->MainConnetion->LinkType == EVeskConnetionLinkType::LINK_JOIN && Server->NumJoined() == 1; }
		void Send(const std::vector<uint8_t>& Body) override
		{
			TArray<uint8> Message;
			FVeskIOStream Stream(Message);
			ProtocolHead Head;
			Head.ProtocolNumber = 7;
			Head.ChannelID = Client->GetChannel()->GetGuid();
			Head.ParamNum = 1;
			Stream << Head;
			Stream.Write(Body.data(), (int32)Body.size());
			Client->GetChannel()->Send(Message);
		}
		void Service(float Delta) override
		{
			Client->Tick(Delta);
			Server->Tick(Delta);
		}

	private:
		FVeskUDPManage* Server = nullptr;
		FVeskUDPManage* Client = nullptr;
	};

	class FENetPair : public IPeerPair
	{
	public:
		FENetPair()
		{
			ENetAddress Address;
			enet_address_set_host(&Address, "127.0.0.1");
			Address.port = 0;
			Server = enet_host_create(&Address, 4, 1, 0, 0);
		}
		~FENetPair() override
		{
			if (Client != nullptr)
			{
				enet_host_destroy(Client);
			}
			enet_host_destroy(Server);
		}
		uint16_t ServerPort() override
		{
			ENetAddress Bound;
			enet_socket_get_address(Server->socket, &Bound);
			return Bound.port;
		}
		void Connect(uint16_t RelayPort) override
		{
			Client = enet_host_create(nullptr, 1, 1, 0, 0);
			ENetAddress To;
			enet_address_set_host(&To, "127.0.0.1");
			To.port = RelayPort;
			Peer = enet_host_connect(Client, &To, 1, 0);
		}
		bool Connected() override { return bClientUp && bServerUp; }
		void Send(const std::vector<uint8_t>& Body) override
		{
			enet_peer_send(Peer, 0, enet_packet_create(Body.data(), Body.size(), ENET_PACKET_FLAG_RELIABLE));
		}
		void Service(float) override
		{
			ENetEvent Event;
			while (enet_host_service(Client, &Event, 0) > 0)
			{
				if (Event.type == ENET_EVENT_TYPE_CONNECT)
				{
					bClientUp = true;
				}
				else if (Event.type == ENET_EVENT_TYPE_RECEIVE)
				{
					enet_packet_destroy(Event.packet);
				}
			}
			while (enet_host_service(Server, &Event, 0) > 0)
			{
				if (Event.type == ENET_EVENT_TYPE_CONNECT)
				{
					bServerUp = true;
				}
				else if (Event.type == ENET_EVENT_TYPE_RECEIVE)
				{
					NoteDelivery(Event.packet->data, Event.packet->dataLength);
					enet_packet_destroy(Event.packet);
				}
			}
			enet_host_flush(Client);
			enet_host_flush(Server);
		}

	private:
		ENetHost* Server = nullptr;
		ENetHost* Client = nullptr;
		ENetPeer* Peer = nullptr;
		bool bClientUp = false;
		bool bServerUp = false;
	};

	// Median, 90th percentile (nearest rank) and worst of a sample.
	struct FSpread
	{
		double Median = 0;
		double P90 = 0;
		double Max = 0;
	};

	FSpread SpreadOf(std::vector<double> Values)
	{
		FSpread Spread;
		if (Values.empty())
		{
			return Spread;
		}
		std::sort(Values.begin(), Values.end());
		const size_t N = Values.size();
		Spread.Median = N % 2 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2.0;
		Spread.P90 = Values[std::min(N - 1, (size_t)((N * 9 + 9) / 10) - 1)];
		Spread.Max = Values.back();
		return Spread;
	}

	struct FResult
	{
		FSpread LatencyTicks;
		FSpread LatencyMs;
		double BurstTicks = 0;
		double MessagesPerSecond = 0;
		double DatagramsPerMessage = 0;
		double BytesPerMessage = 0;
		// Messages sent in the run that never arrived, arrived more than once, or arrived damaged.
		int64_t Missing = 0;
		int64_t Repeated = 0;
		int64_t Damaged = 0;
		bool bComplete = false;
		bool Intact() const { return bComplete && Missing == 0 && Repeated == 0 && Damaged == 0; }
	};
	std::map<std::string, FResult> GResults;

	// What the kernel's loopback path costs one datagram on this machine, in
	// microseconds to send and to receive (the median of rounds of 200 small
	// datagrams): a burst that takes few ticks is bound by it times the
	// datagrams it needs, each of which the relay also receives and sends.
	struct FLoopbackCost
	{
		double SendMicros = 0;
		double RecvMicros = 0;
	};

	FLoopbackCost MeasureLoopback()
	{
		const int From = ::socket(AF_INET, SOCK_DGRAM, 0);
		sockaddr_in Addr;
		const int To = OpenLoopbackSocket(Addr);
		std::vector<uint8_t> Datagram(148, 7);
		std::vector<uint8_t> Buffer(2048);
		std::vector<double> Sends;
		std::vector<double> Recvs;
		constexpr int PerRound = 200;
		for (int Round = 0; Round < 21; ++Round)
		{
			const double T0 = Now();
			for (int i = 0; i < PerRound; ++i)
			{
				::sendto(From, Datagram.data(), Datagram.size(), 0, (const sockaddr*)&Addr, sizeof(Addr));
			}
			const double T1 = Now();
			int Got = 0;
			while (::recv(To, Buffer.data(), Buffer.size(), 0) > 0)
			{
				++Got;
			}
			const double T2 = Now();
			Sends.push_back((T1 - T0) * 1e6 / PerRound);
			Recvs.push_back(Got > 0 ? (T2 - T1) * 1e6 / Got : 0.0);
		}
		::close(From);
		::close(To);
		std::sort(Sends.begin(), Sends.end());
		std::sort(Recvs.begin(), Recvs.end());
		return {Sends[Sends.size() / 2], Recvs[Recvs.size() / 2]};
	}

	// One tick: the relay, the client and the server, the relay; then wait for the next tick.
	void RunTicks(IPeerPair& Pair, FRelay& Relay, const std::function<bool()>& Done, int64_t MaxTicks)
	{
		double Last = Now();
		auto Next = std::chrono::steady_clock::now();
		for (int64_t i = 0; i < MaxTicks && !Done(); ++i)
		{
			Next += std::chrono::microseconds(GTickMicros);
			std::this_thread::sleep_until(Next);
			const double T = Now();
			++GTick;
			Relay.Pump();
			Pair.Service((float)(T - Last));
			Relay.Pump();
			Last = T;
		}
	}

	FResult Measure(const std::function<IPeerPair*()>& Make, int32_t Size, double Loss)
	{
		FResult Result;
		GSize = Size;
		GArrivals.clear();
		GDamaged = 0;
		std::unique_ptr<IPeerPair> Pair(Make());
		FRelay Relay(Pair->ServerPort(), Loss, 1234u + (uint32_t)Size);
		Pair->Connect(Relay.Port);
		const int64_t Limit = 200000000 / GTickMicros;
		RunTicks(*Pair, Relay, [&] { return Pair->Connected(); }, Limit);
		if (!Pair->Connected())
		{
			return Result;
		}
		std::vector<uint32_t> Sent;

		// Latency: one message at a time.
		std::vector<double> Ticks;
		std::vector<double> Ms;
		for (int32_t Round = 0; Round < GLatencyRounds; ++Round)
		{
			const uint32_t Id = 1 + (uint32_t)Round;
			GDelivered.clear();
			const int64_t SentTick = GTick;
			const double SentAt = Now();
			Pair->Send(Payload(Size, Id));
			Sent.push_back(Id);
			RunTicks(*Pair, Relay, [&] { return GArrivals.count(Id) > 0; }, Limit);
			const auto Arrival = std::find_if(GDelivered.begin(), GDelivered.end(), [Id](const FDelivery& D) { return D.Id == Id; });
			if (Arrival == GDelivered.end())
			{
				return Result;
			}
			Ticks.push_back((double)(Arrival->Tick - SentTick));
			Ms.push_back((Arrival->Seconds - SentAt) * 1000.0);
		}
		Result.LatencyTicks = SpreadOf(Ticks);
		Result.LatencyMs = SpreadOf(Ms);

		// A burst sent at once, and what it costs on the wire.
		RunTicks(*Pair, Relay, [] { return false; }, 50);
		GDelivered.clear();
		const int64_t Datagrams = Relay.Datagrams;
		const int64_t Bytes = Relay.Bytes;
		const int64_t StartTick = GTick;
		const double Start = Now();
		std::vector<uint32_t> BurstIds;
		for (int32_t i = 0; i < GBurst; ++i)
		{
			BurstIds.push_back(100000 + (uint32_t)i);
			Pair->Send(Payload(Size, BurstIds.back()));
			Sent.push_back(BurstIds.back());
		}
		auto AllArrived = [&] {
			return std::all_of(BurstIds.begin(), BurstIds.end(), [](uint32_t Id) { return GArrivals.count(Id) > 0; });
		};
		RunTicks(*Pair, Relay, AllArrived, Limit);
		const double Elapsed = Now() - Start;
		Result.bComplete = AllArrived();
		if (Result.bComplete)
		{
			Result.BurstTicks = (double)(GTick - StartTick);
			Result.MessagesPerSecond = GBurst / Elapsed;
			Result.DatagramsPerMessage = (double)(Relay.Datagrams - Datagrams) / GBurst;
			Result.BytesPerMessage = (double)(Relay.Bytes - Bytes) / GBurst;
		}

		// Long enough for any resend still under way to show up as a second arrival.
		RunTicks(*Pair, Relay, [] { return false; }, 200);
		for (uint32_t Id : Sent)
		{
			const auto Found = GArrivals.find(Id);
			Result.Missing += Found == GArrivals.end() ? 1 : 0;
			Result.Repeated += Found != GArrivals.end() && Found->second > 1 ? Found->second - 1 : 0;
		}
		for (const auto& [Id, Count] : GArrivals)
		{
			// An id that was never sent is a damaged message.
			Result.Damaged += std::find(Sent.begin(), Sent.end(), Id) == Sent.end() ? Count : 0;
		}
		Result.Damaged += GDamaged;
		return Result;
	}

	std::string Key(const char* Impl, int32_t Size, double Loss)
	{
		return std::string(Impl) + "/" + std::to_string(Size) + "/" + std::to_string((int)(Loss * 100 + 0.5));
	}

	void BM_Link(benchmark::State& State, const char* Impl, int32_t Size, double Loss)
	{
		for (auto _ : State)
		{
			const double Start = Now();
			const FResult Result = std::string(Impl) == "Vesk" ? Measure([] { return new FVeskPair(); }, Size, Loss)
																: Measure([] { return new FENetPair(); }, Size, Loss);
			State.SetIterationTime(Now() - Start);
			GResults[Key(Impl, Size, Loss)] = Result;
			State.counters["lat_ticks_median"] = Result.LatencyTicks.Median;
			State.counters["lat_ticks_p90"] = Result.LatencyTicks.P90;
			State.counters["lat_ms_median"] = Result.LatencyMs.Median;
			State.counters["burst_ticks"] = Result.BurstTicks;
			State.counters["msg_per_s"] = Result.MessagesPerSecond;
			State.counters["dgram_per_msg"] = Result.DatagramsPerMessage;
			State.counters["bytes_per_msg"] = Result.BytesPerMessage;
			if (!Result.Intact())
			{
				State.SkipWithError("messages went missing, arrived twice or arrived damaged");
			}
		}
	}

	long ResidentKiB()
	{
		long Pages = 0;
		long Resident = 0;
		if (FILE* File = std::fopen("/proc/self/statm", "r"))
		{
			if (std::fscanf(File, "%ld %ld", &Pages, &Resident) != 2)
			{
				Resident = 0;
			}
			std::fclose(File);
		}
		return Resident * (sysconf(_SC_PAGESIZE) / 1024);
	}

	long HeapBytes()
	{
		const struct mallinfo2 Info = mallinfo2();
		return (long)(Info.uordblks + Info.hblkhd);
	}

	// What the program has made once before any listener: the object system
	// (its first table chunk and intrinsic classes), the GUID source and the
	// socket subsystem for ours, enet_initialize for ENet. A listener's share
	// is what comes after.
	void WarmUp(const std::string& Impl)
	{
		if (Impl == "Vesk")
		{
			UVeskController::StaticClass();
			(void)FGuid::NewGuid();
			ISocketSubsystem::Get(PLATFORM_SOCKETSUBSYSTEM);
		}
	}

	bool StdinClosed()
	{
		pollfd In{0, POLLIN, 0};
		if (::poll(&In, 1, 0) <= 0)
		{
			return false;
		}
		char Byte;
		return ::read(0, &Byte, 1) <= 0;
	}

	// Ticks every GTickMicros until Done or Seconds have passed.
	void TickFor(double Seconds, const std::function<bool()>& Done, const std::function<void(float)>& Tick)
	{
		const double End = Now() + Seconds;
		double Last = Now();
		auto Next = std::chrono::steady_clock::now();
		while (Now() < End && !Done())
		{
			Next += std::chrono::microseconds(GTickMicros);
			std::this_thread::sleep_until(Next);
			const double T = Now();
			Tick((float)(T - Last));
			Last = T;
		}
	}

	// In a process of its own: a listener with Slots peer slots. With Peers 0
	// it prints its heap bytes in use and its resident KiB, both beyond what
	// was there before. Otherwise it prints "READY <port>", waits until Peers
	// clients (another process, --peer-clients) have joined, lets their
	// handshakes settle, and prints the same figures with the count joined.
	int MemoryChild(const std::string& Impl, int32_t Slots, int32_t Peers)
	{
		FVeskNetGlobalInfo::Get()->GetInfo().MaxConnections = Slots;
		FVeskNetGlobalInfo::Get()->GetInfo().Port = 0;
		WarmUp(Impl);
		const long HeapBefore = HeapBytes();
		const long ResidentBefore = ResidentKiB();
		long Heap = 0;
		long Resident = 0;
		int32_t Joined = 0;
		constexpr double JoinSeconds = 60.0;
		// Long enough for the last handshake's answers and completions.
		constexpr double SettleSeconds = 0.2;
		if (Impl == "Vesk")
		{
			FVeskUDPManage* Manage = static_cast<FVeskUDPManage*>(CreateManage(EVeskNetLinkState::LINKSTATE_LISTEN, EVeskSocketType::VESKSOCKETTYPE_UDP));
			Manage->bListenLoopbackOnly = true;
			Manage->Init((uint32)0);
			if (Peers > 0)
			{
				std::printf("READY %d\n", Manage->GetBoundPort());
				std::fflush(stdout);
				auto Tick = [Manage](float Delta) { Manage->Tick(Delta); };
				TickFor(JoinSeconds, [&] { return Manage->NumJoined() >= Peers; }, Tick);
				TickFor(SettleSeconds, [] { return false; }, Tick);
				Joined = Manage->NumJoined();
			}
			Heap = HeapBytes() - HeapBefore;
			Resident = ResidentKiB() - ResidentBefore;
			DestroyManage(Manage);
		}
		else
		{
			ENetAddress Address;
			enet_address_set_host(&Address, "127.0.0.1");
			Address.port = 0;
			ENetHost* Host = enet_host_create(&Address, (size_t)Slots, 1, 0, 0);
			if (Peers > 0)
			{
				ENetAddress Bound;
				enet_socket_get_address(Host->socket, &Bound);
				std::printf("READY %d\n", (int)Bound.port);
				std::fflush(stdout);
				auto Tick = [Host, &Joined](float) {
					ENetEvent Event;
					while (enet_host_service(Host, &Event, 0) > 0)
					{
						Joined += Event.type == ENET_EVENT_TYPE_CONNECT ? 1 : 0;
						Joined -= Event.type == ENET_EVENT_TYPE_DISCONNECT ? 1 : 0;
						if (Event.type == ENET_EVENT_TYPE_RECEIVE)
						{
							enet_packet_destroy(Event.packet);
						}
					}
					enet_host_flush(Host);
				};
				TickFor(JoinSeconds, [&] { return Joined >= Peers; }, Tick);
				TickFor(SettleSeconds, [] { return false; }, Tick);
			}
			Heap = HeapBytes() - HeapBefore;
			Resident = ResidentKiB() - ResidentBefore;
			enet_host_destroy(Host);
		}
		std::printf("MEMORY %ld %ld %d\n", Heap, Resident, Joined);
		return 0;
	}

	// In a process of its own: Peers clients that link to the listener at
	// Port, 50 more each tick, and stay linked until standard input closes
	// (or two minutes have passed).
	int PeerClients(const std::string& Impl, uint16_t Port, int32_t Peers)
	{
		constexpr int32_t PerTick = 50;
		int32_t Started = 0;
		if (Impl == "Vesk")
		{
			// Clients only take handshake answers and heartbeats.
			FVeskNetGlobalInfo::Get()->GetInfo().RecvDataNumber = 2048;
			std::vector<FVeskNetManage*> Clients;
			TickFor(120.0, StdinClosed, [&](float Delta) {
				for (int32_t i = 0; i < PerTick && Started < Peers; ++i, ++Started)
				{
					Clients.push_back(CreateManage(EVeskNetLinkState::LINKSTATE_CONNET, EVeskSocketType::VESKSOCKETTYPE_UDP));
					Clients.back()->Init(FString(TEXT("127.0.0.1")), Port);
				}
				for (FVeskNetManage* Client : Clients)
				{
					Client->Tick(Delta);
				}
			});
			for (FVeskNetManage* Client : Clients)
			{
				DestroyManage(Client);
			}
			return 0;
		}
		ENetHost* Host = enet_host_create(nullptr, (size_t)Peers, 1, 0, 0);
		ENetAddress To;
		enet_address_set_host(&To, "127.0.0.1");
		To.port = Port;
		TickFor(120.0, StdinClosed, [&](float) {
			for (int32_t i = 0; i < PerTick && Started < Peers; ++i, ++Started)
			{
				enet_host_connect(Host, &To, 1, 0);
			}
			ENetEvent Event;
			while (enet_host_service(Host, &Event, 0) > 0)
			{
				if (Event.type == ENET_EVENT_TYPE_RECEIVE)
				{
					enet_packet_destroy(Event.packet);
				}
			}
			enet_host_flush(Host);
		});
		enet_host_destroy(Host);
		return 0;
	}

	struct FMemory
	{
		long Heap = 0;
		long ResidentKiB = 0;
		int Joined = 0;
		bool bMeasured = false;
	};

	std::string SelfPath()
	{
		char Self[4096] = {};
		const ssize_t Length = ::readlink("/proc/self/exe", Self, sizeof(Self) - 1);
		return Length > 0 ? std::string(Self, (size_t)Length) : std::string();
	}

	std::string ChildCommand(const std::string& Mode, const char* Impl, const std::string& A, const std::string& B)
	{
		std::string Command = "'";
		Command += SelfPath();
		Command += "' ";
		Command += Mode;
		Command += " ";
		Command += Impl;
		Command += " ";
		Command += A;
		Command += " ";
		Command += B;
		return Command;
	}

	bool ReadMemory(const char* Line, FMemory& Memory)
	{
		const int Read = std::sscanf(Line, "MEMORY %ld %ld %d", &Memory.Heap, &Memory.ResidentKiB, &Memory.Joined);
		Memory.bMeasured |= Read >= 2;
		return Read >= 2;
	}

	// A listener of Slots slots in a child process; with Peers, that many
	// clients in a second child link to it before it measures.
	FMemory MeasureInChild(const char* Impl, int32_t Slots, int32_t Peers = 0)
	{
		FMemory Memory;
		if (SelfPath().empty())
		{
			return Memory;
		}
		FILE* Server = ::popen(ChildCommand("--memory-child", Impl, std::to_string(Slots), std::to_string(Peers)).c_str(), "r");
		if (Server == nullptr)
		{
			return Memory;
		}
		FILE* Clients = nullptr;
		char Line[256];
		while (std::fgets(Line, sizeof(Line), Server) != nullptr)
		{
			int Port = 0;
			if (Peers > 0 && Clients == nullptr && std::sscanf(Line, "READY %d", &Port) == 1)
			{
				Clients = ::popen(ChildCommand("--peer-clients", Impl, std::to_string(Port), std::to_string(Peers)).c_str(), "w");
			}
			ReadMemory(Line, Memory);
		}
		if (Clients != nullptr)
		{
			// Closing their input ends the clients.
			::pclose(Clients);
		}
		::pclose(Server);
		return Memory;
	}

	std::map<std::string, FMemory> GMemory;

	void BM_ListenMemory(benchmark::State& State, const char* Impl)
	{
		for (auto _ : State)
		{
			const FMemory One = MeasureInChild(Impl, 1);
			const FMemory Many = MeasureInChild(Impl, GMemorySlots);
			GMemory[std::string(Impl) + "/1"] = One;
			GMemory[Impl] = Many;
			State.counters["heap_bytes_per_slot"] = (double)Many.Heap / GMemorySlots;
			State.counters["heap_bytes_per_added_slot"] = (double)(Many.Heap - One.Heap) / (GMemorySlots - 1);
			State.counters["rss_kib"] = (double)Many.ResidentKiB;
			if (!One.bMeasured || !Many.bMeasured)
			{
				State.SkipWithError("the measuring process gave no figures");
			}
		}
	}

	void BM_AdmittedMemory(benchmark::State& State, const char* Impl)
	{
		for (auto _ : State)
		{
			const FMemory Joined = MeasureInChild(Impl, GMemorySlots, GAdmittedPeers);
			GMemory[std::string(Impl) + "/admitted"] = Joined;
			State.counters["heap_bytes_per_admitted_peer"] = (double)Joined.Heap / GAdmittedPeers;
			State.counters["joined"] = (double)Joined.Joined;
			State.counters["rss_kib"] = (double)Joined.ResidentKiB;
			if (!Joined.bMeasured || Joined.Joined != GAdmittedPeers)
			{
				State.SkipWithError("not every client joined, or the measuring process gave no figures");
			}
		}
	}

	double Ratio(double A, double B)
	{
		return B > 0 ? A / B : 0.0;
	}

	std::string SizeText(int32_t Size)
	{
		std::string Text = std::to_string(Size % 1024 == 0 ? Size / 1024 : Size);
		Text += Size % 1024 == 0 ? " KB" : " B";
		return Text;
	}

	std::string IntactText(const FResult& R)
	{
		if (R.Intact())
		{
			return "yes";
		}
		if (!R.bComplete)
		{
			return "no: did not finish";
		}
		std::string Text = "no: ";
		Text += std::to_string(R.Missing);
		Text += " missing, ";
		Text += std::to_string(R.Repeated);
		Text += " twice, ";
		Text += std::to_string(R.Damaged);
		Text += " damaged";
		return Text;
	}
}

int main(int ArgC, char** ArgV)
{
	FVeskLogSinks::SetConsoleEnabled(false);
	if (ArgC == 5 && (std::strcmp(ArgV[1], "--memory-child") == 0 || std::strcmp(ArgV[1], "--peer-clients") == 0))
	{
		enet_initialize();
		const int Code = std::strcmp(ArgV[1], "--memory-child") == 0 ? MemoryChild(ArgV[2], std::atoi(ArgV[3]), std::atoi(ArgV[4]))
																	 : PeerClients(ArgV[2], (uint16_t)std::atoi(ArgV[3]), std::atoi(ArgV[4]));
		enet_deinitialize();
		return Code;
	}
	std::vector<char*> Args;
	bool bSmoke = false;
	for (int i = 0; i < ArgC; ++i)
	{
		if (std::strcmp(ArgV[i], "--smoke") == 0)
		{
			bSmoke = true;
			continue;
		}
		if (std::strcmp(ArgV[i], "--tick-us") == 0 && i + 1 < ArgC)
		{
			GTickMicros = std::atoll(ArgV[++i]);
			continue;
		}
		Args.push_back(ArgV[i]);
	}
	if (bSmoke)
	{
		GLatencyRounds = 3;
		GBurst = 5;
		GAdmittedPeers = 20;
	}
	enet_initialize();

	for (const char* Impl : {"Vesk", "ENet"})
	{
		std::string Name = "ListenMemory2000/";
		Name += Impl;
		benchmark::RegisterBenchmark(Name.c_str(), BM_ListenMemory, Impl)->Iterations(1);
	}
	for (const char* Impl : {"Vesk", "ENet"})
	{
		std::string Name = "AdmittedMemory/";
		Name += Impl;
		benchmark::RegisterBenchmark(Name.c_str(), BM_AdmittedMemory, Impl)->Iterations(1);
	}
	const std::vector<int32_t> Sizes = bSmoke ? std::vector<int32_t>{100, 10240} : std::vector<int32_t>{100, 1024, 10240, 102400};
	const std::vector<double> Losses = bSmoke ? std::vector<double>{0.0} : std::vector<double>{0.0, 0.01, 0.05};
	for (int32_t Size : Sizes)
	{
		for (double Loss : Losses)
		{
			for (const char* Impl : {"Vesk", "ENet"})
			{
				benchmark::RegisterBenchmark(("Link/" + Key(Impl, Size, Loss)).c_str(), BM_Link, Impl, Size, Loss)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
			}
		}
	}
	int BenchArgC = (int)Args.size();
	benchmark::Initialize(&BenchArgC, Args.data());
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	// The tables docs/NetChannel.md shows (scripts/bench-figures copies them there).
	std::printf("\n<!-- figures:NetChannel -->\n");
	const FLoopbackCost Loopback = MeasureLoopback();
	std::printf("Tick %lld us; latency over %d messages sent one at a time, bursts of %d; ours / ENet.\n", (long long)GTickMicros, GLatencyRounds, GBurst);
	std::printf("The loopback path of this machine costs a datagram %.1f us to send and %.1f us to receive (one system call each).\n\n", Loopback.SendMicros, Loopback.RecvMicros);
	std::printf("| size | loss | latency ticks median | p90 | worst | latency ms median | burst ticks | msg/s | datagrams per msg | ratio median latency | ratio msg/s | ratio bytes per msg | every message whole, once |\n");
	std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
	for (int32_t Size : Sizes)
	{
		for (double Loss : Losses)
		{
			const FResult& V = GResults[Key("Vesk", Size, Loss)];
			const FResult& E = GResults[Key("ENet", Size, Loss)];
			std::printf("| %s | %.0f %% | %.1f / %.1f | %.0f / %.0f | %.0f / %.0f | %.2f / %.2f | %.0f / %.0f | %.0f / %.0f | %.2f / %.2f | %.2f | %.2f | %.2f | %s / %s |\n",
				SizeText(Size).c_str(), Loss * 100, V.LatencyTicks.Median, E.LatencyTicks.Median, V.LatencyTicks.P90, E.LatencyTicks.P90, V.LatencyTicks.Max,
				E.LatencyTicks.Max, V.LatencyMs.Median, E.LatencyMs.Median, V.BurstTicks, E.BurstTicks, V.MessagesPerSecond, E.MessagesPerSecond,
				V.DatagramsPerMessage, E.DatagramsPerMessage, Ratio(V.LatencyMs.Median, E.LatencyMs.Median), Ratio(V.MessagesPerSecond, E.MessagesPerSecond),
				Ratio(V.BytesPerMessage, E.BytesPerMessage), IntactText(V).c_str(), IntactText(E).c_str());
		}
	}
	// What loss costs each side against its own lossless run: the goal is
	// datagrams near the lossless count plus the lost ones, and a median
	// latency near the lossless one.
	std::printf("\nUnder loss, against the same size without loss; ours / ENet:\n\n");
	std::printf("| size | loss | datagrams per msg beyond lossless | median latency / lossless median (ticks) |\n|---|---|---|---|\n");
	for (int32_t Size : Sizes)
	{
		const FResult& V0 = GResults[Key("Vesk", Size, 0.0)];
		const FResult& E0 = GResults[Key("ENet", Size, 0.0)];
		for (double Loss : Losses)
		{
			if (Loss <= 0.0)
			{
				continue;
			}
			const FResult& V = GResults[Key("Vesk", Size, Loss)];
			const FResult& E = GResults[Key("ENet", Size, Loss)];
			std::printf("| %s | %.0f %% | %.2f / %.2f | %.1f / %.1f |\n", SizeText(Size).c_str(), Loss * 100, V.DatagramsPerMessage - V0.DatagramsPerMessage,
				E.DatagramsPerMessage - E0.DatagramsPerMessage, Ratio(V.LatencyTicks.Median, V0.LatencyTicks.Median), Ratio(E.LatencyTicks.Median, E0.LatencyTicks.Median));
		}
	}
	const FMemory& VM = GMemory["Vesk"];
	const FMemory& EM = GMemory["ENet"];
	const FMemory& V1 = GMemory["Vesk/1"];
	const FMemory& E1 = GMemory["ENet/1"];
	std::printf("\nA listener with %d peer slots, each measured in a process of its own:\n\n", GMemorySlots);
	std::printf("| | ours | ENet | ratio |\n|---|---|---|---|\n");
	std::printf("| heap bytes per slot (whole listener / %d) | %.0f | %.0f | %.2f |\n", GMemorySlots, (double)VM.Heap / GMemorySlots, (double)EM.Heap / GMemorySlots,
		Ratio((double)VM.Heap, (double)EM.Heap));
	std::printf("| heap bytes per slot beyond the first | %.0f | %.0f | %.2f |\n", (double)(VM.Heap - V1.Heap) / (GMemorySlots - 1),
		(double)(EM.Heap - E1.Heap) / (GMemorySlots - 1), Ratio((double)(VM.Heap - V1.Heap), (double)(EM.Heap - E1.Heap)));
	std::printf("| resident KiB of the listener | %ld | %ld | %.2f |\n", VM.ResidentKiB, EM.ResidentKiB, Ratio((double)VM.ResidentKiB, (double)EM.ResidentKiB));
	const FMemory& VA = GMemory["Vesk/admitted"];
	const FMemory& EA = GMemory["ENet/admitted"];
	std::printf("\nThe same listener with %d clients linked to it from another process (ours: Hello, Login and Join done; ENet: connected), joined %d / %d:\n\n", GAdmittedPeers, VA.Joined, EA.Joined);
	std::printf("| | ours | ENet | ratio |\n|---|---|---|---|\n");
	std::printf("| heap bytes per admitted peer (whole listener / %d) | %.0f | %.0f | %.2f |\n", GAdmittedPeers, (double)VA.Heap / GAdmittedPeers, (double)EA.Heap / GAdmittedPeers,
		Ratio((double)VA.Heap, (double)EA.Heap));
	std::printf("| heap bytes an admission adds to the listener | %.0f | %.0f | %.2f |\n", (double)(VA.Heap - VM.Heap) / GAdmittedPeers, (double)(EA.Heap - EM.Heap) / GAdmittedPeers,
		Ratio((double)(VA.Heap - VM.Heap), (double)(EA.Heap - EM.Heap)));
	std::printf("| resident KiB of the listener | %ld | %ld | %.2f |\n", VA.ResidentKiB, EA.ResidentKiB, Ratio((double)VA.ResidentKiB, (double)EA.ResidentKiB));
	std::printf("<!-- /figures:NetChannel -->\n");
	std::printf("\nratio heap bytes per slot of a %d-slot listener, ours / ENet %.2f\n", GMemorySlots, Ratio((double)VM.Heap, (double)EM.Heap));
	std::printf("ratio heap bytes per admitted peer of %d, ours / ENet %.2f\n", GAdmittedPeers, Ratio((double)VA.Heap, (double)EA.Heap));
	enet_deinitialize();
	return 0;
}
