// The engine HTTP module against real HTTP servers on 127.0.0.1: a cpp-httplib
// server for answers, streams and stalls, and a raw socket server for exact
// request bytes and answers cpp-httplib cannot give (no length, cut short).
#include "HttpManager.h"
#include "HttpModule.h"

#include "Containers/StringConv.h"
#include "CoreGlobals.h"
#include "CurlHttp.h"
#include "HAL/PlatformTime.h"
#include "Logging/LogCapture.h"
#include "Misc/ConfigCacheIni.h"
#include "Serialization/MemoryReader.h"
#include "VeskFreePort.h"
#include "VeskRawHttpServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
	std::string ToUtf8(const TArray<uint8>& Bytes)
	{
		return std::string(reinterpret_cast<const char*>(Bytes.GetData()), static_cast<size_t>(Bytes.Num()));
	}

	TArray<uint8> ToBytes(const std::string& Text)
	{
		return TArray<uint8>(reinterpret_cast<const uint8*>(Text.data()), static_cast<int32>(Text.size()));
	}

	// A port on which nothing listens.
	int ClosedPort() { return VeskTest::FreeLoopbackPort(SOCK_STREAM); }

	// Everything a request reported, with the thread each event came on.
	struct FEvents
	{
		struct FHeader
		{
			FString Name;
			FString Value;
		};
		struct FProgress
		{
			int32 Sent;
			int32 Received;
			std::string ContentSoFar;
		};

		int32 Completions = 0;
		bool bConnected = false;
		FHttpResponsePtr Response;
		EHttpRequestStatus::Type StatusAtCompletion = EHttpRequestStatus::NotStarted;
		std::vector<FHeader> Headers;
		std::vector<FProgress> Progress;
		std::vector<std::thread::id> Threads;
		bool bHeadersBeforeCompletion = true;
		std::function<void()> OnComplete;
		std::vector<FHttpRequestRef> Bound;

		FEvents() = default;
		FEvents(const FEvents&) = delete;
		// A request may outlive its recorder (completed later by the fixture's clean-up).
		~FEvents()
		{
			for (const FHttpRequestRef& Request : Bound)
			{
				Request->OnProcessRequestComplete().Unbind();
				Request->OnRequestProgress().Unbind();
				Request->OnHeaderReceived().Unbind();
			}
		}

		void Bind(const FHttpRequestRef& Request)
		{
			Bound.push_back(Request);
			Request->OnProcessRequestComplete().BindLambda([this](FHttpRequestPtr InRequest, FHttpResponsePtr InResponse, bool bInConnected) {
				++Completions;
				bConnected = bInConnected;
				Response = InResponse;
				StatusAtCompletion = InRequest->GetStatus();
				Threads.push_back(std::this_thread::get_id());
				if (OnComplete)
				{
					OnComplete();
				}
			});
			Request->OnRequestProgress().BindLambda([this](FHttpRequestPtr InRequest, int32 Sent, int32 Received) {
				const FHttpResponsePtr SoFar = InRequest->GetResponse();
				Progress.push_back({Sent, Received, SoFar ? ToUtf8(SoFar->GetContent()) : std::string()});
				Threads.push_back(std::this_thread::get_id());
			});
			Request->OnHeaderReceived().BindLambda([this](FHttpRequestPtr, const FString& Name, const FString& Value) {
				bHeadersBeforeCompletion &= Completions == 0;
				Headers.push_back({Name, Value});
				Threads.push_back(std::this_thread::get_id());
			});
		}
	};

	// The cpp-httplib server of the tests. Streams and stalls wait on gates the
	// test opens, so nothing depends on how fast anything runs.
	class FTestServer
	{
	public:
		FTestServer()
		{
			Server.Get(R"(/status/(\d+))", [](const httplib::Request& Request, httplib::Response& Response) {
				Response.status = std::stoi(Request.matches[1]);
				if (Response.status != 204)
				{
					Response.set_content("status " + std::string(Request.matches[1]), "text/plain");
				}
			});
			Server.Get("/headers", [](const httplib::Request&, httplib::Response& Response) {
				Response.set_header("X-First", "one");
				Response.set_header("X-Second", "two words");
				Response.set_content("{}", "application/json; charset=utf-8");
			});
			auto EchoBody = [this](const httplib::Request& Request, httplib::Response& Response) {
				{
					std::lock_guard Lock(Mutex);
					Bodies.push_back(Request.body);
					Methods.push_back(Request.method);
					ContentTypes.push_back(Request.get_header_value("Content-Type"));
				}
				Response.set_content(Request.body, Request.has_header("Content-Type") ? Request.get_header_value("Content-Type").c_str() : "application/octet-stream");
			};
			Server.Post("/echo-body", EchoBody);
			Server.Put("/echo-body", EchoBody);
			Server.Get("/stream", [this](const httplib::Request&, httplib::Response& Response) {
				Response.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& Sink) {
					for (int Chunk = 0; Chunk < 3; ++Chunk)
					{
						std::unique_lock Lock(Mutex);
						Gate.wait(Lock, [&] { return ChunksReleased > Chunk || bStopping; });
						if (bStopping)
						{
							return false;
						}
						Lock.unlock();
						const std::string Text = "chunk-" + std::to_string(Chunk) + ";";
						Sink.write(Text.data(), Text.size());
					}
					Sink.done();
					return true;
				});
			});
			Server.Get("/stall", [this](const httplib::Request&, httplib::Response& Response) {
				std::unique_lock Lock(Mutex);
				++StallsArrived;
				Gate.notify_all();
				Gate.wait(Lock, [&] { return bStopping; });
				Response.status = 503;
			});
			// One request per connection: stopping never waits for an idle keep-alive.
			Server.set_keep_alive_max_count(1);
			Port = Server.bind_to_any_port("127.0.0.1");
			Thread = std::thread([this] { Server.listen_after_bind(); });
		}

		~FTestServer()
		{
			{
				std::lock_guard Lock(Mutex);
				bStopping = true;
			}
			Gate.notify_all();
			Server.stop();
			Thread.join();
		}

		FString Url(const char* Path) const
		{
			return FString::Printf(TEXT("http://127.0.0.1:%d%s"), Port, UTF8_TO_TCHAR(Path));
		}

		void ReleaseChunk()
		{
			{
				std::lock_guard Lock(Mutex);
				++ChunksReleased;
			}
			Gate.notify_all();
		}

		int StallCount()
		{
			std::lock_guard Lock(Mutex);
			return StallsArrived;
		}

		std::mutex Mutex;
		std::vector<std::string> Bodies;
		std::vector<std::string> Methods;
		std::vector<std::string> ContentTypes;

	private:
		httplib::Server Server;
		std::thread Thread;
		int Port = 0;
		std::condition_variable Gate;
		int ChunksReleased = 0;
		int StallsArrived = 0;
		bool bStopping = false;
	};

	// One connection on a raw loopback listener: the request as received
	// and Answer sent as given.
	class FRawServer : public VeskTest::FRawHttpServer
	{
	public:
		// bInHold: the answer waits for Release().
		explicit FRawServer(std::string InAnswer, bool bInHold = false)
			: VeskTest::FRawHttpServer(std::move(InAnswer), 1, bInHold)
		{
		}
		FString Url(const char* Path) const { return FString::Printf(TEXT("http://127.0.0.1:%d%s"), GetPort(), UTF8_TO_TCHAR(Path)); }
		// The request (head and body); complete once the request completed.
		std::string Received() const { return FirstRequest(); }
	};

	class HttpTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }

		void SetUp() override
		{
			SavedTimeout = Module().GetHttpTimeout();
			SavedSoft = Manager().GetFlushSoftTimeLimit(EHttpFlushReason::Default);
			SavedHard = Manager().GetFlushHardTimeLimit(EHttpFlushReason::Default);
		}

		void TearDown() override
		{
			// Nothing may stay behind for the next test.
			FPlatformTime::SetClock(nullptr);
			Server.reset();
			TickUntil([] { return FHttpModule::Get().GetHttpManager().GetNumOutstandingRequests() == 0; });
			Module().SetHttpTimeout(SavedTimeout);
			Manager().SetFlushTimeLimits(SavedSoft, SavedHard);
		}

		static FHttpModule& Module() { return FHttpModule::Get(); }
		static FHttpManager& Manager() { return FHttpModule::Get().GetHttpManager(); }

		// Ticks the manager until Done; the guard only stops a broken test from hanging.
		static bool TickUntil(const std::function<bool()>& Done)
		{
			const auto Guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
			while (!Done())
			{
				if (std::chrono::steady_clock::now() > Guard)
				{
					return false;
				}
				Manager().Tick(0.001f);
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			}
			return true;
		}

		FHttpRequestRef Get(const FString& URL, FEvents& Events)
		{
			FHttpRequestRef Request = Module().CreateRequest();
			Request->SetURL(URL);
			Events.Bind(Request);
			return Request;
		}

		FTestServer& TestServer()
		{
			if (!Server)
			{
				Server = std::make_unique<FTestServer>();
			}
			return *Server;
		}

		FVeskFakeClock& InstallFakeClock()
		{
			Clock = std::make_unique<FVeskFakeClock>();
			FPlatformTime::SetClock(Clock.get());
			return *Clock;
		}

		std::unique_ptr<FVeskFakeClock> Clock;
		std::unique_ptr<FTestServer> Server;
		float SavedTimeout = 0.0f;
		double SavedSoft = 0.0;
		double SavedHard = 0.0;
	};
}

TEST_F(HttpTest, StatusCodesArriveAsSuccessfulAnswers)
{
	struct FCase
	{
		int32 Code;
		const char* Body;
	};
	const FCase Cases[] = {{200, "status 200"}, {204, ""}, {404, "status 404"}, {500, "status 500"}};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Code);
		FEvents Events;
		const FString URL = TestServer().Url(("/status/" + std::to_string(Case.Code)).c_str());
		FHttpRequestRef Request = Get(URL, Events);
		EXPECT_EQ(Request->GetVerb(), TEXT("GET"));
		EXPECT_EQ(Request->GetStatus(), EHttpRequestStatus::NotStarted);
		ASSERT_TRUE(Request->ProcessRequest());
		EXPECT_EQ(Request->GetStatus(), EHttpRequestStatus::Processing);
		EXPECT_EQ(Events.Completions, 0) << "nothing is delivered before a tick";
		ASSERT_TRUE(TickUntil([&] { return Events.Completions > 0; }));

		EXPECT_TRUE(Events.bConnected);
		EXPECT_EQ(Events.StatusAtCompletion, EHttpRequestStatus::Succeeded);
		ASSERT_TRUE(Events.Response);
		EXPECT_EQ(Events.Response, Request->GetResponse());
		EXPECT_EQ(Events.Response->GetResponseCode(), Case.Code);
		EXPECT_EQ(ToUtf8(Events.Response->GetContent()), Case.Body);
		EXPECT_EQ(Events.Response->GetContentLength(), static_cast<int32>(strlen(Case.Body)));
		EXPECT_EQ(Events.Response->GetURL(), URL);
		Manager().Tick(0.0f);
		EXPECT_EQ(Events.Completions, 1);
	}
}

TEST_F(HttpTest, RequestHeadersGoOutInTheOrderSetAndReadBack)
{
	FRawServer Raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
	FEvents Events;
	FHttpRequestRef Request = Get(Raw.Url("/h"), Events);
	Request->SetVerb(TEXT("post"));
	Request->SetHeader(TEXT("Zeta"), TEXT("1"));
	Request->SetHeader(TEXT("Alpha"), TEXT("2"));
	Request->SetHeader(TEXT("Authorization"), TEXT("Bearer "));
	Request->SetHeader(TEXT("Mid"), TEXT("3"));
	Request->SetHeader(TEXT("zeta"), TEXT("replaced")); // same name in another case: replaced in place
	Request->AppendToHeader(TEXT("Alpha"), TEXT("more"));
	Request->AppendToHeader(TEXT("Fresh"), TEXT("first"));
	Request->SetContentAsString(TEXT("{}"));

	const TArray<FString> Expected = {TEXT("Zeta: replaced"), TEXT("Alpha: 2, more"), TEXT("Authorization: Bearer "), TEXT("Mid: 3"), TEXT("Fresh: first")};
	const TArray<FString> All = Request->GetAllHeaders();
	ASSERT_EQ(All.Num(), Expected.Num());
	for (int32 Index = 0; Index < Expected.Num(); ++Index)
	{
		EXPECT_TRUE(All[Index].Equals(Expected[Index], ESearchCase::CaseSensitive)) << VeskStringToUtf8(All[Index]);
	}
	EXPECT_TRUE(Request->GetHeader(TEXT("ALPHA")).Equals(TEXT("2, more"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Request->GetHeader(TEXT("Nope")).IsEmpty());
	EXPECT_EQ(Request->GetVerb(), TEXT("POST"));
	EXPECT_EQ(Request->GetContentLength(), 2);

	ASSERT_TRUE(Request->ProcessRequest());
	ASSERT_TRUE(TickUntil([&] { return Events.Completions > 0; }));
	ASSERT_TRUE(Events.bConnected);

	// On the wire: the request line, then our headers in our order; no form
	// type or 100-continue of libcurl's own.
	const std::string Wire = Raw.Received();
	EXPECT_EQ(Wire.rfind("POST /h HTTP/1.1\r\n", 0), 0u) << Wire;
	size_t Last = 0;
	for (const char* Line : {"Zeta: replaced\r\n", "Alpha: 2, more\r\n", "Authorization: Bearer \r\n", "Mid: 3\r\n", "Fresh: first\r\n"})
	{
		const size_t At = Wire.find(Line);
		ASSERT_NE(At, std::string::npos) << Line << " in " << Wire;
		EXPECT_GT(At, Last) << Line;
		Last = At;
	}
	EXPECT_EQ(Wire.find("Expect:"), std::string::npos) << Wire;
	EXPECT_EQ(Wire.find("Content-Type"), std::string::npos) << Wire;
	EXPECT_NE(Wire.find("Content-Length: 2\r\n"), std::string::npos) << Wire;
	EXPECT_EQ(Wire.substr(Wire.size() - 2), "{}");
}

TEST_F(HttpTest, ResponseHeadersArriveAsEventsBeforeCompletion)
{
	FEvents Events;
	FHttpRequestRef Request = Get(TestServer().Url("/headers"), Events);
	ASSERT_TRUE(Request->ProcessRequest());
	ASSERT_TRUE(TickUntil([&] { return Events.Completions > 0; }));

	EXPECT_TRUE(Events.bHeadersBeforeCompletion);
	auto Seen = [&](const TCHAR* Name, const TCHAR* Value) {
		for (const FEvents::FHeader& Header : Events.Headers)
		{
			if (Header.Name == Name && Header.Value.Equals(Value, ESearchCase::CaseSensitive))
			{
				return true;
			}
		}
		return false;
	};
	EXPECT_TRUE(Seen(TEXT("X-First"), TEXT("one")));
	EXPECT_TRUE(Seen(TEXT("X-Second"), TEXT("two words")));
	EXPECT_TRUE(Seen(TEXT("Content-Length"), TEXT("2")));

	ASSERT_TRUE(Events.Response);
	EXPECT_EQ(Events.Response->GetAllHeaders().Num(), static_cast<int32>(Events.Headers.size()));
	EXPECT_TRUE(Events.Response->GetHeader(TEXT("x-second")).Equals(TEXT("two words"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Events.Response->GetContentType().Equals(TEXT("application/json; charset=utf-8"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Events.Response->GetAllHeaders().Contains(FString(TEXT("X-First: one"))));
}

TEST_F(HttpTest, BodiesRoundTripAsBytesAndAsUtf8Text)
{
	std::string AllBytes;
	for (int Value = 0; Value < 256; ++Value)
	{
		AllBytes.push_back(static_cast<char>(Value));
	}
	const std::string Large(1 << 20, 'x');
	const FString Text = TEXT("h\u00e9llo \u2713 \U0001F600 \"quoted\"");
	const TArray<uint8> StreamBytes = ToBytes("skipped|streamed from where the archive stands");

	struct FCase
	{
		const char* What;
		const TCHAR* Verb;
		std::function<void(IHttpRequest&)> Fill;
		std::string ExpectedBytes;
	};
	const FCase Cases[] = {
		{"all byte values, copied", TEXT("POST"), [&](IHttpRequest& R) { const TArray<uint8> Bytes = ToBytes(AllBytes); R.SetContent(Bytes); }, AllBytes},
		{"a megabyte, moved in", TEXT("PUT"), [&](IHttpRequest& R) { R.SetContent(ToBytes(Large)); }, Large},
		{"text as UTF-8", TEXT("POST"), [&](IHttpRequest& R) { R.SetContentAsString(Text); }, VeskStringToUtf8(Text)},
		{"empty POST", TEXT("POST"), [&](IHttpRequest& R) { R.SetContentAsString(FString()); }, ""},
		{"streamed from an archive, from its position", TEXT("PUT"), [&](IHttpRequest& R) {
			 R.SetContent(ToBytes("replaced by the stream"));
			 TSharedRef<FArchive, ESPMode::ThreadSafe> Stream = MakeShared<FMemoryReader, ESPMode::ThreadSafe>(StreamBytes);
			 Stream->Seek(8);
			 EXPECT_TRUE(R.SetContentFromStream(Stream));
			 EXPECT_EQ(R.GetContent().Num(), 0);
		 },
		 "streamed from where the archive stands"},
	};
	int Index = 0;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		FEvents Events;
		FHttpRequestRef Request = Get(TestServer().Url("/echo-body"), Events);
		Request->SetVerb(Case.Verb);
		Request->SetHeader(TEXT("Content-Type"), TEXT("application/x-test"));
		Case.Fill(*Request);
		EXPECT_EQ(Request->GetContentLength(), static_cast<int32>(Case.ExpectedBytes.size()));
		ASSERT_TRUE(Request->ProcessRequest());
		ASSERT_TRUE(TickUntil([&] { return Events.Completions > 0; }));
		ASSERT_TRUE(Events.bConnected);
		{
			std::lock_guard Lock(TestServer().Mutex);
			ASSERT_EQ(TestServer().Bodies.size(), static_cast<size_t>(Index + 1));
			EXPECT_TRUE(TestServer().Bodies[Index] == Case.ExpectedBytes);
			EXPECT_EQ(TestServer().Methods[Index], VeskStringToUtf8(Case.Verb));
			EXPECT_EQ(TestServer().ContentTypes[Index], "application/x-test");
		}
		EXPECT_TRUE(ToUtf8(Events.Response->GetContent()) == Case.ExpectedBytes);
		// Progress reports every byte both ways (nothing to report for an empty body).
		ASSERT_EQ(Events.Progress.empty(), Case.ExpectedBytes.empty());
		if (!Case.ExpectedBytes.empty())
		{
			EXPECT_EQ(Events.Progress.back().Sent, static_cast<int32>(Case.ExpectedBytes.size()));
			EXPECT_EQ(Events.Progress.back().Received, static_cast<int32>(Case.ExpectedBytes.size()));
		}
		++Index;
	}

	FEvents TextEvents;
	FHttpRequestRef TextRequest = Get(TestServer().Url("/echo-body"), TextEvents);
	TextRequest->SetVerb(TEXT("POST"));
	TextRequest->SetContentAsString(Text);
	ASSERT_TRUE(TextRequest->ProcessRequest());
	ASSERT_TRUE(TickUntil([&] { return TextEvents.Completions > 0; }));
	EXPECT_TRUE(TextEvents.Response->GetContentAsString().Equals(Text, ESearchCase::CaseSensitive));
}

TEST_F(HttpTest, StreamedAnswerIsReadableThroughProgressWhileItArrives)
{
	FEvents Events;
	FHttpRequestRef Request = Get(TestServer().Url("/stream"), Events);
	ASSERT_TRUE(Request->ProcessRequest());

	std::string Expected;
	for (int Chunk = 0; Chunk < 3; ++Chunk)
	{
		SCOPED_TRACE(Chunk);
		TestServer().ReleaseChunk();
		Expected += "chunk-" + std::to_string(Chunk) + ";";
		ASSERT_TRUE(TickUntil([&] { return !Events.Progress.empty() && Events.Progress.back().ContentSoFar == Expected; }));
		EXPECT_EQ(Events.Progress.back().Received, static_cast<int32>(Expected.size()));
		if (Chunk < 2)
		{
			EXPECT_EQ(Events.Completions, 0);
			EXPECT_EQ(Request->GetStatus(), EHttpRequestStatus::Processing);
		}
	}
	ASSERT_TRUE(TickUntil([&] { return Events.Completions > 0; }));
	EXPECT_TRUE(Events.bConnected);
	EXPECT_EQ(ToUtf8(Events.Response->GetContent()), Expected);
	// Chunked: no length announced, the length is what arrived.
	EXPECT_TRUE(Events.Response->GetHeader(TEXT("Content-Length")).IsEmpty());
	EXPECT_EQ(Events.Response->GetContentLength(), static_cast<int32>(Expected.size()));
	for (size_t Index = 1; Index < Events.Progress.size(); ++Index)
	{
		EXPECT_GE(Events.Progress[Index].Received, Events.Progress[Index - 1].Received);
	}
}

TEST_F(HttpTest, WaitingOnTransfersEndsWhenASocketHasDataOrARequestIsHandedOver)
{
	// Each wait below may take 20 s; one that ends early ends for a reason.
	auto Waits = [] {
		const auto Begin = std::chrono::steady_clock::now();
		const bool bOpen = Manager().WaitForTransfers(20.0);
		EXPECT_LT(std::chrono::steady_clock::now() - Begin, std::chrono::seconds(10));
		return bOpen;
	};
	EXPECT_FALSE(Waits()) << "nothing outstanding";

	FEvents Streamed;
	FHttpRequestRef Stream = Get(TestServer().Url("/stream"), Streamed);
	ASSERT_TRUE(Stream->ProcessRequest());
	EXPECT_TRUE(Waits()) << "a request not started yet is work for the next tick";
	ASSERT_TRUE(TickUntil([&] { return !Streamed.Headers.empty(); }));

	// Data on the socket ends the wait; the tick after it reads the data.
	TestServer().ReleaseChunk();
	while (Streamed.Progress.empty() || Streamed.Progress.back().ContentSoFar != "chunk-0;")
	{
		ASSERT_TRUE(Waits());
		Manager().Tick(0.0f);
	}

	// A request handed over by another thread while the stream is held ends the wait.
	FEvents Plain;
	FHttpRequestRef Other = Get(TestServer().Url("/status/200"), Plain);
	std::thread Handing([&] { EXPECT_TRUE(Other->ProcessRequest()); });
	while (Manager().GetNumOutstandingRequests() < 2)
	{
		std::this_thread::yield();
	}
	EXPECT_TRUE(Waits());
	Handing.join();
	while (Plain.Completions == 0)
	{
		Manager().Tick(0.0f);
		ASSERT_TRUE(Waits());
	}
	EXPECT_EQ(Streamed.Completions, 0);

	// With nothing arriving, the wait ends when its time is up.
	EXPECT_TRUE(Manager().WaitForTransfers(0.01));
	TestServer().ReleaseChunk();
	TestServer().ReleaseChunk();
	ASSERT_TRUE(TickUntil([&] { return Streamed.Completions == 1; }));
	EXPECT_EQ(ToUtf8(Streamed.Response->GetContent()), "chunk-0;chunk-1;chunk-2;");
}

TEST_F(HttpTest, AnswersWithoutLengthOrCutShort)
{
	struct FCase
	{
		const char* What;
		std::string Answer;
		bool bConnected;
		EHttpRequestStatus::Type Status;
		std::string Content;
	};
	const FCase Cases[] = {
		{"ended by closing", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nbody without a length", true, EHttpRequestStatus::Succeeded, "body without a length"},
		{"shorter than announced", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", false, EHttpRequestStatus::Failed, "short"},
		{"closed without a byte", "", false, EHttpRequestStatus::Failed_ConnectionError, ""},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		FRawServer Raw(Case.Answer);
		FEvents Events;
		FHttpRequestRef Request = Get(Raw.Url("/x"), Events);
		ASSERT_TRUE(Request->ProcessRequest());
		ASSERT_TRUE(TickUntil([&] { return Events.Completions > 0; }));
		EXPECT_EQ(Events.bConnected, Case.bConnected);
		EXPECT_EQ(Request->GetStatus(), Case.Status);
		if (Case.Answer.empty())
		{
			EXPECT_FALSE(Events.Response);
			continue;
		}
		ASSERT_TRUE(Events.Response);
		EXPECT_EQ(Events.Response->GetResponseCode(), 200);
		EXPECT_EQ(ToUtf8(Events.Response->GetContent()), Case.Content);
	}
}

TEST_F(HttpTest, RefusedConnectionFailsWithConnectionError)
{
	for (const char* Scheme : {"http", "https"})
	{
		SCOPED_TRACE(Scheme);
		FEvents Events;
		FHttpRequestRef Request = Get(FString::Printf(TEXT("%s://127.0.0.1:%d/nothing"), UTF8_TO_TCHAR(Scheme), ClosedPort()), Events);
		ASSERT_TRUE(Request->ProcessRequest()) << "both schemes are accepted";
		ASSERT_TRUE(TickUntil([&] { return Events.Completions > 0; }));
		EXPECT_FALSE(Events.bConnected);
		EXPECT_FALSE(Events.Response);
		EXPECT_EQ(Request->GetStatus(), EHttpRequestStatus::Failed_ConnectionError);
		EXPECT_EQ(Events.StatusAtCompletion, EHttpRequestStatus::Failed_ConnectionError);
	}
}

TEST_F(HttpTest, UrlThatIsNotHttpIsRefusedYetStillCompletes)
{
	const TCHAR* Urls[] = {TEXT(""), TEXT("ftp://127.0.0.1/file"), TEXT("file:///etc/hosts"), TEXT("127.0.0.1:80/x"), TEXT("httpx://127.0.0.1/")};
	for (const TCHAR* URL : Urls)
	{
		SCOPED_TRACE(VeskStringToUtf8(URL));
		// On the game thread the completion comes from inside ProcessRequest.
		FEvents Events;
		FHttpRequestRef Request = Get(URL, Events);
		EXPECT_FALSE(Request->ProcessRequest());
		EXPECT_EQ(Events.Completions, 1);
		EXPECT_FALSE(Events.bConnected);
		EXPECT_FALSE(Events.Response);
		EXPECT_EQ(Events.StatusAtCompletion, EHttpRequestStatus::Failed);
		Manager().Tick(0.0f);
		EXPECT_EQ(Events.Completions, 1);

		// From another thread it comes with the next tick, on the ticking thread.
		FEvents OtherEvents;
		FHttpRequestRef Other = Get(URL, OtherEvents);
		bool bStarted = true;
		std::thread([&] { bStarted = Other->ProcessRequest(); }).join();
		EXPECT_FALSE(bStarted);
		EXPECT_EQ(OtherEvents.Completions, 0);
		Manager().Tick(0.0f);
		EXPECT_EQ(OtherEvents.Completions, 1);
		EXPECT_FALSE(OtherEvents.bConnected);
		ASSERT_EQ(OtherEvents.Threads.size(), 1u);
		EXPECT_EQ(OtherEvents.Threads[0], std::this_thread::get_id());
	}
}

TEST_F(HttpTest, CancelCompletesOnceWithFailureOnTheNextTick)
{
	struct FCase
	{
		const char* What;
		bool bWaitUntilRunning;
	};
	for (const FCase& Case : {FCase{"before the first tick", false}, FCase{"while the server stalls", true}})
	{
		SCOPED_TRACE(Case.What);
		FEvents Events;
		const int StallsBefore = TestServer().StallCount();
		FHttpRequestRef Request = Get(TestServer().Url("/stall"), Events);
		ASSERT_TRUE(Request->ProcessRequest());
		if (Case.bWaitUntilRunning)
		{
			ASSERT_TRUE(TickUntil([&] { return TestServer().StallCount() > StallsBefore; }));
		}
		Request->CancelRequest();
		Request->CancelRequest();
		EXPECT_EQ(Events.Completions, 0) << "not from inside CancelRequest";
		Manager().Tick(0.0f);
		EXPECT_EQ(Events.Completions, 1);
		EXPECT_FALSE(Events.bConnected);
		EXPECT_EQ(Request->GetStatus(), EHttpRequestStatus::Failed);
		Request->CancelRequest();
		Manager().Tick(0.0f);
		Manager().Tick(0.0f);
		EXPECT_EQ(Events.Completions, 1);
	}

	// Cancelling a finished request changes nothing.
	FEvents Done;
	FHttpRequestRef Finished = Get(TestServer().Url("/status/200"), Done);
	ASSERT_TRUE(Finished->ProcessRequest());
	ASSERT_TRUE(TickUntil([&] { return Done.Completions > 0; }));
	Finished->CancelRequest();
	Manager().Tick(0.0f);
	EXPECT_EQ(Done.Completions, 1);
	EXPECT_EQ(Finished->GetStatus(), EHttpRequestStatus::Succeeded);
}

TEST_F(HttpTest, TimeOutsOwnOrModuleWideEndStalledRequests)
{
	FVeskFakeClock& Clock = InstallFakeClock();
	Module().SetHttpTimeout(2.0f);

	struct FCase
	{
		const char* What;
		std::function<void(IHttpRequest&)> Configure;
		double FailsAfter; // 0: never
	};
	const FCase Cases[] = {
		{"own 0.5 s", [](IHttpRequest& R) { R.SetTimeout(0.5f); }, 0.5},
		{"module-wide 2 s", [](IHttpRequest&) {}, 2.0},
		{"own cleared, module-wide", [](IHttpRequest& R) { R.SetTimeout(9.0f); R.ClearTimeout(); }, 2.0},
		{"own 3 s beats the module's 2 s", [](IHttpRequest& R) { R.SetTimeout(3.0f); }, 3.0},
		{"own 0: no limit", [](IHttpRequest& R) { R.SetTimeout(0.0f); }, 0.0},
	};
	std::vector<std::unique_ptr<FEvents>> EventsOwner;
	for (size_t Index = 0; Index < std::size(Cases); ++Index)
	{
		EventsOwner.push_back(std::make_unique<FEvents>());
	}
	auto Events = [&](size_t Index) -> FEvents& { return *EventsOwner[Index]; };
	std::vector<FHttpRequestRef> Requests;
	const int StallsBefore = TestServer().StallCount();
	for (size_t Index = 0; Index < std::size(Cases); ++Index)
	{
		Requests.push_back(Get(TestServer().Url("/stall"), Events(Index)));
		Cases[Index].Configure(*Requests.back());
		ASSERT_TRUE(Requests.back()->ProcessRequest());
	}
	ASSERT_TRUE(TickUntil([&] { return TestServer().StallCount() == StallsBefore + static_cast<int>(std::size(Cases)); }));

	for (const double Step : {0.4, 0.2, 1.3, 0.2, 1.0, 100.0})
	{
		Clock.Advance(Step);
		Manager().Tick(static_cast<float>(Step));
		const double Elapsed = Clock.Seconds() - 1000.0;
		for (size_t Index = 0; Index < std::size(Cases); ++Index)
		{
			SCOPED_TRACE(std::string(Cases[Index].What) + " at " + std::to_string(Elapsed));
			const bool bShouldHaveFailed = Cases[Index].FailsAfter > 0.0 && Elapsed >= Cases[Index].FailsAfter;
			EXPECT_EQ(Events(Index).Completions, bShouldHaveFailed ? 1 : 0);
			if (bShouldHaveFailed)
			{
				EXPECT_FALSE(Events(Index).bConnected);
				EXPECT_FALSE(Events(Index).Response);
				EXPECT_EQ(Requests[Index]->GetStatus(), EHttpRequestStatus::Failed);
				EXPECT_LT(Requests[Index]->GetElapsedTime(), Cases[Index].FailsAfter + 1.0);
				EXPECT_GE(Requests[Index]->GetElapsedTime(), Cases[Index].FailsAfter);
			}
		}
	}
	EXPECT_EQ(Requests.back()->GetStatus(), EHttpRequestStatus::Processing);
	EXPECT_GT(Requests.back()->GetElapsedTime(), 100.0f);
	Requests.back()->CancelRequest();
}

TEST_F(HttpTest, EveryEventComesOnTheTickingThread)
{
	FEvents Streamed;
	FEvents Plain;
	FEvents Posted;
	std::thread([&] {
		FHttpRequestRef A = Get(TestServer().Url("/stream"), Streamed);
		FHttpRequestRef B = Get(TestServer().Url("/headers"), Plain);
		FHttpRequestRef C = Get(TestServer().Url("/echo-body"), Posted);
		C->SetVerb(TEXT("PUT"));
		C->SetContentAsString(TEXT("payload"));
		EXPECT_TRUE(A->ProcessRequest());
		EXPECT_TRUE(B->ProcessRequest());
		EXPECT_TRUE(C->ProcessRequest());
	}).join();
	for (int Chunk = 0; Chunk < 3; ++Chunk)
	{
		TestServer().ReleaseChunk();
	}
	ASSERT_TRUE(TickUntil([&] { return Streamed.Completions + Plain.Completions + Posted.Completions == 3; }));
	for (const FEvents* Events : {&Streamed, &Plain, &Posted})
	{
		EXPECT_TRUE(Events->bConnected);
		EXPECT_GT(Events->Threads.size(), 2u);
		for (const std::thread::id& Id : Events->Threads)
		{
			EXPECT_EQ(Id, std::this_thread::get_id());
		}
	}

	// A thread that is not the game thread may tick too; then it gets the events.
	FEvents Elsewhere;
	FHttpRequestRef Request = Get(TestServer().Url("/status/200"), Elsewhere);
	ASSERT_TRUE(Request->ProcessRequest());
	std::thread::id Ticker;
	std::thread([&] {
		Ticker = std::this_thread::get_id();
		EXPECT_FALSE(IsInGameThread());
		TickUntil([&] { return Elsewhere.Completions > 0; });
	}).join();
	ASSERT_EQ(Elsewhere.Completions, 1);
	for (const std::thread::id& Id : Elsewhere.Threads)
	{
		EXPECT_EQ(Id, Ticker);
	}
}

TEST_F(HttpTest, FlushRunsRequestsToTheirEndWithinItsLimits)
{
	// Nothing outstanding: returns at once.
	Manager().Flush(EHttpFlushReason::Default);

	// Answers that come: their completions run inside Flush.
	Manager().SetFlushTimeLimits(120.0, 240.0);
	FEvents First;
	FEvents Second;
	FHttpRequestRef A = Get(TestServer().Url("/status/200"), First);
	FHttpRequestRef B = Get(TestServer().Url("/headers"), Second);
	ASSERT_TRUE(A->ProcessRequest());
	ASSERT_TRUE(B->ProcessRequest());
	Manager().Flush(EHttpFlushReason::Default);
	EXPECT_EQ(First.Completions, 1);
	EXPECT_EQ(Second.Completions, 1);
	EXPECT_EQ(Manager().GetNumOutstandingRequests(), 0);

	// A stall: warned about at the soft limit, cancelled at the hard limit.
	Manager().SetFlushTimeLimits(0.01, 0.03);
	FVeskLogCapture Log;
	FEvents Stalled;
	FHttpRequestRef C = Get(TestServer().Url("/stall"), Stalled);
	C->SetTimeout(0.0f);
	ASSERT_TRUE(C->ProcessRequest());
	Manager().Flush(EHttpFlushReason::Default);
	EXPECT_EQ(Stalled.Completions, 1);
	EXPECT_FALSE(Stalled.bConnected);
	EXPECT_EQ(C->GetStatus(), EHttpRequestStatus::Failed);
	EXPECT_TRUE(Log.Contains(TEXT("soft limit")));
	EXPECT_TRUE(Log.Contains(TEXT("hard limit")));
	EXPECT_EQ(Manager().GetNumOutstandingRequests(), 0);
}

TEST_F(HttpTest, FlushLimitsComeFromTheEngineConfiguration)
{
	struct FCase
	{
		const TCHAR* Soft; // nullptr: key absent
		const TCHAR* Hard;
		double ExpectedSoft;
		double ExpectedHard;
	};
	const FCase Cases[] = {
		{nullptr, nullptr, 2.0, 4.0},
		{TEXT("120.0"), TEXT("240.0"), 120.0, 240.0},
		{TEXT("0"), nullptr, 0.0, 4.0},
		{nullptr, TEXT("500"), 2.0, 500.0},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(VeskStringToUtf8(FString(Case.Soft ? Case.Soft : TEXT("-")) + TEXT(" / ") + (Case.Hard ? Case.Hard : TEXT("-"))));
		for (const auto& [Key, Value] : {std::pair{TEXT("FlushSoftTimeLimitDefault"), Case.Soft}, std::pair{TEXT("FlushHardTimeLimitDefault"), Case.Hard}})
		{
			if (Value)
			{
				GConfig->SetString(TEXT("HTTP"), Key, Value, GEngineIni);
			}
			else
			{
				GConfig->RemoveKey(TEXT("HTTP"), Key, GEngineIni);
			}
		}
		Manager().SetFlushTimeLimits(-1.0, -1.0);
		Manager().UpdateConfigs();
		EXPECT_DOUBLE_EQ(Manager().GetFlushSoftTimeLimit(EHttpFlushReason::Default), Case.ExpectedSoft);
		EXPECT_DOUBLE_EQ(Manager().GetFlushHardTimeLimit(EHttpFlushReason::Default), Case.ExpectedHard);
	}
	GConfig->RemoveKey(TEXT("HTTP"), TEXT("FlushSoftTimeLimitDefault"), GEngineIni);
	GConfig->RemoveKey(TEXT("HTTP"), TEXT("FlushHardTimeLimitDefault"), GEngineIni);
}

TEST_F(HttpTest, ACompletionThatFlushesStillLetsTheOthersComplete)
{
	// Two answers taken from the sockets in the same tick; the first handler
	// flushes, as a blocking token fetch does. The second completion must be
	// delivered inside that flush, once, and not hang it.
	FRawServer RawA("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\na", true);
	FRawServer RawB("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nb", true);
	FEvents First;
	FEvents Second;
	FHttpRequestRef A = Get(RawA.Url("/a"), First);
	FHttpRequestRef B = Get(RawB.Url("/b"), Second);
	First.OnComplete = [&] {
		FHttpModule::Get().GetHttpManager().Flush(EHttpFlushReason::Default);
		EXPECT_EQ(Second.Completions, 1);
	};
	Second.OnComplete = [&] {
		if (First.Completions == 0)
		{
			FHttpModule::Get().GetHttpManager().Flush(EHttpFlushReason::Default);
			EXPECT_EQ(First.Completions, 1);
		}
	};
	Manager().SetFlushTimeLimits(60.0, 60.0);
	ASSERT_TRUE(A->ProcessRequest());
	ASSERT_TRUE(B->ProcessRequest());
	// Both requests sent, then both answers in the sockets before the tick that reads them.
	ASSERT_TRUE(TickUntil([&] { return !RawA.Received().empty() && !RawB.Received().empty(); }));
	RawA.Release();
	RawB.Release();
	while (!RawA.Answered() || !RawB.Answered())
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	Manager().Tick(0.0f);
	EXPECT_EQ(First.Completions + Second.Completions, 2) << "both completions from one tick";
	ASSERT_TRUE(TickUntil([&] { return First.Completions + Second.Completions == 2; }));
	Manager().Tick(0.0f);
	EXPECT_EQ(First.Completions, 1);
	EXPECT_EQ(Second.Completions, 1);
}

TEST_F(HttpTest, SecretsInHeadersAndUrlsNeverReachTheLog)
{
	LogHttp.SetVerbosity(ELogVerbosity::VeryVerbose);
	FVeskLogCapture Log;
	const int Port = ClosedPort();
	const FString Urls[] = {
		FString::Printf(TEXT("http://user:SECRET-PASSWORD@127.0.0.1:%d/path?key=SECRET-KEY#SECRET-FRAGMENT"), Port),
		FString(TEXT("ftp://user:SECRET-PASSWORD@127.0.0.1/path?key=SECRET-KEY")),
	};
	for (const FString& URL : Urls)
	{
		FEvents Events;
		FHttpRequestRef Request = Get(URL, Events);
		Request->SetHeader(TEXT("Authorization"), TEXT("Bearer SECRET-TOKEN"));
		Request->SetContentAsString(TEXT("{\"key\": \"SECRET-BODY\"}"));
		Request->ProcessRequest();
		ASSERT_TRUE(TickUntil([&] { return Events.Completions > 0; }));
	}
	LogHttp.SetVerbosity(ELogVerbosity::Log);
	EXPECT_GT(Log.Num(), 0);
	EXPECT_TRUE(Log.Contains(TEXT("/path")));
	EXPECT_FALSE(Log.Contains(TEXT("SECRET")));
}
