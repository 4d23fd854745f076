// NetEcho --listen <port> [-ProjectDir=<dir>] [--tick-ms <n>]
//
// Listens on 127.0.0.1 with the net channel (VeskNetConfig.ini of the project
// folder), prints "READY <port>" once listening, completes handshakes and sends
// every application message (number below 1024) straight back on the channel
// it came on, with the same number and parameter bytes. Port 0 takes a free
// port. SIGTERM ends it with exit code 0; a listener that cannot be opened
// ends it with exit code 1.
#include "Channel/VeskChannel.h"
#include "CoreMinimal.h"
#include "Global/VeskNetGlobalInfo.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Manage/VeskUDPManage.h"
#include "Misc/CommandLine.h"
#include "Misc/Paths.h"
#include "Misc/ProgramFlags.h"
#include "Stream/VeskIOStream.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/VeskController.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

DEFINE_LOG_CATEGORY_STATIC(LogNetEcho, Log, All);

class UNetEchoController : public UVeskController
{
	VESK_CLASS(UNetEchoController, UVeskController)

public:
	virtual void RecvProtocol(uint32 ProtocolNumber) override
	{
		Super::RecvProtocol(ProtocolNumber);
		if (ProtocolNumber >= 1024 || Channel == nullptr)
		{
			return;
		}
		TArray<uint8> Message;
		if (!Channel->Receive(Message))
		{
			// A message without parameters is not kept: its head alone goes back.
			FVeskIOStream Stream(Message);
			ProtocolHead Head;
			Head.ProtocolNumber = ProtocolNumber;
			Head.ChannelID = Channel->GetGuid();
			Stream << Head;
		}
		UE_LOG(LogNetEcho, Display, TEXT("Echo message %u of %d bytes"), ProtocolNumber, Message.Num());
		Channel->Send(Message);
	}
};

IMPLEMENT_VESK_CLASS(UNetEchoController, "/Script/NetEcho") {}

namespace
{
	std::atomic<bool> GStop{false};

	void OnSignal(int)
	{
		GStop.store(true);
	}
}

int main(int ArgC, char** ArgV)
{
	FVeskProgramFlags Flags;
	Flags.Program = "NetEcho";
	Flags.Usage = "--listen <port> [-ProjectDir=<dir>] [--tick-ms <n>]";
	Flags.About = "A net channel peer on 127.0.0.1 that echoes what it receives, for process-level tests.\nPrints READY <port> once it listens.";
	Flags.Add("--listen", "the UDP port (0: a free one)", true)
		.Add("--tick-ms", "milliseconds between two passes of its loop (default 1)", true)
		.Add("-ProjectDir=", "the folder of its VeskNetConfig.ini, relative to the current folder");
	if (const int Code = Flags.Check(ArgC, ArgV); Code >= 0)
	{
		return Code;
	}
	FCommandLine::Set(*FCommandLine::BuildFromArgV(nullptr, ArgC, ArgV, nullptr));
	int32 Port = -1;
	float TickSeconds = 0.001f;
	for (int32 i = 1; i + 1 < ArgC; ++i)
	{
		if (std::strcmp(ArgV[i], "--listen") == 0)
		{
			Port = std::atoi(ArgV[i + 1]);
		}
		else if (std::strcmp(ArgV[i], "--tick-ms") == 0)
		{
			TickSeconds = (float)std::atof(ArgV[i + 1]) / 1000.0f;
		}
	}
	if (Port < 0 || Port > 65535)
	{
		std::fprintf(stderr, "usage: NetEcho --listen <port> [-ProjectDir=<dir>] [--tick-ms <n>]\n");
		return 2;
	}
	std::signal(SIGTERM, OnSignal);
	std::signal(SIGINT, OnSignal);

	FVeskNetGlobalInfo::Get()->Init(FPaths::ProjectDir() + TEXT("VeskNetConfig.ini"));
	if (Port == 0)
	{
		// A free port, whatever the file says.
		FVeskNetGlobalInfo::Get()->GetInfo().Port = 0;
	}
	FVeskUDPManage* Manage = static_cast<FVeskUDPManage*>(CreateManage(EVeskNetLinkState::LINKSTATE_LISTEN, EVeskSocketType::VESKSOCKETTYPE_UDP));
	Manage->NetworkObjectClass = UNetEchoController::StaticClass();
	Manage->bListenLoopbackOnly = true;
	if (!Manage->Init((uint32)Port))
	{
		delete Manage;
		return 1;
	}
	std::printf("READY %d\n", Manage->GetBoundPort());
	std::fflush(stdout);

	double Previous = FPlatformTime::Seconds();
	double LastCollect = Previous;
	while (!GStop.load())
	{
		FPlatformProcess::Sleep(TickSeconds);
		const double Now = FPlatformTime::Seconds();
		Manage->Tick((float)(Now - Previous));
		Previous = Now;
		// The objects of closed links go, as the engine loop would see to.
		if (Now - LastCollect > 60.0)
		{
			LastCollect = Now;
			CollectGarbage();
		}
	}
	DestroyManage(Manage);
	return 0;
}
