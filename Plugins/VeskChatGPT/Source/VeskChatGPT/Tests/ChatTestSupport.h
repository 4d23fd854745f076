// What the chat client tests share: ticking the engine HTTP manager until
// something happened, a raw loopback listener that keeps the exact bytes of
// the requests it gets, and a LocalCloud with one chat service.
#pragma once

#include "Containers/StringConv.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "LocalCloudProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VeskChatTest
{
	inline std::string Utf8(const FString& Text)
	{
		return VeskStringToUtf8(Text);
	}

	// Ticks until Done() holds. The real-time bound only keeps a broken test from
	// hanging; nothing here waits for a time-out.
	inline bool TickUntil(const std::function<bool()>& Done, double MaxRealSeconds = 30.0)
	{
		const auto Limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(MaxRealSeconds);
		while (!Done())
		{
			if (std::chrono::steady_clock::now() > Limit)
			{
				return false;
			}
			FHttpModule::Get().GetHttpManager().Tick(0.0f);
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return true;
	}

	inline bool TickUntilIdle()
	{
		return TickUntil([] { return FHttpModule::Get().GetHttpManager().GetNumOutstandingRequests() == 0; });
	}

	// Accepts connections on a free port of 127.0.0.1, reads each request whole
	// (head and Content-Length body) and answers with a fixed response.
	class FRawHttpServer
	{
	public:
		explicit FRawHttpServer(std::string InAnswerBody = "{}", int InStatus = 200)
			: AnswerBody(std::move(InAnswerBody))
			, Status(InStatus)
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
			bStop = true;
			shutdown(Listener, SHUT_RDWR);
			close(Listener);
			Thread.join();
		}

		std::string Url(const std::string& Path = "/") const { return "http://127.0.0.1:" + std::to_string(Port) + Path; }

		std::vector<std::string> Requests() const
		{
			std::lock_guard Guard(Mutex);
			return Received;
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

		static std::string Body(const std::string& Request)
		{
			const size_t HeadEnd = Request.find("\r\n\r\n");
			return HeadEnd == std::string::npos ? std::string() : Request.substr(HeadEnd + 4);
		}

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
			while (!bStop)
			{
				const int Connection = accept(Listener, nullptr, nullptr);
				if (Connection < 0)
				{
					return;
				}
				std::string Data;
				char Buffer[65536];
				size_t Need = std::string::npos;
				while (true)
				{
					const ssize_t Got = recv(Connection, Buffer, sizeof(Buffer), 0);
					if (Got <= 0)
					{
						break;
					}
					Data.append(Buffer, static_cast<size_t>(Got));
					const size_t HeadEnd = Data.find("\r\n\r\n");
					if (HeadEnd != std::string::npos && Need == std::string::npos)
					{
						const std::string Length = Header(Data.substr(0, HeadEnd + 4), "Content-Length");
						Need = HeadEnd + 4 + (Length.empty() ? 0 : std::stoul(Length));
					}
					if (Need != std::string::npos && Data.size() >= Need)
					{
						break;
					}
				}
				{
					std::lock_guard Guard(Mutex);
					Received.push_back(Data);
				}
				const std::string Answer = "HTTP/1.1 " + std::to_string(Status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
					std::to_string(AnswerBody.size()) + "\r\nConnection: close\r\n\r\n" + AnswerBody;
				send(Connection, Answer.data(), Answer.size(), MSG_NOSIGNAL);
				close(Connection);
			}
		}

		std::string AnswerBody;
		int Status;
		int Listener = -1;
		int Port = 0;
		std::atomic<bool> bStop{false};
		mutable std::mutex Mutex;
		std::vector<std::string> Received;
		std::thread Thread;
	};

	// A LocalCloud with one chat service named "chat"; the chat client's base
	// URL points at it while the object lives.
	class FChatCloud
	{
	public:
		explicit FChatCloud(const std::string& Key = "sk-test-0123456789", const std::string& Extra = "")
		{
			const std::string Config = "{\"services\":{\"chat\":{\"kind\":\"chat\",\"key\":\"" + Key + "\"" + Extra + "}}}";
			bStarted = Cloud.Start(Config);
			if (bStarted)
			{
				::setenv("VESKCHATGPT_BASE_URL", Cloud.Url("chat", "/").c_str(), 1);
			}
		}
		~FChatCloud()
		{
			::unsetenv("VESKCHATGPT_BASE_URL");
			Cloud.Stop();
		}

		bool bStarted = false;
		LocalCloud::FLocalCloudProcess Cloud;
	};
}
