// The SDK stand-in: the token exchange against an HTTP server on loopback, the
// log file, the work threads and the gateway's event frames.
#include "nlsClient.h"
#include "nlsEvent.h"
#include "nlsToken.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

namespace
{
	// A token exchange on 127.0.0.1 that answers what the test sets and keeps what it got.
	class FExchange
	{
	public:
		// Returns once the server is listening and the environment variable names its address, so
		// a test can call applyNlsToken right after construction.
		FExchange()
		{
			// Runs on a server thread, hence the lock around the records.
			Server.Post("/token", [this](const httplib::Request& Request, httplib::Response& Response) {
				std::lock_guard<std::mutex> Lock(Mutex);
				Bodies.push_back(Request.body);
				Targets.push_back(Request.target);
				Response.status = Status;
				Response.set_content(Answer, "application/json");
			});
			// Binding to a free port picked by the system keeps parallel test runs from colliding.
			Port = Server.bind_to_any_port("127.0.0.1");
			Thread = std::thread([this] { Server.listen_after_bind(); });
			// Without this wait, a very short test could call stop before the listen loop has
			// begun.
			while (!Server.is_running())
			{
				std::this_thread::yield();
			}
			setenv("VESK_NLS_TOKEN_URL", ("http://127.0.0.1:" + std::to_string(Port) + "/token").c_str(), 1);
		}
		~FExchange()
		{
			// Stop must come before join: listen_after_bind returns only when the server stops,
			// and the join would otherwise wait for good.
			Server.stop();
			Thread.join();
			unsetenv("VESK_NLS_TOKEN_URL");
		}
		httplib::Server Server;
		std::thread Thread;
		int Port = 0;
		std::mutex Mutex;
		int Status = 200;
		std::string Answer;
		std::vector<std::string> Bodies;
		std::vector<std::string> Targets;
	};
}

TEST(NlsToken, ExchangesTheKeyPairInTheBodyAndReadsTokenAndExpiry)
{
	FExchange Exchange;
	Exchange.Answer = R"({"Token":{"Id":"tok123","ExpireTime":1900000000}})";
	AlibabaNlsCommon::NlsToken Token;
	Token.setAccessKeyId("AKID9");
	// Slash, plus and ampersand have a meaning in addresses and form bodies; they must come
	// through the JSON body unchanged.
	Token.setKeySecret("s3cr3t/+&");
	ASSERT_EQ(Token.applyNlsToken(), 0) << Token.getErrorMsg();
	EXPECT_STREQ(Token.getToken(), "tok123");
	EXPECT_EQ(Token.getExpireTime(), 1900000000u);
	// The exchange has answered by now, so its handler has finished adding to Bodies.
	ASSERT_EQ(Exchange.Bodies.size(), 1u);
	const nlohmann::json Body = nlohmann::json::parse(Exchange.Bodies[0]);
	EXPECT_EQ(Body["AccessKeyId"], "AKID9");
	EXPECT_EQ(Body["AccessKeySecret"], "s3cr3t/+&");
	// The target holds path and query, so equality with the bare path proves that no key was put
	// in the address.
	EXPECT_EQ(Exchange.Targets[0], "/token");
}

TEST(NlsToken, EveryFailureIsANegativeCodeAndKeepsNoToken)
{
	struct FCase
	{
		int Status;
		const char* Answer;
		int Expected;
	};
	// Besides refusal and broken JSON, the cases cover a missing expiry, a numeric Id and expiries
	// no unsigned int can take: -1, 4294967296 (one above the 32-bit maximum) and 1.9e9, which
	// JSON reads as a floating-point number, not an integer.
	const FCase Cases[] = {
		{403, R"({"Message":"denied"})", -2},
		{200, "not json", -3},
		{200, R"({"Token":{"Id":"x"}})", -3},
		{200, R"({"Token":{"Id":7,"ExpireTime":5}})", -3},
		{200, R"({"Token":{"Id":"x","ExpireTime":-1}})", -3},
		{200, R"({"Token":{"Id":"x","ExpireTime":4294967296}})", -3},
		{200, R"({"Token":{"Id":"x","ExpireTime":1.9e9}})", -3},
	};
	FExchange Exchange;
	for (const FCase& Case : Cases)
	{
		Exchange.Status = Case.Status;
		Exchange.Answer = Case.Answer;
		AlibabaNlsCommon::NlsToken Token;
		Token.setAccessKeyId("id");
		Token.setKeySecret("secret");
		EXPECT_EQ(Token.applyNlsToken(), Case.Expected) << Case.Answer;
		EXPECT_STREQ(Token.getToken(), "");
	}
}

TEST(NlsToken, NoExchangeListeningIsMinusOne)
{
	// A port that was free a moment ago and has no listener now.
	const int Fd = socket(AF_INET, SOCK_STREAM, 0);
	// Zero-initialised, so the port is 0 and bind lets the system choose one; getsockname then
	// reads which it was.
	sockaddr_in Address{};
	Address.sin_family = AF_INET;
	Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address));
	socklen_t Length = sizeof(Address);
	getsockname(Fd, reinterpret_cast<sockaddr*>(&Address), &Length);
	close(Fd);
	const int Port = ntohs(Address.sin_port);
	setenv("VESK_NLS_TOKEN_URL", ("http://127.0.0.1:" + std::to_string(Port) + "/token").c_str(), 1);
	AlibabaNlsCommon::NlsToken Token;
	EXPECT_EQ(Token.applyNlsToken(), -1);
	unsetenv("VESK_NLS_TOKEN_URL");
}

// A frame's numbers come from the gateway: one no field can hold gives the
// field's default, as a missing one does, and the rest is still read.
TEST(NlsEvent, NumbersAFieldCannotHoldReadAsTheDefault)
{
	struct FCase
	{
		const char* Number;
		int Expected;
	};
	// Fractions are cut toward zero, so -7.9 gives -7. The int limits themselves pass, while
	// 2147483648, one above the maximum, gives 0, as does 18446744073709551615, which fits only an
	// unsigned 64-bit number.
	const FCase Cases[] = {
		{"20000000", 20000000},
		{"-7.9", -7},
		{"2147483647", 2147483647},
		{"-2147483648", std::numeric_limits<int>::min()},
		{"2147483648", 0},
		{"1e300", 0},
		{"-1e300", 0},
		{"18446744073709551615", 0},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Number);
		std::string Frame = R"({"header":{"name":"SentenceEnd","status":)";
		Frame += Case.Number;
		Frame += R"(,"task_id":"t"},"payload":{"index":)";
		Frame += Case.Number;
		Frame += R"(,"confidence":0.5}})";
		// Starts false, so the assertion below proves that FromJson set it.
		bool bOk = false;
		const AlibabaNls::NlsEvent Event = AlibabaNls::NlsEvent::FromJson(Frame, bOk);
		ASSERT_TRUE(bOk);
		EXPECT_EQ(Event.getMsgType(), AlibabaNls::NlsEvent::SentenceEnd);
		EXPECT_EQ(Event.getStatusCode(), Case.Expected);
		EXPECT_EQ(Event.getSentenceIndex(), Case.Expected);
		EXPECT_EQ(Event.getSentenceConfidence(), 0.5);
		EXPECT_STREQ(Event.getTaskId(), "t");
	}
}

TEST(NlsClient, SecretsNeverReachTheLogFile)
{
	const std::filesystem::path Dir = std::filesystem::temp_directory_path() / ("nlslog" + std::to_string(::getpid()));
	std::filesystem::create_directories(Dir);
	AlibabaNls::NlsClient* Client = AlibabaNls::NlsClient::getInstance();
	// LogDebug is the most talkative level, so the search below covers lines of all levels.
	ASSERT_EQ(Client->setLogConfig((Dir.string() + "/").c_str(), AlibabaNls::LogDebug, 400, 50), 0);
	{
		FExchange Exchange;
		// One accepted and one refused exchange, as the two outcomes may log different lines.
		for (int Status : {200, 500})
		{
			Exchange.Status = Status;
			Exchange.Answer = R"({"Token":{"Id":"tokenvalue","ExpireTime":10}})";
			AlibabaNlsCommon::NlsToken Token;
			Token.setAccessKeyId("KEYIDVALUE");
			Token.setKeySecret("SECRETVALUE");
			Token.applyNlsToken();
		}
	}
	std::ifstream In(Client->getLogFile());
	std::stringstream Text;
	Text << In.rdbuf();
	// Proves that the log was written and read; on an empty file the three checks below would pass
	// without meaning.
	EXPECT_NE(Text.str().find("token obtained"), std::string::npos);
	EXPECT_EQ(Text.str().find("SECRETVALUE"), std::string::npos);
	EXPECT_EQ(Text.str().find("KEYIDVALUE"), std::string::npos);
	EXPECT_EQ(Text.str().find("tokenvalue"), std::string::npos);
	AlibabaNls::NlsClient::releaseInstance();
	std::filesystem::remove_all(Dir);
}

TEST(NlsClient, WorkThreadsRunPostedWorkUntilReleased)
{
	AlibabaNls::NlsClient* Client = AlibabaNls::NlsClient::getInstance();
	EXPECT_EQ(Client, AlibabaNls::NlsClient::getInstance());
	// Needs an instance whose work threads have not been started, so a test that uses the client
	// must release it at its end.
	EXPECT_FALSE(Client->postWork([] {}));
	Client->startWorkThread(2);
	// The second call changes nothing while threads run, so the count stays 2.
	Client->startWorkThread(5);
	EXPECT_EQ(Client->getWorkThreadCount(), 2);
	std::atomic<int> Ran{0};
	for (int i = 0; i < 50; ++i)
	{
		// The work holds a reference to the local Ran, which is valid because releaseInstance
		// joins the threads before the test returns.
		EXPECT_TRUE(Client->postWork([&Ran] { Ran.fetch_add(1); }));
	}
	Client->setDirectHost("127.0.0.1");
	Client->setUseSysGetAddrInfo(true);
	EXPECT_EQ(Client->getDirectHost(), "127.0.0.1");
	EXPECT_TRUE(Client->getUseSysGetAddrInfo());
	AlibabaNls::NlsClient::releaseInstance();
	// Release joins the threads after the queue ran dry.
	EXPECT_EQ(Ran.load(), 50);
}
