#include "HttpService.h"

#include <openssl/evp.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace LocalCloud
{
	namespace
	{
		int PortOf(const sockaddr_storage& Address)
		{
			if (Address.ss_family == AF_INET)
			{
				return ntohs(reinterpret_cast<const sockaddr_in&>(Address).sin_port);
			}
			if (Address.ss_family == AF_INET6)
			{
				return ntohs(reinterpret_cast<const sockaddr_in6&>(Address).sin6_port);
			}
			return -1;
		}

		std::string Base64(const std::string& Bytes)
		{
			std::string Text(4 * ((Bytes.size() + 2) / 3) + 1, '\0');
			const int Length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(Text.data()), reinterpret_cast<const unsigned char*>(Bytes.data()), static_cast<int>(Bytes.size()));
			Text.resize(Length);
			return Text;
		}

		bool IsUtf8(const std::string& Bytes)
		{
			try
			{
				(void)Json(Bytes).dump();
				return true;
			}
			catch (const nlohmann::json::exception&)
			{
				return false;
			}
		}
	}

	bool IsPeerAddressHeader(const std::string& Name)
	{
		return Name == "REMOTE_ADDR" || Name == "REMOTE_PORT" || Name == "LOCAL_ADDR" || Name == "LOCAL_PORT";
	}

	namespace
	{
		// Shuts down every connected socket of this process whose local port is
		// LocalPort (and, when RemotePort >= 0, whose peer port is RemotePort).
		// cpp-httplib owns these sockets and closes them itself later.
		int ShutdownConnections(int LocalPort, int RemotePort)
		{
			DIR* Folder = opendir("/proc/self/fd");
			if (!Folder)
			{
				return 0;
			}
			int Count = 0;
			while (dirent* Entry = readdir(Folder))
			{
				char* End = nullptr;
				const long Fd = std::strtol(Entry->d_name, &End, 10);
				if (End == Entry->d_name || *End != '\0' || Fd == dirfd(Folder))
				{
					continue;
				}
				sockaddr_storage Local{};
				sockaddr_storage Peer{};
				socklen_t LocalSize = sizeof(Local);
				socklen_t PeerSize = sizeof(Peer);
				if (getsockname(static_cast<int>(Fd), reinterpret_cast<sockaddr*>(&Local), &LocalSize) != 0
					|| getpeername(static_cast<int>(Fd), reinterpret_cast<sockaddr*>(&Peer), &PeerSize) != 0)
				{
					continue;
				}
				if (PortOf(Local) == LocalPort && (RemotePort < 0 || PortOf(Peer) == RemotePort))
				{
					shutdown(static_cast<int>(Fd), SHUT_RDWR);
					++Count;
				}
			}
			closedir(Folder);
			return Count;
		}
	}

	bool DropConnection(const httplib::Request& Request)
	{
		return ShutdownConnections(Request.local_port, Request.remote_port) > 0;
	}

	FHttpService::FHttpService(const FServiceContext& Context, bool bInScripted)
		: Host(Context.Host)
		, Name(Context.Name)
		, Config(Context.Config)
		, bScripted(bInScripted)
	{
	}

	FHttpService::~FHttpService()
	{
		Stop();
	}

	int FHttpService::Start(int Port)
	{
		RegisterRoutes();
		for (const char* Method : {"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"})
		{
			Route(Method, ".*", [](const httplib::Request&, httplib::Response& Response) {
				Response.status = 404;
				Response.set_content("no such path", "text/plain");
			});
		}
		int Bound = 0;
		if (Port == 0)
		{
			Bound = Server.bind_to_any_port("127.0.0.1");
		}
		else if (Server.bind_to_port("127.0.0.1", Port))
		{
			Bound = Port;
		}
		if (Bound <= 0)
		{
			return 0;
		}
		BoundPort = Bound;
		ListenThread = std::thread([this] {
			Server.listen_after_bind();
			bListenEnded = true;
		});
		// cpp-httplib's stop() does nothing until the accept loop runs, so a stop
		// right after the start would leave the thread serving forever.
		while (!Server.is_running() && !bListenEnded)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return bListenEnded ? 0 : Bound;
	}

	void FHttpService::Stop()
	{
		if (ListenThread.joinable())
		{
			Server.stop();
			// Idle keep-alive connections would hold their worker for seconds.
			ShutdownConnections(BoundPort, -1);
			ListenThread.join();
		}
	}

	void FHttpService::Route(const std::string& Method, const std::string& Pattern, httplib::Server::Handler Handler)
	{
		httplib::Server::Handler Wrapped = [this, Handler = std::move(Handler)](const httplib::Request& Request, httplib::Response& Response) {
			if (bScripted)
			{
				RecordRequest(Request);
				if (ApplyFailureScript(Request, Response))
				{
					return;
				}
			}
			Handler(Request, Response);
		};
		if (Method == "GET")
		{
			Server.Get(Pattern, std::move(Wrapped));
		}
		else if (Method == "POST")
		{
			Server.Post(Pattern, std::move(Wrapped));
		}
		else if (Method == "PUT")
		{
			Server.Put(Pattern, std::move(Wrapped));
		}
		else if (Method == "PATCH")
		{
			Server.Patch(Pattern, std::move(Wrapped));
		}
		else if (Method == "DELETE")
		{
			Server.Delete(Pattern, std::move(Wrapped));
		}
		else if (Method == "OPTIONS")
		{
			Server.Options(Pattern, std::move(Wrapped));
		}
		else
		{
			std::fprintf(stderr, "LocalCloud: %s: no route for method %s\n", Name.c_str(), Method.c_str());
			std::abort();
		}
	}

	void FHttpService::RecordRequest(const httplib::Request& Request)
	{
		Json Headers = Json::array();
		for (const auto& [Key, Value] : Request.headers)
		{
			if (!IsPeerAddressHeader(Key))
			{
				Headers.push_back(Json::array({Key, Value}));
			}
		}
		const std::size_t QueryStart = Request.target.find('?');
		Json Fields = {
			{"method", Request.method},
			{"path", Request.path},
			{"query", QueryStart == std::string::npos ? std::string() : Request.target.substr(QueryStart + 1)},
			{"headers", Headers},
			{"body_size", Request.body.size()},
		};
		if (IsUtf8(Request.body))
		{
			Fields["body"] = Request.body;
		}
		else
		{
			Fields["body_base64"] = Base64(Request.body);
		}
		Host.Records().Add(Name, Fields);
	}

	bool FHttpService::ApplyFailureScript(const httplib::Request& Request, httplib::Response& Response)
	{
		const std::optional<FFailureRule> Rule = Host.Script().Find(Name, Request.method, Request.path);
		if (!Rule)
		{
			return false;
		}
		switch (Rule->Action)
		{
		case EFailureAction::Refuse:
			if (!DropConnection(Request))
			{
				Response.status = 503;
				Response.set_content("LocalCloud could not drop this connection", "text/plain");
			}
			return true;
		case EFailureAction::Stall:
			if (Host.WaitForStop(Rule->Seconds))
			{
				DropConnection(Request);
				return true;
			}
			return false;
		case EFailureAction::Status:
		case EFailureAction::Malformed:
			Response.status = Rule->Status;
			Response.set_content(Rule->Body, Rule->ContentType.c_str());
			return true;
		}
		return false;
	}
}
