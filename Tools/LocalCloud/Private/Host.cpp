/*
 * Starts the configured services, holds them until the program ends and lets handlers wait for
 * that end. Start reads the config, installs the script, then creates each service through the
 * registry and notes its name and bound port; the first failure stops whatever was already
 * running. Stop raises the flag that WaitForStop watches before it stops the services, because a
 * handler still waiting would keep its service from finishing. FindPort and PortsJson read the
 * list that Start filled.
 */
#include "Host.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace LocalCloud
{
	namespace
	{
		// Why Port on 127.0.0.1 cannot be taken: the error of a plain bind, over
		// TCP and then UDP, without any reuse option. Empty when both bind.
		std::string WhyPortIsTaken(int Port)
		{
			for (const int Type : {SOCK_STREAM, SOCK_DGRAM})
			{
				const int Fd = ::socket(AF_INET, Type, 0);
				if (Fd < 0)
				{
					return std::strerror(errno);
				}
				sockaddr_in Address{};
				Address.sin_family = AF_INET;
				Address.sin_port = htons(static_cast<uint16_t>(Port));
				Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
				const bool bBound = ::bind(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) == 0;
				// Saved at once because close may overwrite errno.
				const int BindError = errno;
				::close(Fd);
				if (!bBound)
				{
					return std::strerror(BindError);
				}
			}
			return {};
		}
	}

	FHost::FHost(std::string RecordFolder)
		: Recorder(std::move(RecordFolder))
	{
	}

	FHost::~FHost()
	{
		Stop();
	}

	EStartResult FHost::Start(const Json& Config, std::string& Error)
	{
		// A non-empty Error is what marks a failure after the loop, so a leftover message must not
		// survive.
		Error.clear();
		if (!Config.is_object())
		{
			Error = "the config must be a JSON object";
			return EStartResult::BadConfig;
		}
		Json Entries = Config.value("services", Json::object());
		if (!Entries.is_object())
		{
			Error = "\"services\" must be an object of name -> {\"kind\", \"port\", ...}";
			return EStartResult::BadConfig;
		}
		if (!Entries.contains("control"))
		{
			Entries["control"] = Json::object();
		}
		// Installed before any service listens, so the first request already meets it.
		if (Config.contains("script") && !FailureScript.Replace(Config["script"], Error))
		{
			Error = "script: " + Error;
			return EStartResult::BadConfig;
		}

		// Every listener on a port of the system's choosing, whatever the entries say.
		const bool bFreePorts = Config.value("free_ports", false);

		// Config mistakes in the loop leave this at Started and only set Error; the end of the
		// function turns that pair into BadConfig.
		EStartResult Result = EStartResult::Started;
		for (auto It = Entries.begin(); It != Entries.end(); ++It)
		{
			const std::string Name = It.key();
			// A null entry means all defaults: "echo": null gives kind "echo" and port 0.
			const Json Entry = It.value().is_null() ? Json::object() : It.value();
			if (!Entry.is_object())
			{
				Error = "service " + Name + ": its entry must be an object";
				break;
			}
			const std::string Kind = Entry.value("kind", Name);
			const int Port = bFreePorts ? 0 : Entry.value("port", 0);
			const FServiceFactory* Factory = FServiceRegistry::Get().Find(Kind);
			if (!Factory)
			{
				Error = "service " + Name + ": unknown kind \"" + Kind + "\"";
				break;
			}
			if (Port < 0 || Port > 65535)
			{
				Error = "service " + Name + ": bad port";
				break;
			}
			std::unique_ptr<IService> Service = (*Factory)(FServiceContext{Name, Entry, *this});
			// A factory that returns null counts as a failed listener, like a bound port of 0.
			const int Bound = Service ? Service->Start(Port) : 0;
			if (Bound <= 0)
			{
				Error = "service " + Name + ": cannot listen on 127.0.0.1:" + std::to_string(Port);
				const std::string Why = Port > 0 ? WhyPortIsTaken(Port) : std::string();
				if (!Why.empty())
				{
					Error += " (" + Why + ")";
				}
				Result = EStartResult::ListenFailed;
				break;
			}
			std::fprintf(stderr, "LocalCloud: %s (%s) on 127.0.0.1:%d\n", Name.c_str(), Kind.c_str(), Bound);
			Services.push_back(std::move(Service));
			BoundPorts.emplace_back(Name, Bound);
		}
		if (!Error.empty())
		{
			Stop();
			return Result == EStartResult::Started ? EStartResult::BadConfig : Result;
		}
		return EStartResult::Started;
	}

	void FHost::Stop()
	{
		{
			// The lock keeps the flag from changing between a waiter's check and its sleep, which
			// would lose the wake-up.
			std::lock_guard Lock(StopMutex);
			bStopping = true;
		}
		StopSignal.notify_all();
		for (auto It = Services.rbegin(); It != Services.rend(); ++It)
		{
			(*It)->Stop();
		}
		// With the list empty, a second call, such as the destructor's after an explicit Stop,
		// finds nothing to stop.
		Services.clear();
	}

	bool FHost::WaitForStop(double Seconds)
	{
		std::unique_lock Lock(StopMutex);
		if (Seconds <= 0.0)
		{
			// The predicate returns at once when the stop came before the wait, and it ignores
			// spurious wake-ups.
			StopSignal.wait(Lock, [this] { return bStopping.load(); });
			return true;
		}
		return StopSignal.wait_for(Lock, std::chrono::duration<double>(Seconds), [this] { return bStopping.load(); });
	}

	int FHost::FindPort(const std::string& Instance) const
	{
		for (const auto& [Name, Port] : BoundPorts)
		{
			if (Name == Instance)
			{
				return Port;
			}
		}
		return 0;
	}

	Json FHost::PortsJson() const
	{
		Json Map = Json::object();
		for (const auto& [Name, Port] : BoundPorts)
		{
			Map[Name] = Port;
		}
		// One service echo on port 8080 gives {"services": {"echo": 8080}}.
		return Json{{"services", Map}};
	}
}
