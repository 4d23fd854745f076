// Our net channel against ENet (reliable packets) on 127.0.0.1, both driven at
// the same tick rate through a small relay that drops datagrams at random.
// For each message size and loss rate it measures delivery latency (ticks and
// ms, one message at a time), messages per second (a burst), and datagrams and
// bytes per message on the wire (both directions, counted by the relay); then
// resident memory of a listener with 2000 peer slots. The last table gives the
// ratios ours / ENet.
//
//   NetChannelBenchmark [--tick-us N] [--smoke] [google benchmark flags]
#include "Channel/VeskChannel.h"
#include "Connetion/VeskConnetion.h"
#include "Global/VeskNetGlobalInfo.h"
#include "HAL/PlatformTime.h"
#include "Logging/LogSinks.h"
#include "Manage/VeskUDPManage.h"
#include "Stream/VeskIOStream.h"
#include "UObject/Class.h"
#include "UObject/VeskController.h"

#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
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
	int32_t GLatencyRounds = 10;
	int32_t GBurst = 20;

	struct FDelivery
	{
		uint32_t Id;
		int64_t Tick;
		double Seconds;
	};
	std::vector<FDelivery> GDelivered;
	int64_t GTick = 0;

	double Now()
	{
		return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
	}

	// Forwards between one client and one server, dropping at random.
	class FRelay
	{
	public:
		FRelay(uint16_t ServerPort, double InLoss, uint32_t Seed)
			: Loss(InLoss)
			, Random(Seed)
		{
			Socket = ::socket(AF_INET, SOCK_DGRAM, 0);
			sockaddr_in Addr{};
			Addr.sin_family = AF_INET;
			Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
			::bind(Socket, (sockaddr*)&Addr, sizeof(Addr));
			socklen_t Len = sizeof(Addr);
			::getsockname(Socket, (sockaddr*)&Addr, &Len);
			Port = ntohs(Addr.sin_port);
			int Size = 8 << 20;
			::setsockopt(Socket, SOL_SOCKET, SO_RCVBUF, &Size, sizeof(Size));
			::fcntl(Socket, F_SETFL, O_NONBLOCK);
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

	std::vector<uint8_t> Payload(int32_t Size, uint32_t Id)
	{
		std::vector<uint8_t> Out((size_t)Size, (uint8_t)Id);
		std::memcpy(Out.data(), &Id, sizeof(Id) <= (size_t)Size ? sizeof(Id) : (size_t)Size);
		return Out;
	}

	uint32_t IdOf(const uint8_t* Data, size_t Size)
	{
		uint32_t Id = 0;
		std::memcpy(&Id, Data, Size < 4 ? Size : 4);
		return Id;
	}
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
		if (ProtocolNumber < 1024 && Channel != nullptr && Channel->Receive(Message) && Message.Num() > 24)
		{
			GDelivered.push_back({IdOf(Message.GetData() + 24, (size_t)Message.Num() - 24), GTick, Now()});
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
		void Service(float Delta) override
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
					GDelivered.push_back({IdOf(Event.packet->data, Event.packet->dataLength), GTick, Now()});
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

	struct FResult
	{
		double LatencyTicks = 0;
		double LatencyMs = 0;
		double MessagesPerSecond = 0;
		double DatagramsPerMessage = 0;
		double BytesPerMessage = 0;
		bool bComplete = false;
	};
	std::map<std::string, FResult> GResults;

	// One tick: the client, the relay, the server, then wait for the next tick.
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
		std::unique_ptr<IPeerPair> Pair(Make());
		FRelay Relay(Pair->ServerPort(), Loss, 1234u + (uint32_t)Size);
		Pair->Connect(Relay.Port);
		const int64_t Limit = 200000000 / GTickMicros;
		RunTicks(*Pair, Relay, [&] { return Pair->Connected(); }, Limit);
		if (!Pair->Connected())
		{
			return Result;
		}
		// Latency: one message at a time.
		double SumTicks = 0;
		double SumMs = 0;
		uint32_t Id = 1;
		for (int32_t Round = 0; Round < GLatencyRounds; ++Round, ++Id)
		{
			GDelivered.clear();
			const int64_t SentTick = GTick;
			const double SentAt = Now();
			Pair->Send(Payload(Size, Id));
			RunTicks(*Pair, Relay, [&] { return !GDelivered.empty(); }, Limit);
			if (GDelivered.empty())
			{
				return Result;
			}
			SumTicks += (double)(GDelivered[0].Tick - SentTick);
			SumMs += (GDelivered[0].Seconds - SentAt) * 1000.0;
		}
		Result.LatencyTicks = SumTicks / GLatencyRounds;
		Result.LatencyMs = SumMs / GLatencyRounds;

		// Throughput: a burst, and what it costs on the wire.
		RunTicks(*Pair, Relay, [] { return false; }, 50);
		GDelivered.clear();
		const int64_t Datagrams = Relay.Datagrams;
		const int64_t Bytes = Relay.Bytes;
		const double Start = Now();
		for (int32_t i = 0; i < GBurst; ++i)
		{
			Pair->Send(Payload(Size, 1000 + (uint32_t)i));
		}
		RunTicks(*Pair, Relay, [&] { return (int32_t)GDelivered.size() >= GBurst; }, Limit);
		const double Elapsed = Now() - Start;
		if ((int32_t)GDelivered.size() < GBurst)
		{
			return Result;
		}
		Result.MessagesPerSecond = GBurst / Elapsed;
		Result.DatagramsPerMessage = (double)(Relay.Datagrams - Datagrams) / GBurst;
		Result.BytesPerMessage = (double)(Relay.Bytes - Bytes) / GBurst;
		Result.bComplete = true;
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
			State.counters["lat_ticks"] = Result.LatencyTicks;
			State.counters["lat_ms"] = Result.LatencyMs;
			State.counters["msg_per_s"] = Result.MessagesPerSecond;
			State.counters["dgram_per_msg"] = Result.DatagramsPerMessage;
			State.counters["bytes_per_msg"] = Result.BytesPerMessage;
			if (!Result.bComplete)
			{
				State.SkipWithError("messages did not all arrive");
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

	std::map<std::string, double> GMemory;

	void BM_ListenMemory(benchmark::State& State, const char* Impl)
	{
		for (auto _ : State)
		{
			const long Before = ResidentKiB();
			if (std::string(Impl) == "Vesk")
			{
				FVeskNetGlobalInfo::Get()->GetInfo().MaxConnections = 2000;
				FVeskNetGlobalInfo::Get()->GetInfo().Port = 0;
				FVeskNetManage* Manage = CreateManage(EVeskNetLinkState::LINKSTATE_LISTEN, EVeskSocketType::VESKSOCKETTYPE_UDP);
				Manage->Init((uint32)0);
				GMemory[Impl] = (double)(ResidentKiB() - Before);
				DestroyManage(Manage);
			}
			else
			{
				ENetAddress Address;
				enet_address_set_host(&Address, "127.0.0.1");
				Address.port = 0;
				ENetHost* Host = enet_host_create(&Address, 2000, 1, 0, 0);
				GMemory[Impl] = (double)(ResidentKiB() - Before);
				enet_host_destroy(Host);
			}
			State.counters["rss_kib"] = GMemory[Impl];
		}
	}
}

int main(int ArgC, char** ArgV)
{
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
		GLatencyRounds = 2;
		GBurst = 3;
	}
	FVeskLogSinks::SetConsoleEnabled(false);
	enet_initialize();

	// Memory first, before anything else has grown the heap.
	for (const char* Impl : {"Vesk", "ENet"})
	{
		benchmark::RegisterBenchmark((std::string("ListenMemory2000/") + Impl).c_str(), BM_ListenMemory, Impl)->Iterations(1);
	}
	const std::vector<int32_t> Sizes = bSmoke ? std::vector<int32_t>{100, 10000} : std::vector<int32_t>{100, 1024, 10240, 102400};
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

	std::printf("\nTick %lld us. Ratios ours / ENet (latency and wire cost: lower is better for us; messages per second: higher).\n", (long long)GTickMicros);
	std::printf("%-8s %-5s | %10s %10s | %10s %10s | %12s %12s | %10s %10s | %8s %8s %8s %8s %8s\n", "size", "loss", "lat_t ours", "lat_t enet", "lat_ms ours", "lat_ms enet",
		"msg/s ours", "msg/s enet", "dg/m ours", "dg/m enet", "r lat_t", "r lat_ms", "r msg/s", "r dg/m", "r B/m");
	for (int32_t Size : Sizes)
	{
		for (double Loss : Losses)
		{
			const FResult& V = GResults[Key("Vesk", Size, Loss)];
			const FResult& E = GResults[Key("ENet", Size, Loss)];
			auto Ratio = [](double A, double B) { return B > 0 ? A / B : 0.0; };
			std::printf("%-8d %4.0f%% | %10.1f %10.1f | %10.2f %10.2f | %12.0f %12.0f | %10.1f %10.1f | %8.2f %8.2f %8.2f %8.2f %8.2f\n", Size, Loss * 100, V.LatencyTicks,
				E.LatencyTicks, V.LatencyMs, E.LatencyMs, V.MessagesPerSecond, E.MessagesPerSecond, V.DatagramsPerMessage, E.DatagramsPerMessage,
				Ratio(V.LatencyTicks, E.LatencyTicks), Ratio(V.LatencyMs, E.LatencyMs), Ratio(V.MessagesPerSecond, E.MessagesPerSecond),
				Ratio(V.DatagramsPerMessage, E.DatagramsPerMessage), Ratio(V.BytesPerMessage, E.BytesPerMessage));
		}
	}
	std::printf("\nResident memory of a listener with 2000 peer slots: ours %.0f KiB, ENet %.0f KiB, ratio %.2f\n", GMemory["Vesk"], GMemory["ENet"],
		GMemory["ENet"] > 0 ? GMemory["Vesk"] / GMemory["ENet"] : 0.0);
	enet_deinitialize();
	return 0;
}
