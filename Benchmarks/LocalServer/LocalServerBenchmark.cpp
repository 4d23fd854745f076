// Time from message 16 sent to message 17 received, in server passes and ms.
//
// The listener with the real controller and a client manage live in this one
// process on loopback UDP; each pass is the server's main-loop pass
// (MirevoLocalServer::RunPass, 30 ms), then one client tick. The speech and
// lip-sync services are an HTTP server in this process that answers at once
// with fixed bodies, with a thread for every connection a burst opens, so the
// figures are the server's own cost and its pass rhythm, not the test
// service's queue. The peer in the same run is message 18 -> 19, which the
// controller answers inside the pass that receives it: a sentence that costs
// no more passes than that is answered in the pass its request arrives.
//
//   LocalServerBenchmark [--benchmark_filter=...]
//
// Counters: passes (per sentence or burst, averaged; ms per iteration is the
// reported time); "beyond_credentials" is passes minus the 18 -> 19 passes.
#include "Channel/VeskChannel.h"
#include "Connetion/VeskConnetion.h"
#include "Containers/StringConv.h"
#include "Global/VeskNetGlobalInfo.h"
#include "HAL/PlatformTime.h"
#include "LocalLinkSend.h"
#include "Logging/LogSinks.h"
#include "Manage/VeskUDPManage.h"
#include "Mirevo/MirevoLocalServerController.h"
#include "Mirevo/MirevoLocalServerMain.h"
#include "Misc/Paths.h"
#include "Stream/VeskIOStream.h"
#include "UObject/VeskController.h"
#include "VeskAlibabaCloudVoiceManage.h"
#include "VeskNlsGlobalConfig.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
	// Answers at once: a short WAV for speech, a guest token, a one-frame blend-shape reply.
	class FInstantServices
	{
	public:
		FInstantServices()
		{
			std::string Wav = std::string("RIFF") + std::string("\x2c\x00\x00\x00", 4) + "WAVEfmt " +
				std::string("\x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x40\x1f\x00\x00\x01\x00\x08\x00", 20) + "data" + std::string("\x08\x00\x00\x00", 4) +
				std::string(8, '\x40');
			Server.Post("/stream/v1/tts", [Wav](const httplib::Request&, httplib::Response& Response) { Response.set_content(Wav, "audio/wav"); });
			Server.Post("/dh/api/v1/guest-token", [](const httplib::Request&, httplib::Response& Response) { Response.set_content(R"({"token":"bench"})", "application/json"); });
			Server.Post("/dh/api/v2/atl", [](const httplib::Request&, httplib::Response& Response) {
				Response.set_content(R"({"fps":30,"blendShapesNames":["JawOpen"],"frames":[{"timesec":0,"blendshapes":[10],"bones":[]}]})", "application/json");
			});
			// A burst keeps up to 40 connections open (speech and lip-sync per
			// sentence); each holds a server thread while it is kept alive, and
			// stays open while the run goes on, so no burst waits for a connection.
			Server.new_task_queue = [] { return new httplib::ThreadPool(64); };
			Server.set_keep_alive_max_count(1000000);
			// Kept short: a connection the client keeps holds its thread at exit.
			Server.set_keep_alive_timeout(2);
			// An answer's body goes out at once, not after the client's delayed
			// acknowledgement of its head.
			Server.set_tcp_nodelay(true);
			Port = Server.bind_to_any_port("127.0.0.1");
			Thread = std::thread([this] { Server.listen_after_bind(); });
			while (!Server.is_running())
			{
				std::this_thread::yield();
			}
		}
		~FInstantServices()
		{
			Server.stop();
			Thread.join();
		}
		std::string Url(const std::string& Path) const { return "http://127.0.0.1:" + std::to_string(Port) + Path; }

		httplib::Server Server;
		std::thread Thread;
		int Port = 0;
	};

	class FLocalLink
	{
	public:
		FLocalLink()
		{
			Dir = std::filesystem::temp_directory_path() / ("vesk-bench-mls-" + std::to_string(::getpid()));
			std::filesystem::create_directories(Dir / "Config");
			FPaths::SetProjectDirForTesting(FString(UTF8_TO_TCHAR((Dir.string() + "/").c_str())));
			setenv("VESK_NLS_REST_URL", Services.Url("").c_str(), 1);
			setenv("VESK_ATL_URL", Services.Url("/").c_str(), 1);
			FVeskNetGlobalInfo::Get()->GetInfo().Port = 0;
			FVeskNlsGlobalConfig::Get();
			FVeskAlibabaCloudVoiceManage::Get();
			FNlsUserInfo& User = FVeskNlsGlobalConfig::Get().UserInfo;
			User.Token = TEXT("token");
			User.AppKey = TEXT("appkey");
			User.ExpireTime = -1;
			Listener = static_cast<FVeskUDPManage*>(CreateManage(EVeskNetLinkState::LINKSTATE_LISTEN, EVeskSocketType::VESKSOCKETTYPE_UDP));
			Listener->NetworkObjectClass = UMirevoLocalServerController::StaticClass();
			Listener->bListenLoopbackOnly = true;
			Listener->Init((uint32)0);
			Client = static_cast<FVeskUDPManage*>(CreateManage(EVeskNetLinkState::LINKSTATE_CONNET, EVeskSocketType::VESKSOCKETTYPE_UDP));
			Client->Init(FString(TEXT("127.0.0.1")), (uint32)Listener->GetBoundPort());
			Client->GetController()->RecvDelegate.AddLambda([this](uint32 Number, FVeskChannel* Channel) {
				TArray<uint8> Ignored;
				Channel->Receive(Ignored);
				Replies += (Number == 17 || Number == 19) ? 1 : 0;
			});
			Run([this] { return Client->MainConnetion->LinkType == EVeskConnetionLinkType::LINK_JOIN; }, false);
		}
		~FLocalLink()
		{
			DestroyManage(Client);
			DestroyManage(Listener);
			FPaths::SetProjectDirForTesting(FString());
			std::filesystem::remove_all(Dir);
		}

		// Server passes, each followed by a client tick, until Done. Main-loop
		// passes when bPaced, else passes with no wait and no sleep.
		int32 Run(const std::function<bool()>& Done, bool bPaced)
		{
			int32 Passes = 0;
			double Previous = FPlatformTime::Seconds();
			while (!Done() && Passes < 100000)
			{
				const double Before = Previous;
				if (bPaced)
				{
					MirevoLocalServer::RunPass(Listener, Previous);
				}
				else
				{
					Previous = FPlatformTime::Seconds();
					MirevoLocalServer::TickOnePass(Listener, (float)(Previous - Before));
				}
				Client->Tick((float)(Previous - Before));
				++Passes;
			}
			return Passes;
		}
		void Send(uint32 Number, const std::function<void(FVeskIOStream&)>& Params, uint8 ParamNum)
		{
			VeskEndToEnd::SendLocalLinkMessage(*Client->GetChannel(), Number, ParamNum, Params);
		}

		void SendSentences(int32 Count)
		{
			for (int32 i = 0; i < Count; ++i)
			{
				const int32 Index = NextIndex++;
				Send(16, [Index](FVeskIOStream& S) { S << Index << FString(TEXT("A sentence to speak.")) << FString(); }, 3);
			}
		}

		std::filesystem::path Dir;
		FInstantServices Services;
		FVeskUDPManage* Listener = nullptr;
		FVeskUDPManage* Client = nullptr;
		int32 Replies = 0;
		int32 NextIndex = 0;
	};

	FLocalLink& Link()
	{
		static FLocalLink Instance;
		return Instance;
	}

	double GCredentialPasses = 1.0;

	// Per benchmark: passes and milliseconds per iteration, for the figures table.
	struct FFigure
	{
		std::string What;
		double Passes = 0;
		double Milliseconds = 0;
	};
	std::vector<FFigure> GFigures;

	void Credentials(benchmark::State& State)
	{
		FLocalLink& L = Link();
		double Passes = 0;
		double Seconds = 0;
		for (auto _ : State)
		{
			const auto Start = std::chrono::steady_clock::now();
			const int32 Want = L.Replies + 1;
			L.Send(18, [](FVeskIOStream& S) { S << FString(TEXT("token")) << FString(TEXT("appkey")) << (int32)-1; }, 3);
			Passes += L.Run([&] { return L.Replies >= Want; }, true);
			const double Took = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
			Seconds += Took;
			State.SetIterationTime(Took);
		}
		GCredentialPasses = Passes / (double)State.iterations();
		State.counters["passes"] = GCredentialPasses;
		GFigures.push_back({"message 18 -> 19 (no service)", GCredentialPasses, Seconds * 1000.0 / (double)State.iterations()});
	}

	void Sentences(benchmark::State& State)
	{
		FLocalLink& L = Link();
		const int32 Count = (int32)State.range(0);
		// Untimed: opens the connections to the services that the burst uses.
		const int32 Opened = L.Replies + Count;
		L.SendSentences(Count);
		L.Run([&] { return L.Replies >= Opened; }, true);
		double Passes = 0;
		double Seconds = 0;
		for (auto _ : State)
		{
			const auto Start = std::chrono::steady_clock::now();
			const int32 Want = L.Replies + Count;
			L.SendSentences(Count);
			Passes += L.Run([&] { return L.Replies >= Want; }, true);
			const double Took = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
			Seconds += Took;
			State.SetIterationTime(Took);
		}
		const double PerIteration = Passes / (double)State.iterations();
		State.counters["passes"] = PerIteration;
		State.counters["beyond_credentials"] = PerIteration - GCredentialPasses;
		GFigures.push_back({Count == 1 ? std::string("1 sentence, 16 -> 17") : "burst of " + std::to_string(Count) + " sentences, 16 -> 17", PerIteration,
			Seconds * 1000.0 / (double)State.iterations()});
	}
}

BENCHMARK(Credentials)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(Sentences)->Arg(1)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int ArgC, char** ArgV)
{
	FVeskLogSinks::SetConsoleEnabled(false);
	benchmark::Initialize(&ArgC, ArgV);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	// The table docs/LocalServer.md shows (scripts/bench-figures copies it there).
	std::printf("\n<!-- figures:LocalServer -->\n");
	std::printf("| what | passes | ms | passes beyond 18 -> 19 |\n|---|---|---|---|\n");
	for (const FFigure& Figure : GFigures)
	{
		std::printf("| %s | %.1f | %.0f | %+.1f |\n", Figure.What.c_str(), Figure.Passes, Figure.Milliseconds, Figure.Passes - GCredentialPasses);
	}
	std::printf("<!-- /figures:LocalServer -->\n");
	return 0;
}
