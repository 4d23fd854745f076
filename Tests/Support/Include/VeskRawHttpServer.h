// A raw HTTP listener on a free port of 127.0.0.1, for tests that need the
// exact bytes a client sends (an HTTP library on the server side would parse
// them away) or an exact answer, cut or malformed ones included. It reads each
// request whole (the head and the body its Content-Length announces), keeps
// it, sends the answer as given and closes the connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VeskTest
{
	class FRawHttpServer
	{
	public:
		// Answer: the whole response, status line to body. MaxConnections 0
		// serves every connection, else only that many. With bInHold the
		// answers wait for Release().
		explicit FRawHttpServer(std::string InAnswer = JsonAnswer("{}"), int InMaxConnections = 0, bool bInHold = false)
			: Answer(std::move(InAnswer))
			, MaxConnections(InMaxConnections)
			, bHold(bInHold)
		{
			Listener = socket(AF_INET, SOCK_STREAM, 0);
			sockaddr_in Address{};
			Address.sin_family = AF_INET;
			Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
			socklen_t Size = sizeof(Address);
			bind(Listener, reinterpret_cast<sockaddr*>(&Address), sizeof(Address));
			listen(Listener, 8);
			getsockname(Listener, reinterpret_cast<sockaddr*>(&Address), &Size);
			Port = ntohs(Address.sin_port);
			Thread = std::thread([this] { Serve(); });
		}

		~FRawHttpServer()
		{
			Release();
			shutdown(Listener, SHUT_RDWR);
			Thread.join();
			close(Listener);
		}

		FRawHttpServer(const FRawHttpServer&) = delete;
		FRawHttpServer& operator=(const FRawHttpServer&) = delete;

		// A 200 answer with a JSON body and its length, closing the connection.
		static std::string JsonAnswer(const std::string& Body)
		{
			return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(Body.size()) + "\r\nConnection: close\r\n\r\n" + Body;
		}

		int GetPort() const { return Port; }
		std::string Url(const std::string& Path = "/") const { return "http://127.0.0.1:" + std::to_string(Port) + Path; }

		// Every request so far, whole, in the order they came.
		std::vector<std::string> Requests() const
		{
			std::lock_guard Guard(Mutex);
			return Received;
		}
		// The first request; empty until one came.
		std::string FirstRequest() const
		{
			std::lock_guard Guard(Mutex);
			return Received.empty() ? std::string() : Received.front();
		}

		void Release()
		{
			{
				std::lock_guard Guard(Mutex);
				bHold = false;
			}
			Gate.notify_all();
		}

		// An answer is on its way (in the socket) and its connection closed for sending.
		bool Answered() const { return bAnswered; }

		// The request line and the header lines, each with its CR LF.
		static std::string Head(const std::string& Request)
		{
			const size_t HeadEnd = Request.find("\r\n\r\n");
			return HeadEnd == std::string::npos ? std::string() : Request.substr(0, HeadEnd + 2);
		}
		static std::string Body(const std::string& Request)
		{
			const size_t HeadEnd = Request.find("\r\n\r\n");
			return HeadEnd == std::string::npos ? std::string() : Request.substr(HeadEnd + 4);
		}
		// The header lines of a request, in the order sent.
		static std::vector<std::string> HeaderLines(const std::string& Request)
		{
			std::vector<std::string> Lines;
			const size_t HeadEnd = Request.find("\r\n\r\n");
			size_t Start = Request.find("\r\n") + 2;
			while (Start < HeadEnd)
			{
				const size_t End = Request.find("\r\n", Start);
				Lines.push_back(Request.substr(Start, End - Start));
				Start = End + 2;
			}
			return Lines;
		}
		// The value of the first header of that name (without case), empty when none.
		static std::string Header(const std::string& Request, const std::string& Name)
		{
			for (const std::string& Line : HeaderLines(Request))
			{
				if (Line.size() > Name.size() && strncasecmp(Line.c_str(), Name.c_str(), Name.size()) == 0 && Line[Name.size()] == ':')
				{
					std::string Value = Line.substr(Name.size() + 1);
					while (!Value.empty() && Value.front() == ' ')
					{
						Value.erase(0, 1);
					}
					return Value;
				}
			}
			return std::string();
		}

	private:
		void Serve()
		{
			for (int Served = 0; MaxConnections == 0 || Served < MaxConnections; ++Served)
			{
				const int Connection = accept(Listener, nullptr, nullptr);
				if (Connection < 0)
				{
					return;
				}
				std::string Data;
				char Buffer[65536];
				size_t Needed = std::string::npos;
				while (Needed == std::string::npos || Data.size() < Needed)
				{
					const ssize_t Got = recv(Connection, Buffer, sizeof(Buffer), 0);
					if (Got <= 0)
					{
						break;
					}
					Data.append(Buffer, static_cast<size_t>(Got));
					const size_t HeadEnd = Data.find("\r\n\r\n");
					if (Needed == std::string::npos && HeadEnd != std::string::npos)
					{
						const std::string Length = Header(Data.substr(0, HeadEnd + 4), "Content-Length");
						Needed = HeadEnd + 4 + (Length.empty() ? 0 : std::stoul(Length));
					}
				}
				{
					std::unique_lock Lock(Mutex);
					Received.push_back(Data);
					Gate.wait(Lock, [this] { return !bHold; });
				}
				send(Connection, Answer.data(), Answer.size(), MSG_NOSIGNAL);
				shutdown(Connection, SHUT_WR);
				bAnswered = true;
				close(Connection);
			}
		}

		std::string Answer;
		int MaxConnections = 0;
		int Listener = -1;
		int Port = 0;
		std::thread Thread;
		mutable std::mutex Mutex;
		std::condition_variable Gate;
		std::vector<std::string> Received;
		bool bHold = false;
		std::atomic<bool> bAnswered{false};
	};
}
