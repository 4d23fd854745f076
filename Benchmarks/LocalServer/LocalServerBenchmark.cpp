// Time from message 16 sent to message 17 received, in server passes and ms.
//
// The listener with the real controller and a client manage live in this one
// process on loopback UDP; each pass is what the server's main loop does (a
// 30 ms sleep, then thread manager, HTTP, net channel, posted work). The speech
// and lip-sync services are an HTTP server in this process that answers at
// once with fixed bodies, so the figures are the server's own cost and its
// pass rhythm. The peer in the same run is message 18 -> 19, which the
// controller answers inside the pass that receives it.
//
//   LocalServerBenchmark [--benchmark_filter=...]
//
// Counters: passes (per sentence or burst, averaged), ms per iteration is the
// reported time; "ratio_to_credentials" divides passes by the 18 -> 19 passes.
#include "Channel/VeskChannel.h"
#include "Connetion/VeskConnetion.h"
#include "Containers/StringConv.h"
#include "Global/VeskNetGlobalInfo.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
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
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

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
			Run([this] { return Client->MainConnetion->LinkType == EVeskConnetionLinkType::LINK_JOIN; }, 0.0f);
		}
		~FLocalLink()
		{
			DestroyManage(Client);
			DestroyManage(Listener);
			FPaths::SetProjectDirForTesting(FString());
			std::filesystem::remove_all(Dir);
		}

		// Server passes until Done; each pass sleeps PassSleep first, as the main loop does.
		int32 Run(const std::function<bool()>& Done, float PassSleep)
		{
			int32 Passes = 0;
			double Previous = FPlatformTime::Seconds();
			while (!Done() && Passes < 100000)
			{
				if (PassSleep > 0.0f)
				{
					FPlatformProcess::Sleep(PassSleep);
				}
				const double Now = FPlatformTime::Seconds();
				MirevoLocalServer::TickOnePass(Listener, (float)(Now - Previous));
				Client->Tick((float)(Now - Previous));
				Previous = Now;
				++Passes;
			}
			return Passes;
		}
		void Send(uint32 Number, const std::function<void(FVeskIOStream&)>& Params, uint8 ParamNum)
		{
			TArray<uint8> Message;
			FVeskIOStream Stream(Message);
			ProtocolHead Head;
			Head.ProtocolNumber = Number;
			Head.ChannelID = Client->GetChannel()->GetGuid();
			Head.ParamNum = ParamNum;
			Stream << Head;
			Params(Stream);
			Client->GetChannel()->Send(Message);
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

	void Credentials(benchmark::State& State)
	{
		FLocalLink& L = Link();
		double Passes = 0;
		for (auto _ : State)
		{
			const auto Start = std::chrono::steady_clock::now();
			const int32 Want = L.Replies + 1;
			L.Send(18, [](FVeskIOStream& S) { S << FString(TEXT("token")) << FString(TEXT("appkey")) << (int32)-1; }, 3);
			Passes += L.Run([&] { return L.Replies >= Want; }, 0.03f);
			State.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
		}
		GCredentialPasses = Passes / (double)State.iterations();
		State.counters["passes"] = GCredentialPasses;
	}

	void Sentences(benchmark::State& State)
	{
		FLocalLink& L = Link();
		const int32 Count = (int32)State.range(0);
		double Passes = 0;
		for (auto _ : State)
		{
			const auto Start = std::chrono::steady_clock::now();
			const int32 Want = L.Replies + Count;
			for (int32 i = 0; i < Count; ++i)
			{
				const int32 Index = L.NextIndex++;
				L.Send(16, [Index](FVeskIOStream& S) { S << Index << FString(TEXT("A sentence to speak.")) << FString(); }, 3);
			}
			Passes += L.Run([&] { return L.Replies >= Want; }, 0.03f);
			State.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
		}
		const double PerIteration = Passes / (double)State.iterations();
		State.counters["passes"] = PerIteration;
		State.counters["ratio_to_credentials"] = PerIteration / GCredentialPasses;
	}
}

BENCHMARK(Credentials)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(Sentences)->Arg(1)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
