#include "Mirevo/MirevoLocalServerMain.h"
#include "Mirevo/MirevoLocalServerController.h"

#include "Async/TaskGraphInterfaces.h"
#include "Global/VeskNetGlobalInfo.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "Manage/VeskUDPManage.h"
#include "Misc/CommandLine.h"
#include "Modules/ModuleManager.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "Misc/ProgramFlags.h"
#include "VeskAlibabaCloudVoiceManage.h"
#include "VeskAudioToLipsyncBlendShape.h"
#include "VeskThreadManage.h"

#include "nlsClient.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>

namespace
{
	void OnTerminate(int)
	{
		FPlatformMisc::RequestExit(false, TEXT("signal"));
	}

	// HTTP ticks and posted work until no request is open or WaitSeconds
	// have passed, waiting on the transfers' sockets in between.
	void DriveTransfers(double WaitSeconds)
	{
		FHttpManager& Http = FHttpModule::Get().GetHttpManager();
		const auto End = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(WaitSeconds, 0.0));
		for (;;)
		{
			Http.Tick(0.0f);
			// Work other threads posted to this one (speech events, their log lines), in posting order.
			FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
			const double Left = std::chrono::duration<double>(End - std::chrono::steady_clock::now()).count();
			// A completion may have started the next request (speech, then lip-sync): go on while any is open.
			if (Left <= 0.0 || !Http.WaitForTransfers(Left))
			{
				return;
			}
		}
	}
}

namespace MirevoLocalServer
{
	bool ResetSoftAndHardLimitSeconds()
	{
		const bool bChanged = FVeskAudioToLipsyncBSModule::RaiseHttpFlushLimits();
		UE_LOG(MirevoLocalServerLog, Display, TEXT("ResetSoftAndHardLimitSeconds"));
		return bChanged;
	}

	void TickOnePass(FVeskNetManage* NetManage, float DeltaTime, double WaitSeconds)
	{
		FVeskThreadManage::Get()->Tick(DeltaTime);
		if (NetManage)
		{
			// Answers what finished since the last pass, then reads what arrived: the requests it starts run below.
			NetManage->Tick(DeltaTime);
		}
		DriveTransfers(WaitSeconds);
		if (NetManage)
		{
			// Answers what the transfers above finished, in this pass rather than the next.
			NetManage->Tick(0.0f);
		}
	}

	void RunPass(FVeskNetManage* NetManage, double& InOutPrevious, double PassSeconds)
	{
		const auto Start = std::chrono::steady_clock::now();
		const double Now = FPlatformTime::Seconds();
		TickOnePass(NetManage, (float)(Now - InOutPrevious), PassSeconds);
		InOutPrevious = Now;
		const double Left = PassSeconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
		if (Left > 0.0)
		{
			FPlatformProcess::Sleep((float)Left);
		}
	}

	int32 Run(int32 ArgC, char** ArgV)
	{
		FVeskProgramFlags Flags;
		Flags.Program = "MirevoLocalServer";
		Flags.Usage = "-LocalPort=<port> [-Log] [-ProjectDir=<dir>]";
		Flags.About = "The local server the client starts: turns each answer sentence into a WAV file and blend-shape JSON\n"
					  "through the cloud speech and lip-sync services, for the one client that links to it on 127.0.0.1.";
		Flags.Add("-LocalPort=", "the UDP port to listen on, on 127.0.0.1 (required; the client passes it)")
			.Add("-Log", "accepted as the client passes it (the server always logs to the console)")
			.Add("-ProjectDir=", "the project folder, relative to the current folder; default two folders above the program");
		if (const int Code = Flags.Check(ArgC, ArgV); Code >= 0)
		{
			return Code;
		}
		FCommandLine::Set(*FCommandLine::BuildFromArgV(nullptr, ArgC, ArgV, nullptr));
		// The engine's pre-initialisation starts the linked modules.
		FModuleManager::Get().StartupAllModules();
		std::signal(SIGINT, OnTerminate);
		std::signal(SIGTERM, OnTerminate);
		UE_LOG(MirevoLocalServerLog, Display, TEXT("QuillmereLog Init"));

		int32 LocalPort = -1;
		if (!FParse::Value(FCommandLine::Get(), TEXT("-LocalPort="), LocalPort))
		{
			UE_LOG(MirevoLocalServerLog, Display, TEXT("-LocalPort=NULL,No local port specified, local port will adopt default."));
			// The configured port is the account server's: taking it would
			// stand in that server's way.
			std::fprintf(stderr, "MirevoLocalServer: no -LocalPort=<port> given (the client passes it when it starts the server)\n");
			UE_LOG(MirevoLocalServerLog, Error, TEXT("No -LocalPort=<port> given: not listening on the configured port, which is the account server's."));
			return 2;
		}

		FVeskNetGlobalInfo::Get()->Init(FPaths::ProjectDir() + TEXT("VeskNetConfig.ini"));
		FVeskNetManage* NetManage = CreateManage(EVeskNetLinkState::LINKSTATE_LISTEN, EVeskSocketType::VESKSOCKETTYPE_UDP);
		NetManage->NetworkObjectClass = UMirevoLocalServerController::StaticClass();
		// Only this machine's client may reach the server.
		NetManage->bListenLoopbackOnly = true;
		if (!NetManage->Init((uint32)(LocalPort == -1 ? 0 : LocalPort)))
		{
			delete NetManage;
			UE_LOG(MirevoLocalServerLog, Error, TEXT("Server Init fail."));
			return -1;
		}
		if (FVeskUDPManage* UDPManage = static_cast<FVeskUDPManage*>(NetManage))
		{
			UE_LOG(MirevoLocalServerLog, Display, TEXT("Listening on 127.0.0.1:%d"), UDPManage->GetBoundPort());
		}

		FVeskAlibabaCloudVoiceManage::Get()->StartWorkThread(2);
		UE_LOG(MirevoLocalServerLog, Display, TEXT("StartWorkThread=2"));
		ResetSoftAndHardLimitSeconds();

		double Previous = FPlatformTime::Seconds();
		while (!IsEngineExitRequested())
		{
			RunPass(NetManage, Previous, PassSeconds);
		}

		// Closing the manage sends the close message to every link still open.
		DestroyManage(NetManage);
		FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
		// The closes above stopped every transcription; their bodies end before the SDK goes.
		FVeskAlibabaCloudVoiceManage::WaitForSpeechBodies();
		AlibabaNls::NlsClient::releaseInstance();
		FVeskThreadManage::Destroy();
		UE_LOG(MirevoLocalServerLog, Display, TEXT("MirevoLocalServer ends."));
		return 0;
	}
}
