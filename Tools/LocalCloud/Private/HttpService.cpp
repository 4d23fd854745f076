/*
 * Runs an HTTP server for a service and puts recording and scripted failures in front of its
 * handlers. Start installs a pre-routing hook, the service's routes and a catch-all, then binds
 * and serves on a thread of its own until Stop joins it. Route wraps each handler: a multipart
 * header is restored, the request recorded, the failure rule applied, and only then may the
 * handler run. Connections are cut by matching port numbers among the process's open descriptors.
 */
#include "HttpService.h"

#include <openssl/evp.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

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
			// EVP_EncodeBlock writes 4 characters for each started group of 3 bytes, plus a
			// closing zero: 4 bytes need 8 + 1 = 9 here, and the resize to 8 drops the zero.
			std::string Text(4 * ((Bytes.size() + 2) / 3) + 1, '\0');
			const int Length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(Text.data()), reinterpret_cast<const unsigned char*>(Bytes.data()), static_cast<int>(Bytes.size()));
			Text.resize(Length);
			return Text;
		}

		bool IsUtf8(const std::string& Bytes)
		{
			// dump throws on a string that is not valid UTF-8, so the library's own check decides
			// what a record can hold as text.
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
				// Descriptors that are not sockets fail the first call; a listening socket has no
				// peer and fails the second, so the listener is left alone.
				if (getsockname(static_cast<int>(Fd), reinterpret_cast<sockaddr*>(&Local), &LocalSize) != 0
					|| getpeername(static_cast<int>(Fd), reinterpret_cast<sockaddr*>(&Peer), &PeerSize) != 0)
				{
					continue;
				}
				if (PortOf(Local) == LocalPort && (RemotePort < 0 || PortOf(Peer) == RemotePort))
				{
					// Closing it here would free a descriptor number that the library still closes
					// later, by then perhaps in use by another connection.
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

	namespace
	{
		// Where a multipart Content-Type waits while cpp-httplib reads the body.
		const char* const HeldContentType = "X-LocalCloud-Content-Type";

		bool StartsWithNoCase(const std::string& Text, const char* Prefix)
		{
			return strncasecmp(Text.c_str(), Prefix, std::strlen(Prefix)) == 0;
		}

		// The value of Name="..." (or Name=token) inside a header value.
		std::string HeaderParameter(const std::string& Value, const std::string& Name)
		{
			std::size_t At = 0;
			while ((At = Value.find(Name + "=", At)) != std::string::npos)
			{
				// The name must start a parameter: in form-data; filename="a.txt"; name="f" the
				// first name= sits inside filename= after an "e" and is passed over.
				if (At == 0 || Value[At - 1] == ' ' || Value[At - 1] == ';' || Value[At - 1] == '\t')
				{
					std::size_t Start = At + Name.size() + 1;
					if (Start < Value.size() && Value[Start] == '"')
					{
						const std::size_t End = Value.find('"', Start + 1);
						return Value.substr(Start + 1, End == std::string::npos ? std::string::npos : End - Start - 1);
					}
					const std::size_t End = Value.find(';', Start);
					std::string Token = Value.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
					while (!Token.empty() && (Token.back() == ' ' || Token.back() == '\t'))
					{
						Token.pop_back();
					}
					return Token;
				}
				At += Name.size();
			}
			return std::string();
		}

		// Splits a multipart/form-data body into its parts, as cpp-httplib would
		// have done had it been let.
		httplib::MultipartFormDataMap ParseMultipart(const std::string& Body, const std::string& ContentType)
		{
			httplib::MultipartFormDataMap Files;
			const std::string Boundary = HeaderParameter(ContentType, "boundary");
			// Without a boundary the delimiter would be a bare "--", which ordinary content can
			// contain.
			if (Boundary.empty())
			{
				return Files;
			}
			const std::string Delimiter = "--" + Boundary;
			std::size_t At = Body.find(Delimiter);
			while (At != std::string::npos)
			{
				At += Delimiter.size();
				// A "--" here closes the whole body; anything else but a line break is malformed
				// and ends the loop too, keeping the parts read so far.
				if (Body.compare(At, 2, "--") == 0 || Body.compare(At, 2, "\r\n") != 0)
				{
					break;
				}
				At += 2;
				const std::size_t HeadEnd = Body.find("\r\n\r\n", At);
				// The line break before a delimiter belongs to the delimiter, not to the content.
				const std::size_t Next = Body.find("\r\n" + Delimiter, At);
				if (HeadEnd == std::string::npos || Next == std::string::npos || HeadEnd > Next)
				{
					break;
				}
				httplib::MultipartFormData Part;
				std::size_t LineStart = At;
				while (LineStart < HeadEnd)
				{
					std::size_t LineEnd = Body.find("\r\n", LineStart);
					if (LineEnd == std::string::npos || LineEnd > HeadEnd)
					{
						LineEnd = HeadEnd;
					}
					const std::string Line = Body.substr(LineStart, LineEnd - LineStart);
					const std::size_t Colon = Line.find(':');
					if (Colon != std::string::npos)
					{
						std::string Value = Line.substr(Colon + 1);
						Value.erase(0, Value.find_first_not_of(" \t"));
						if (StartsWithNoCase(Line, "Content-Disposition:"))
						{
							Part.name = HeaderParameter(Value, "name");
							Part.filename = HeaderParameter(Value, "filename");
						}
						else if (StartsWithNoCase(Line, "Content-Type:"))
						{
							Part.content_type = Value;
						}
					}
					LineStart = LineEnd + 2;
				}
				// The 4 skips the blank line: with HeadEnd 50 and Next 60 the content is the 6
				// bytes from 54 to 59.
				Part.content = Body.substr(HeadEnd + 4, Next - HeadEnd - 4);
				// The map is a multimap, so parts that share a name are all kept.
				Files.emplace(Part.name, std::move(Part));
				At = Next + 2;
			}
			return Files;
		}

		// cpp-httplib would split a multipart body into Request.files and keep
		// none of its bytes. Before it reads the body the Content-Type is set
		// aside, so the raw bytes land in Request.body; here it is put back and
		// the parts are parsed as well, so a handler finds both.
		void RestoreMultipart(const httplib::Request& Given)
		{
			httplib::Request& Request = const_cast<httplib::Request&>(Given);
			const auto Held = Request.headers.find(HeldContentType);
			if (Held == Request.headers.end())
			{
				return;
			}
			const std::string ContentType = Held->second;
			Request.headers.erase(Held);
			Request.headers.erase("Content-Type");
			Request.headers.emplace("Content-Type", ContentType);
			Request.files = ParseMultipart(Request.body, ContentType);
		}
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
		// A thread still joinable at destruction would terminate the program.
		Stop();
	}

	int FHttpService::Start(int Port)
	{
		Server.set_pre_routing_handler([](const httplib::Request& Given, httplib::Response&) {
			httplib::Request& Request = const_cast<httplib::Request&>(Given);
			const auto Type = Request.headers.find("Content-Type");
			if (Type != Request.headers.end() && StartsWithNoCase(Type->second, "multipart/form-data"))
			{
				const std::string Original = Type->second;
				Request.headers.erase(Type);
				Request.headers.emplace("Content-Type", "application/octet-stream");
				Request.headers.emplace(HeldContentType, Original);
			}
			return httplib::Server::HandlerResponse::Unhandled;
		});
		// The library takes the first matching route in order of registration, so the catch-all
		// below must come after these.
		RegisterRoutes();
		for (const char* Method : {"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"})
		{
			// Goes through Route, so with bScripted set an unmatched request is recorded and can
			// be failed by the script like any other.
			Route(Method, ".*", [](const httplib::Request&, httplib::Response& Response) {
				Response.status = 404;
				Response.set_content("no such path", "text/plain");
			});
		}
		// Only SO_REUSEADDR (a restart need not wait out old connections): with
		// the library's default SO_REUSEPORT a second server could claim a port
		// that is already served.
		Server.set_socket_options([](socket_t Socket) {
			const int Yes = 1;
			setsockopt(Socket, SOL_SOCKET, SO_REUSEADDR, &Yes, sizeof(Yes));
		});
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
			// Ends the wait below when the accept loop fails at once and is_running may never be
			// seen true.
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
		// The thread is not joinable before a successful bind or after an earlier Stop, so extra
		// calls do nothing.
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
			// Comes first so that the record and the handler see the Content-Type the client sent.
			RestoreMultipart(Request);
			if (bScripted)
			{
				// Recorded before the rule is applied, so refused and stalled requests show up
				// too.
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
			// An unlisted method is a programming mistake in the calling service, so it ends the
			// program instead of leaving a route out.
			std::fprintf(stderr, "LocalCloud: %s: no route for method %s\n", Name.c_str(), Method.c_str());
			std::abort();
		}
	}

	void FHttpService::RecordRequest(const httplib::Request& Request)
	{
		// An array of pairs, unlike an object, keeps headers that occur more than once.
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
			{"target", Request.target},
			{"path", Request.path},
			{"query", QueryStart == std::string::npos ? std::string() : Request.target.substr(QueryStart + 1)},
			{"headers", Headers},
			{"body_size", Request.body.size()},
		};
		// A record holds either body or body_base64, never both; bytes that are not UTF-8 would
		// make a later dump throw.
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
			// Once the socket is shut down nothing written afterwards reaches the client; the 503
			// is the fallback when no socket was found.
			if (!DropConnection(Request))
			{
				Response.status = 503;
				Response.set_content("LocalCloud could not drop this connection", "text/plain");
			}
			return true;
		case EFailureAction::Stall:
			// Holds this worker thread. True means the program is stopping, and the client gets a
			// dropped connection; false means the time has passed, and returning false lets the
			// real handler answer.
			if (Host.WaitForStop(Rule->Seconds))
			{
				DropConnection(Request);
				return true;
			}
			return false;
		case EFailureAction::Status:
		case EFailureAction::Malformed:
			// Both actions answer the same way; Malformed differs only in the defaults FromJson
			// filled in.
			Response.status = Rule->Status;
			if (Rule->BodyDelivery == EFailureBody::Whole)
			{
				Response.set_content(Rule->Body, Rule->ContentType.c_str());
				return true;
			}
			// The length announced is the whole body's; a provider that returns
			// false makes cpp-httplib close the connection there.
			Response.set_content_provider(Rule->Body.size(), Rule->ContentType,
				[this, Body = Rule->Body, bCut = Rule->BodyDelivery == EFailureBody::Cut, Piece = std::size_t(Rule->PieceBytes), Seconds = Rule->Seconds](std::size_t Offset, std::size_t, httplib::DataSink& Sink) {
					// Runs after ApplyFailureScript has returned, so the captures are copies of
					// the rule's values. A cut body of 5 bytes announces 5 and sends 2.
					if (bCut)
					{
						Sink.write(Body.data(), Body.size() / 2);
						return false;
					}
					// No pause comes before the first piece. The test of Seconds is needed because
					// WaitForStop takes 0 as a wait until the program stops.
					if (Offset > 0 && Seconds > 0.0 && Host.WaitForStop(Seconds))
					{
						return false;
					}
					// The last piece may be short: 5 bytes in pieces of 2 go out from offsets 0, 2
					// and 4 as 2, 2 and 1.
					const std::size_t Count = std::min(Piece, Body.size() - Offset);
					return Sink.write(Body.data() + Offset, Count);
				});
			return true;
		}
		return false;
	}
}
