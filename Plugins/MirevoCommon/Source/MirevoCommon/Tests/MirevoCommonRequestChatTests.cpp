// MirevoCommon::RequestChat against a raw loopback listener that keeps the
// exact bytes of each request.
#include "Containers/StringConv.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "MirevoCommonRequestChat.h"
#include "VeskRawHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
	// Returns the header lines in the order they were sent, leaving out Host, Accept and
	// Content-Length. RequestID is cut down to its name, so its presence and position are compared
	// but not its value.
	std::vector<std::string> OurHeaders(const std::string& Request)
	{
		std::vector<std::string> Lines;
		const size_t HeadEnd = Request.find("\r\n\r\n");
		// Adding 2 steps over the line break that ends the request line. HeadEnd is the break
		// after the last header, so once that header is taken Start becomes HeadEnd + 2 and the
		// loop stops.
		for (size_t Start = Request.find("\r\n") + 2; Start < HeadEnd;)
		{
			const size_t End = Request.find("\r\n", Start);
			const std::string Line = Request.substr(Start, End - Start);
			const std::string Name = Line.substr(0, Line.find(':'));
			if (Name != "Host" && Name != "Accept" && Name != "Content-Length")
			{
				Lines.push_back(Name == "RequestID" ? "RequestID" : Line);
			}
			Start = End + 2;
		}
		return Lines;
	}

	// Ticks the HTTP manager by hand so that requests make progress, until Done holds or 30
	// seconds have passed. Done is asked once more at the end, so a condition met in the last
	// round still counts.
	bool TickUntil(const std::function<bool()>& Done)
	{
		const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
		while (!Done() && std::chrono::steady_clock::now() < Limit)
		{
			FHttpModule::Get().GetHttpManager().Tick(0.0f);
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return Done();
	}

	TEST(MirevoCommonRequestChat, NullClientSendsNothing)
	{
		EXPECT_FALSE(MirevoCommon::RequestChat(nullptr, EVeskGPTMode::GPT_3_5_TURBO, 1, TEXT("/Chat:"), TEXT("{}")).IsValid());
		// No key: the client refuses.
		const TSharedPtr<FVeskChatGPTHttp> Client = FVeskChatGPTHttp::CreateHttpObject(FVeskChatGPTHttpDelegates());
		EXPECT_FALSE(MirevoCommon::RequestChat(Client, EVeskGPTMode::GPT_3_5_TURBO, 1, TEXT("/Chat:"), TEXT("{}")).IsValid());
	}

	TEST(MirevoCommonRequestChat, CommandsChoosePathHeaderAndKind)
	{
		// Comes first because the base URL set next is built from this server's address, which
		// keeps the requests on loopback.
		VeskTest::FRawHttpServer Server;
		::setenv("VESKCHATGPT_BASE_URL", Server.Url("/").c_str(), 1);
		// The last two cases pin the fallback: "/chat:" differs in letter case and "/Image: " has
		// a trailing space, so both go out as GPT_CHAT without a Command header. GPT_INVALID adds
		// no path, so its request goes to "/".
		struct FCase
		{
			EVeskGPTMode Mode;
			const TCHAR* Command;
			std::string RequestLine;
			std::vector<std::string> Headers;
		} Cases[] = {
			{EVeskGPTMode::TEXT_DAVINCI_003, TEXT("/Chat:"), "POST /v1/completions HTTP/1.1",
				{"Content-Type: application/json", "Authorization: Bearer sk-mc", "Access-Protocol: GPT_CHAT", "RequestID", "chatter_id: 7", "Command: /Chat:"}},
			{EVeskGPTMode::GPT_3_5_TURBO, TEXT("/Chat Context:"), "POST /v1/chat/completions HTTP/1.1",
				{"Content-Type: application/json", "Authorization: Bearer sk-mc", "Access-Protocol: GPT_CONTEXT_CHAT", "RequestID", "chatter_id: 7", "Command: /Chat Context:"}},
			{EVeskGPTMode::GPT_4, TEXT("/Image:"), "POST /v1/images/generations HTTP/1.1",
				{"Content-Type: application/json", "Authorization: Bearer sk-mc", "Access-Protocol: GPT_GENERATE_IMAGES", "RequestID", "chatter_id: 7", "Command: /Image:"}},
			{EVeskGPTMode::GPT_4, TEXT("/chat:"), "POST /v1/chat/completions HTTP/1.1",
				{"Content-Type: application/json", "Authorization: Bearer sk-mc", "Access-Protocol: GPT_CHAT", "RequestID", "chatter_id: 7"}},
			{EVeskGPTMode::GPT_INVALID, TEXT("/Image: "), "POST / HTTP/1.1",
				{"Content-Type: application/json", "Authorization: Bearer sk-mc", "Access-Protocol: GPT_CHAT", "RequestID", "chatter_id: 7"}},
		};
		const TSharedPtr<FVeskChatGPTHttp> Client = FVeskChatGPTHttp::CreateHttpObject(FVeskChatGPTHttpDelegates());
		Client->OpenAIKey = TEXT("sk-mc");
		size_t Index = 0;
		for (const FCase& Case : Cases)
		{
			// The body holds a non-ASCII character, so the check below also proves the encoding:
			// U+4F60 must arrive as the UTF-8 bytes E4 BD A0.
			const FGuid ID = MirevoCommon::RequestChat(Client, Case.Mode, 7, Case.Command, TEXT("{\"q\":\"\u4f60\"}"));
			ASSERT_TRUE(ID.IsValid()) << Index;
			// The client is shared by the cases and refuses while busy, so each request has to
			// finish before the next is sent.
			ASSERT_TRUE(TickUntil([&] { return Client->bLeaveUnused; })) << Index;
			// Stops the test when the count is wrong, because the next line indexes the list with
			// Index.
			ASSERT_EQ(Server.Requests().size(), Index + 1);
			const std::string Wire = Server.Requests()[Index];
			EXPECT_EQ(Wire.substr(0, Wire.find("\r\n")), Case.RequestLine) << Index;
			EXPECT_EQ(OurHeaders(Wire), Case.Headers) << Index;
			EXPECT_EQ(Wire.substr(Wire.find("\r\n\r\n") + 4), "{\"q\":\"\xe4\xbd\xa0\"}") << Index;
			++Index;
		}
		::setenv("MIREVOCOMMON_IMAGE_URL", Server.Url("/elsewhere/images").c_str(), 1);
		// The same client follows the new address, since the override is looked up per request.
		// The ID -3 shows that the header keeps its sign.
		ASSERT_TRUE(MirevoCommon::RequestChat(Client, EVeskGPTMode::GPT_4, -3, TEXT("/Image:"), TEXT("{}")).IsValid());
		ASSERT_TRUE(TickUntil([&] { return Client->bLeaveUnused; }));
		const std::string Last = Server.Requests().back();
		EXPECT_EQ(Last.substr(0, Last.find("\r\n")), "POST /elsewhere/images HTTP/1.1");
		EXPECT_NE(Last.find("chatter_id: -3\r\n"), std::string::npos);
		::unsetenv("MIREVOCOMMON_IMAGE_URL");
		::unsetenv("VESKCHATGPT_BASE_URL");
	}
}
