// What the chat client tests share: ticking the engine HTTP manager until
// something happened, a raw loopback listener that keeps the exact bytes of
// the requests it gets, and a LocalCloud with one chat service.
#pragma once

#include "Containers/StringConv.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "LocalCloudProcess.h"
#include "VeskRawHttpServer.h"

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

	// A raw loopback listener answering every request with AnswerBody as JSON.
	class FRawHttpServer : public VeskTest::FRawHttpServer
	{
	public:
		explicit FRawHttpServer(const std::string& AnswerBody = "{}")
			: VeskTest::FRawHttpServer(JsonAnswer(AnswerBody))
		{
		}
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
