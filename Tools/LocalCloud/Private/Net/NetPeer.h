#pragma once

// The local cloud's net channel peers (account server, chat server): one
// loop thread ticks every listening manage under one lock, since the net
// channel itself takes none; other threads hand work to it with Post.

#include "Service.h"

#include "Channel/VeskChannel.h"
#include "CoreMinimal.h"
#include "Manage/VeskUDPManage.h"
#include "Stream/VeskIOStream.h"
#include "UObject/VeskController.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace LocalCloud
{
	class FHost;

	// What a net peer service does with each application message of a joined client.
	class INetPeerHandler
	{
	public:
		virtual ~INetPeerHandler() = default;
		// Runs on the loop thread with the lock held; Message is the whole
		// message (head included), empty when the channel kept none (no parameters).
		virtual void OnMessage(FVeskChannel& Channel, uint32 Number, const TArray<uint8>& Message) = 0;
	};

	class FNetLoop
	{
	public:
		static FNetLoop& Get();

		// Opens a listening manage on 127.0.0.1 at Port (0: a free one) for
		// Handler and starts the loop when it is the first. The bound port, 0 on
		// failure. The net channel's log goes to LogFile (the first one named), never to stdout.
		int Open(INetPeerHandler& Handler, int Port, const std::string& LogFile);
		// Destroys the manage of Handler; the loop ends with the last one.
		void Close(INetPeerHandler& Handler);
		// Runs Work on the loop thread with the lock held, after this pass's
		// ticks; dropped when Owner closes first.
		void Post(INetPeerHandler& Owner, std::function<void()> Work);

		INetPeerHandler* FindHandler(FVeskNetManage* Manage);
		FVeskUDPManage* FindManage(INetPeerHandler& Handler);

	private:
		void Run();

		std::recursive_mutex Mutex;
		std::map<INetPeerHandler*, FVeskUDPManage*> Manages;
		std::vector<std::pair<INetPeerHandler*, std::function<void()>>> Posted;
		std::thread Thread;
		bool bRunning = false;
	};

	// A message as the servers write it: the head, then parameters in order.
	struct FNetMessageWriter
	{
		FNetMessageWriter(uint32 Number, const FGuid& ChannelID, uint8 ParamNum);
		TArray<uint8> Bytes;
		FVeskIOStream Stream;
	};

	// The channel is still the one of the same client (slots are reused).
	struct FChannelKey
	{
		FVeskChannel* Channel = nullptr;
		FGuid Guid;
		bool IsCurrent() const { return Channel != nullptr && Channel->GetGuid() == Guid && Guid.IsValid(); }
		bool operator<(const FChannelKey& Other) const;
	};

	std::string ToUtf8(const FString& Text);
	FString FromUtf8(const std::string& Text);
	std::string Base64(const TArray<uint8>& Bytes);

	// What the account server issued at login and the chat server checks in message 9.
	class FAccountDirectory
	{
	public:
		static FAccountDirectory& Get();
		void Issue(int32 UserID, const std::string& CRC);
		bool Verify(int32 UserID, const std::string& CRC) const;

	private:
		mutable std::mutex Mutex;
		std::map<int32, std::string> Issued;
	};
}
