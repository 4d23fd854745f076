/*
 * Runs a local server process and talks to it over a UDP link. Tick starts the server and restarts
 * it when it ends; a timer then calls OnServerStarted, which waits until that process holds the
 * port before Connect opens the link. The handshake triggers SendKeys, and a successful answer to
 * the keys leads to OnServerReady, after which waiting sentences can be sent again. Incoming
 * messages pass through OnNetMessage to the result handlers. The timers and link handlers hold
 * weak pointers, so the manager has to be owned by a shared pointer.
 */
#include "Session/SessionManage.h"

#include "Channel/VeskChannel.h"
#include "Connetion/VeskConnetion.h"
#include "HAL/FileManager.h"
#include "Manage/VeskNetManage.h"
#include "Misc/Paths.h"
#include "MirevoCommon.h"
#include "MirevoLocalLink.h"
#include "UObject/VeskController.h"
#include "Settings/ZARUSettings.h"
#include "VeskThreadManage.h"
#include "ZARU.h"

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>

void FSessionManage::Tick(float DeltaTime)
{
	if (NetManage)
	{
		NetManage->Tick(DeltaTime);
	}
}

FLaunchLocalSessionManage::FLaunchLocalSessionManage()
{
	// The staged Linux program sits where the Windows one would.
	ServerPath = FPaths::ConvertRelativePathToFull(FPaths::ProjectDir() + TEXT("Binaries/Linux/MirevoLocalServer"));
	if (const UZARUSettings* Settings = GetZARUSettings())
	{
		BasePort = Settings->LocalServerPort;
	}
	NextPort = BasePort;
}

FLaunchLocalSessionManage::~FLaunchLocalSessionManage()
{
	// Gives up the handle without ending the process; stopping a server that no link reached is
	// the work of ReleaseServer.
	FPlatformProcess::CloseProc(ServerProcess);
}

bool FLaunchLocalSessionManage::IsServerRunning()
{
	return ServerProcess.IsValid() && FPlatformProcess::IsProcRunning(ServerProcess);
}

// Each call takes at most one step: leave a running server alone, clear up an ended one, count
// down the wait, or launch on the next port.
void FLaunchLocalSessionManage::Tick(float DeltaTime)
{
	FSessionManage::Tick(DeltaTime);
	if (IsServerRunning())
	{
		return;
	}
	if (ServerProcess.IsValid())
	{
		// Reap the ended server before the next one, so no zombie stays behind.
		FPlatformProcess::WaitForProc(ServerProcess);
		FPlatformProcess::CloseProc(ServerProcess);
		ServerProcess = FProcHandle();
		ServerProcessId = 0;
		// Keeps a server that ends right after its start from being launched again every frame.
		RestartWait = RestartBackOff;
	}
	if (RestartWait > 0.0f)
	{
		RestartWait -= DeltaTime;
		return;
	}
	// Ports are used in turn, so a restart does not depend on the last port being free again. With
	// a base of 9000 and a range of 10, 9009 is followed by 9000.
	if (NextPort < BasePort || NextPort >= BasePort + PortRange)
	{
		NextPort = BasePort;
	}
	const int32 Port = NextPort++;
	if (!LaunchServer(Port))
	{
		RestartWait = RestartBackOff;
	}
}

bool FLaunchLocalSessionManage::LaunchServer(int32 Port)
{
	if (ServerPath.IsEmpty())
	{
		return false;
	}
	if (!IFileManager::Get().FileExists(*ServerPath))
	{
		ensureMsgf(false, TEXT("The local server program is missing: %s"), *ServerPath);
		return false;
	}
	const FString Params = FString::Printf(TEXT("-Log -LocalPort=%i"), Port);
	uint32 ProcessId = 0;
	FProcHandle Handle = FPlatformProcess::CreateProc(*ServerPath, *Params, false, true, true, &ProcessId, 0, nullptr, nullptr);
	FPlatformProcess::CloseProc(ServerProcess);
	ServerProcess = Handle;
	ServerProcessId = ServerProcess.IsValid() ? ProcessId : 0;
	// The new process has not been reached by a link yet; ReleaseServer uses this to decide
	// whether it must end the process itself.
	bServerJoined = false;
	if (IsServerRunning())
	{
		UE_LOG(ZARULog, Log, TEXT("Local server started on port %i"), Port);
		FVeskTimerManage& Timers = FVeskThreadManage::Get()->GetTimerManage();
		// Gives the server time to open its port before OnServerStarted looks for it. The weak
		// pointer lets the manager be destroyed during the wait.
		Timers.PendingDuration = ConnectDelay;
		TWeakPtr<FSessionManage> Weak = AsShared();
		Timers.AddTimer(FVeskThreadDelegate::CreateLambda([Weak, Port]() {
			if (TSharedPtr<FSessionManage> Pinned = Weak.Pin())
			{
				static_cast<FLaunchLocalSessionManage*>(Pinned.Get())->OnServerStarted((uint32)Port);
			}
		}));
	}
	return true;
}

// Ends a running server that was never joined and reaps one that has already ended. A joined
// server that still runs is left running. The handle stays open until the destructor closes it.
void FLaunchLocalSessionManage::ReleaseServer()
{
	if (!ServerProcess.IsValid())
	{
		return;
	}
	if (!bServerJoined && FPlatformProcess::IsProcRunning(ServerProcess))
	{
		// No link ever reached it, so nothing would ever end it.
		FPlatformProcess::TerminateProc(ServerProcess);
		FPlatformProcess::WaitForProc(ServerProcess);
	}
	else if (!FPlatformProcess::IsProcRunning(ServerProcess))
	{
		FPlatformProcess::WaitForProc(ServerProcess);
	}
}

FLocalSessionManage::~FLocalSessionManage() = default;

void FLocalSessionManage::Tick(float DeltaTime)
{
	FLaunchLocalSessionManage::Tick(DeltaTime);
}

// Repeats itself through a timer until the port belongs to our process. The retries stop when that
// process ends or another one takes its place.
void FLocalSessionManage::OnServerStarted(uint32 Port)
{
	if (!IsServerRunning())
	{
		return;
	}
	// Only the process we started may answer on this port; another program
	// that holds it would get the credentials.
	if (!MirevoSession::IsUdpPortOwnedBy(ServerProcessId, (int32)Port))
	{
		FVeskTimerManage& Timers = FVeskThreadManage::Get()->GetTimerManage();
		Timers.PendingDuration = ConnectRetry;
		TWeakPtr<FSessionManage> Weak = AsShared();
		const uint32 Pid = ServerProcessId;
		Timers.AddTimer(FVeskThreadDelegate::CreateLambda([Weak, Port, Pid]() {
			if (TSharedPtr<FSessionManage> Pinned = Weak.Pin())
			{
				FLocalSessionManage* Self = static_cast<FLocalSessionManage*>(Pinned.Get());
				// A restart during the wait changes the process ID. The old retry then stops here,
				// and the new server has its own timer with its own port.
				if (Self->ServerProcessId == Pid)
				{
					Self->OnServerStarted(Port);
				}
			}
		}));
		return;
	}
	Connect(Port);
}

void FLocalSessionManage::Connect(uint32 Port)
{
	// A link left from an ended server would never be ticked again.
	Close();
	NetManage = CreateManage(EVeskNetLinkState::LINKSTATE_CONNET, EVeskSocketType::VESKSOCKETTYPE_UDP);
	if (!NetManage || !NetManage->Init(FString(TEXT("127.0.0.1")), Port))
	{
		DestroyManage(NetManage);
		NetManage = nullptr;
		ensureMsgf(false, TEXT("The local link to port %u could not be opened"), Port);
		return;
	}
	TWeakPtr<FSessionManage> Weak = AsShared();
	NetManage->NetErrorDelegate.BindLambda([Weak](EVeskNetErrorType Type, const FString&) {
		if (TSharedPtr<FSessionManage> Pinned = Weak.Pin())
		{
			Pinned->OnLinkState(Type);
		}
	});
	UVeskController* Controller = NetManage->GetController();
	if (!Controller)
	{
		UE_LOG(ZARULog, Error, TEXT("The local link has no controller; its messages are not received"));
		return;
	}
	RecvProtocolHandle = Controller->RecvDelegate.AddLambda([Weak](uint32 ProtocolNumber, FVeskChannel* Channel) {
		if (TSharedPtr<FSessionManage> Pinned = Weak.Pin())
		{
			Pinned->OnNetMessage(ProtocolNumber, Channel);
		}
	});
}

// True once the handshake is done; having a NetManage just means that a link was opened.
bool FLocalSessionManage::IsLinked() const
{
	return NetManage && NetManage->MainConnetion && NetManage->MainConnetion->LinkType == EVeskConnetionLinkType::LINK_JOIN;
}

// SendKeys runs for each successful handshake, so a restarted server gets the stored keys without
// a new call to SetKeys.
void FLocalSessionManage::OnLinkState(EVeskNetErrorType Type)
{
	if (Type == EVeskNetErrorType::HAND_SHAKE_SUCCESS)
	{
		bServerJoined = true;
		SendKeys();
	}
}

// May be called before there is a link: the send then does nothing, and the stored values go out
// after the handshake.
void FLocalSessionManage::SetKeys(const FString& InAppKey, const FString& InToken, int32 InExpireTime)
{
	AppKey = InAppKey;
	Token = InToken;
	ExpireTime = InExpireTime;
	SendKeys();
}

// Takes a function instead of finished bytes because each message carries the channel's ID, known
// once the channel is found. True means the message was handed to the channel, not that the server
// received it.
bool FLocalSessionManage::SendMessage(const TFunction<TArray<uint8>(const FGuid& ChannelID)>& WriteMessage)
{
	if (!NetManage || !NetManage->GetController())
	{
		return false;
	}
	FVeskChannel* Channel = NetManage->GetChannel();
	if (!Channel)
	{
		return false;
	}
	Channel->Send(WriteMessage(Channel->GetGuid()), false);
	return true;
}

void FLocalSessionManage::SendKeys()
{
	SendMessage([this](const FGuid& ChannelID) { return MirevoLocalLink::WriteCredentials(ChannelID, {Token, AppKey, ExpireTime}); });
}

bool FLocalSessionManage::RequestSpeechSynthesis(int32 Index, const FString& Content, const FString& Teller)
{
	// Before the handshake the channel drops what is sent, so only a joined link counts.
	if (!IsLinked())
	{
		return false;
	}
	return SendMessage([&](const FGuid& ChannelID) { return MirevoLocalLink::WriteSynthesisRequest(ChannelID, {Index, Content, Teller}); });
}

void FLocalSessionManage::StartSpeechRecognition()
{
	SendMessage(&MirevoLocalLink::WriteStartSpeechRecognition);
}

void FLocalSessionManage::EndSpeechRecognition()
{
	SendMessage(&MirevoLocalLink::WriteEndSpeechRecognition);
}

void FLocalSessionManage::OnNetMessage(uint32 ProtocolNumber, FVeskChannel* Channel)
{
	// Messages with other numbers are left unread in the channel.
	if (ProtocolNumber != VP_RecognitionSynthesisResponses && ProtocolNumber != VP_AlibabaCloudInitializationResponses &&
		ProtocolNumber != VP_StartSpeechRecognitionResponses && ProtocolNumber != VP_SpeechRecognitionResponses)
	{
		return;
	}
	TArray<uint8> Message;
	if (Channel)
	{
		// Read before the switch, so the answer to a recognition start is taken out of the channel
		// even though no case handles it.
		Channel->Receive(Message);
	}
	switch (ProtocolNumber)
	{
	case VP_RecognitionSynthesisResponses:
	{
		MirevoLocalLink::FSynthesisResponse Response;
		if (!MirevoLocalLink::ReadSynthesisResponse(Message, Response))
		{
			// Without its whole body neither path nor result can be trusted: the
			// sentence (when its index was read) is dropped as one without files.
			UE_LOG(ZARULog, Warning, TEXT("A cut speech result for sentence %i"), Response.Index);
			Response.Audio.Empty();
			Response.BlendShape.Empty();
		}
		OnSpeechResult(Response.Index, Response.Audio, Response.BlendShape, Response.Result);
		break;
	}
	case VP_AlibabaCloudInitializationResponses:
	{
		// A cut answer is no success.
		uint8 Result = (uint8)EZURAAuthentication::AUTHENTICATION_ERROR;
		MirevoLocalLink::ReadByteResponse(VP_AlibabaCloudInitializationResponses, Message, Result);
		if (Result == (uint8)EZURAAuthentication::AUTHENTICATION_SUCCESS)
		{
			// Runs before the bound callback, so sentences waiting since the last link go out
			// ahead of anything the callback sends.
			OnServerReady();
		}
		OnAlibabaCloudValidation.ExecuteIfBound(Result);
		break;
	}
	case VP_SpeechRecognitionResponses:
	{
		FString Text;
		if (MirevoLocalLink::ReadRecognitionText(Message, Text))
		{
			OnSpeechRecognition.ExecuteIfBound(Text);
		}
		break;
	}
	default:
		break;
	}
}

// Does nothing without a link, so the first Connect does not report a closed one. The receive
// handler is removed before the channel closes, so no message reaches this object while the link
// is being taken down.
void FLocalSessionManage::Close()
{
	if (!NetManage)
	{
		return;
	}
	if (UVeskController* Controller = NetManage->GetController())
	{
		Controller->RecvDelegate.Remove(RecvProtocolHandle);
	}
	if (FVeskChannel* Channel = NetManage->GetChannel())
	{
		Channel->CloseConnetion();
	}
	NetManage->NetErrorDelegate.Unbind();
	DestroyManage(NetManage);
	NetManage = nullptr;
	// Called after NetManage is cleared, so code that reacts to it already sees the link as gone.
	OnLinkClosed();
}

namespace MirevoSession
{
	// Looks up the socket bound to the port in the system's UDP table, then searches the process's
	// open descriptors for that socket. Anything that cannot be read gives false, which
	// OnServerStarted answers with another try.
	bool IsUdpPortOwnedBy(uint32 Pid, int32 Port)
	{
		if (Pid == 0)
		{
			return false;
		}
		std::ifstream In("/proc/net/udp");
		char Wanted[8];
		// The table shows ports as four upper-case hex digits after the address, so port 8080 is
		// looked for as :1F90. The mask keeps the text to four digits.
		std::snprintf(Wanted, sizeof(Wanted), ":%04X", Port & 0xFFFF);
		std::string Inode;
		for (std::string Line; std::getline(In, Line);)
		{
			char Local[64], Remote[64];
			unsigned long Uid = 0, Node = 0;
			int Slot = 0;
			unsigned State = 0;
			char Queues[64], Timer[64];
			unsigned long Retr = 0, Timeout = 0;
			// The tenth field is the socket's inode. The heading line does not start with a
			// number, so it yields fewer than ten fields and is passed over.
			if (std::sscanf(Line.c_str(), " %d: %63s %63s %X %63s %63s %lu %lu %lu %lu", &Slot, Local, Remote, &State, Queues, Timer, &Retr, &Uid, &Timeout, &Node) == 10)
			{
				const std::string L(Local);
				if (L.size() > 5 && L.compare(L.size() - 5, 5, Wanted) == 0)
				{
					// Same form as the target of a socket's link under /proc, so the two can be
					// compared as text.
					Inode = "socket:[" + std::to_string(Node) + "]";
					break;
				}
			}
		}
		if (Inode.empty())
		{
			return false;
		}
		const std::string FdDir = "/proc/" + std::to_string(Pid) + "/fd";
		DIR* Dir = opendir(FdDir.c_str());
		if (!Dir)
		{
			return false;
		}
		bool bOwned = false;
		while (dirent* Entry = readdir(Dir))
		{
			char Target[128];
			const std::string Link = FdDir + "/" + Entry->d_name;
			// readlink does not end the text with a zero, so the length is used below. Entries
			// that are not links give -1 and are skipped.
			const ssize_t Length = readlink(Link.c_str(), Target, sizeof(Target) - 1);
			if (Length > 0 && std::string(Target, (size_t)Length) == Inode)
			{
				bOwned = true;
				break;
			}
		}
		closedir(Dir);
		return bOwned;
	}
}
