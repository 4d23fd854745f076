#include "Net/NetPeer.h"

#include "Async/TaskGraphInterfaces.h"
#include "CoreGlobals.h"
#include "Global/VeskNetGlobalInfo.h"
#include "HAL/PlatformTLS.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Logging/LogSinks.h"
#include "Misc/Base64.h"
#include "UObject/UObjectGlobals.h"

// The network object of every client of a local cloud peer: hands each
// application message to the service that owns the manage.
class ULocalCloudPeerController : public UVeskController
{
			VESK_CLASS(ULocalCloudPeerController, UVeskController)

		public:
			virtual void RecvProtocol(uint32 ProtocolNumber) override
			{
				Super::RecvProtocol(ProtocolNumber);
				if (ProtocolNumber >= 1024 || Channel == nullptr)
				{
					return;
				}
				LocalCloud::INetPeerHandler* Handler = LocalCloud::FNetLoop::Get().FindHandler(GetManage());
				if (Handler == nullptr)
				{
					return;
				}
				TArray<uint8> Message;
				Channel->Receive(Message);
				Handler->OnMessage(*Channel, ProtocolNumber, Message);
			}
};

IMPLEMENT_VESK_CLASS(ULocalCloudPeerController, "/Script/LocalCloud") {}

namespace LocalCloud
{
	FNetLoop& FNetLoop::Get()
	{
		static FNetLoop Loop;
		return Loop;
	}

	int FNetLoop::Open(INetPeerHandler& Handler, int Port, const std::string& LogFile)
	{
		std::lock_guard<std::recursive_mutex> Lock(Mutex);
		// Stdout is how the parent learns the ports; the channel's log lines go
		// to a file when the config names one.
		FVeskLogSinks::SetConsoleEnabled(false);
		if (!LogFile.empty() && FVeskLogSinks::GetFilePath().IsEmpty())
		{
			FVeskLogSinks::OpenFile(FromUtf8(LogFile), true);
		}
		FVeskUDPManage* Manage = static_cast<FVeskUDPManage*>(CreateManage(EVeskNetLinkState::LINKSTATE_LISTEN, EVeskSocketType::VESKSOCKETTYPE_UDP));
		if (Manage == nullptr)
		{
			return 0;
		}
		Manage->NetworkObjectClass = ULocalCloudPeerController::StaticClass();
		Manage->bListenLoopbackOnly = true;
		// Port 0 takes a free port, whatever the net configuration says.
		FVeskConfigInfo& Info = FVeskNetGlobalInfo::Get()->GetInfo();
		const int32 ConfiguredPort = Info.Port;
		Info.Port = 0;
		const bool bOpened = Manage->Init((uint32)Port);
		Info.Port = ConfiguredPort;
		if (!bOpened)
		{
			// A failed Init leaves the socket released; the manage itself goes too.
			DestroyManage(Manage);
			return 0;
		}
		Manages[&Handler] = Manage;
		if (!bRunning)
		{
			bRunning = true;
			Thread = std::thread([this] { Run(); });
		}
		return Manage->GetBoundPort();
	}

	void FNetLoop::Close(INetPeerHandler& Handler)
	{
		std::thread Ending;
		{
			std::lock_guard<std::recursive_mutex> Lock(Mutex);
			auto Found = Manages.find(&Handler);
			if (Found == Manages.end())
			{
				return;
			}
			DestroyManage(Found->second);
			Manages.erase(Found);
			std::erase_if(Posted, [&Handler](const auto& Item) { return Item.first == &Handler; });
			if (Manages.empty() && bRunning)
			{
				bRunning = false;
				Ending = std::move(Thread);
			}
		}
		if (Ending.joinable())
		{
			Ending.join();
		}
	}

	void FNetLoop::Post(INetPeerHandler& Owner, std::function<void()> Work)
	{
		std::lock_guard<std::recursive_mutex> Lock(Mutex);
		if (Manages.count(&Owner))
		{
			Posted.emplace_back(&Owner, std::move(Work));
		}
	}

	INetPeerHandler* FNetLoop::FindHandler(FVeskNetManage* Manage)
	{
		std::lock_guard<std::recursive_mutex> Lock(Mutex);
		for (const auto& [Handler, Owned] : Manages)
		{
			if (Owned == Manage)
			{
				return Handler;
			}
		}
		return nullptr;
	}

	FVeskUDPManage* FNetLoop::FindManage(INetPeerHandler& Handler)
	{
		std::lock_guard<std::recursive_mutex> Lock(Mutex);
		auto Found = Manages.find(&Handler);
		return Found != Manages.end() ? Found->second : nullptr;
	}

	void FNetLoop::Run()
	{
		// This loop is the peers' game thread: network objects are made here.
		{
			std::lock_guard<std::recursive_mutex> Lock(Mutex);
			GGameThreadId = FPlatformTLS::GetCurrentThreadId();
		}
		double Previous = FPlatformTime::Seconds();
		double LastCollect = Previous;
		for (;;)
		{
			FPlatformProcess::Sleep(0.001f);
			std::lock_guard<std::recursive_mutex> Lock(Mutex);
			if (!bRunning)
			{
				Posted.clear();
				return;
			}
			const double Now = FPlatformTime::Seconds();
			for (const auto& [Handler, Manage] : Manages)
			{
				Manage->Tick((float)(Now - Previous));
			}
			Previous = Now;
			// Objects of manages opened from another thread come through the game-thread queue.
			FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
			// Work posted while this runs waits for the next pass.
			std::vector<std::pair<INetPeerHandler*, std::function<void()>>> Work;
			Work.swap(Posted);
			for (auto& Item : Work)
			{
				if (Manages.count(Item.first))
				{
					Item.second();
				}
			}
			// The objects of closed links go, as an engine loop would see to.
			if (Now - LastCollect > 60.0)
			{
				LastCollect = Now;
				CollectGarbage();
			}
		}
	}

	FNetMessageWriter::FNetMessageWriter(uint32 Number, const FGuid& ChannelID, uint8 ParamNum)
		: Stream(Bytes)
	{
		ProtocolHead Head;
		Head.ProtocolNumber = Number;
		Head.ChannelID = ChannelID;
		Head.ParamNum = ParamNum;
		Stream << Head;
	}

	bool FChannelKey::operator<(const FChannelKey& Other) const
	{
		if (Channel != Other.Channel)
		{
			return Channel < Other.Channel;
		}
		return std::memcmp(&Guid, &Other.Guid, sizeof(FGuid)) < 0;
	}

	std::string ToUtf8(const FString& Text)
	{
		return VeskStringToUtf8(Text);
	}

	FString FromUtf8(const std::string& Text)
	{
		return VeskUtf8ToString(Text);
	}

	std::string Base64(const TArray<uint8>& Bytes)
	{
		return ToUtf8(FBase64::Encode(Bytes));
	}

	FAccountDirectory& FAccountDirectory::Get()
	{
		static FAccountDirectory Directory;
		return Directory;
	}

	void FAccountDirectory::Issue(int32 UserID, const std::string& CRC)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		Issued[UserID] = CRC;
	}

	bool FAccountDirectory::Verify(int32 UserID, const std::string& CRC) const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		auto Found = Issued.find(UserID);
		return Found != Issued.end() && !CRC.empty() && Found->second == CRC;
	}
}
