// The native client: one request at a time, the caller's verb, headers and
// body unchanged, the engine's events handed on, and its time-out.
#include "CoreGlobals.h"
#include "HAL/PlatformTime.h"
#include "HttpTestSupport.h"
#include "Misc/ConfigCacheIni.h"
#include "VeskHttpNativeClient.h"

using namespace VeskHttpTest;
using Json = nlohmann::json;

namespace
{
	// Keeps what the client reported last. The lambda captures this object's address, so it must
	// neither move nor be destroyed while a client can still report to it. OnComplete runs after
	// the fields are stored, so a callback already sees the completion it is called for.
	struct FClientEvents
	{
		int32 Completions = 0;
		bool bConnected = false;
		FHttpResponsePtr Response;
		FHttpRequestPtr Request;
		std::function<void()> OnComplete;

		FVeskHttpNativeClientDelegates Delegates()
		{
			FVeskHttpNativeClientDelegates Result;
			Result.RequestCompleteDelegate.BindLambda([this](FHttpRequestPtr InRequest, FHttpResponsePtr InResponse, bool bInConnected) {
				++Completions;
				Request = InRequest;
				Response = InResponse;
				bConnected = bInConnected;
				if (OnComplete)
				{
					OnComplete();
				}
			});
			return Result;
		}
	};

	// Drives the HTTP manager by hand. The 30-second limit is taken from the steady clock, not
	// FPlatformTime, so it still ends the loop while a test has put a fake clock in place. The
	// condition is asked once more at the end, so the result is its state on leaving.
	bool TickEngineUntil(const std::function<bool()>& Done)
	{
		const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
		while (!Done() && std::chrono::steady_clock::now() < Limit)
		{
			FHttpModule::Get().GetHttpManager().Tick(0.0f);
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return Done();
	}

	class VeskHttpNativeClientTest : public HttpLibraryTest
	{
	};
}

TEST_F(VeskHttpNativeClientTest, OneRequestAtATimeAndTheNextFromTheCompleteDelegate)
{
	FClientEvents Events;
	TSharedPtr<FVeskHttpNativeClient, ESPMode::ThreadSafe> Client = FVeskHttpNativeClient::Create(Events.Delegates());
	// Starts the second request from inside the first one's completion, which works only if the
	// client is already idle when it calls the delegate. The check for 1 keeps the second
	// completion from starting a third request.
	Events.OnComplete = [&] {
		if (Events.Completions == 1)
		{
			EXPECT_TRUE(Client->SendRequest(StorageUrl("/native/second"), TEXT("2"), {}, true, 1));
		}
	};
	ASSERT_TRUE(Client->SendRequest(StorageUrl("/native/first"), TEXT("1"), {}, true, 1));
	// No tick lies between this call and the one before, so the first request is still open and
	// this one must be turned away. The two records checked below show that it never reached the
	// server.
	EXPECT_FALSE(Client->SendRequest(StorageUrl("/native/refused"), TEXT("x"), {}, true, 1));
	ASSERT_TRUE(TickEngineUntil([&] { return Events.Completions == 2; }));
	const Json Records = StorageRecords();
	ASSERT_EQ(Records.size(), 2u);
	EXPECT_EQ(Records[0]["target"], "/native/first");
	EXPECT_EQ(Records[1]["target"], "/native/second");
	EXPECT_EQ(Events.Request->GetTimeout().GetValue(), FVeskHttpNativeClient::DefaultTimeoutSeconds);
}

TEST_F(VeskHttpNativeClientTest, VerbHeadersAndBodyAsTheCallerGaveThem)
{
	TMap<FString, FString> Typed;
	Typed.Add(TEXT("Content-Type"), TEXT("application/json"));
	// One row of the verb and body table: what is passed in, then what the server should have
	// recorded. The numbers 0, 4 and -1 are all expected to arrive as POST, 3 as DELETE and 2 as
	// GET.
	struct FCase
	{
		const char* What;
		FString Text;
		TArray<uint8> Data;
		TMap<FString, FString> Headers;
		int32 Verb;
		const char* Method;
		std::string ContentType;
		std::string Body;
	};
	// The first row passes both a text and bytes. Only the body's size is compared, so the two
	// differ in length: 1 for "t" against 5 for "bytes".
	const FCase Cases[] = {
		{"text wins over bytes", TEXT("t"), Bytes("bytes"), Typed, 0, "POST", "application/json", "t"},
		{"bytes when no text", FString(), Bytes("bytes"), {}, 4, "POST", "<absent>", "bytes"},
		{"no body at all", FString(), {}, {}, -1, "POST", "<absent>", ""},
		{"delete", FString(), {}, {}, 3, "DELETE", "<absent>", ""},
		{"get", FString(), {}, {}, 2, "GET", "<absent>", ""},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		// Each case expects exactly one record, so those of the case before have to go first.
		ASSERT_TRUE(Cloud().ClearRecords());
		FClientEvents Events;
		auto Client = FVeskHttpNativeClient::Create(Events.Delegates());
		// Synchronous: the request has ended when SendRequest returns.
		EXPECT_TRUE(Client->SendRequest(StorageUrl("/native/v"), Case.Text, Case.Data, Case.Headers, false, Case.Verb));
		EXPECT_EQ(Events.Completions, 1);
		const Json Records = StorageRecords();
		ASSERT_EQ(Records.size(), 1u);
		EXPECT_EQ(Records[0]["method"], Case.Method);
		EXPECT_EQ(RecordedHeader(Records[0], "Content-Type"), Case.ContentType);
		EXPECT_EQ(Records[0]["body_size"], Case.Body.size());
	}

	// The URL goes out as given: no encoding.
	FClientEvents Raw;
	auto Client = FVeskHttpNativeClient::Create(Raw.Delegates());
	ASSERT_TRUE(Client->SendRequest(StorageUrl("/native/a%2Fb"), FString(), {}, false, 2));
	// The last case's record is still there, so the newest one is read. A decoded path would show
	// a plain slash, and one encoded again would show %252F.
	EXPECT_EQ(StorageRecords().back()["target"], "/native/a%2Fb");
}

TEST_F(VeskHttpNativeClientTest, ARefusedStartHasReportedAndIdledBeforeItReturns)
{
	FClientEvents Events;
	auto Client = FVeskHttpNativeClient::Create(Events.Delegates());
	// The completion arrives during the call although the start fails: no connection and no
	// response. The request after it is accepted, which shows that the refusal did not leave the
	// client busy.
	EXPECT_FALSE(Client->SendRequest(TEXT("not a url"), TEXT("x"), {}, true, 0));
	EXPECT_EQ(Events.Completions, 1);
	EXPECT_FALSE(Events.bConnected);
	EXPECT_FALSE(Events.Response.IsValid());
	EXPECT_TRUE(Client->SendRequest(StorageUrl("/native/after"), FString(), {}, false, 2));
	EXPECT_EQ(Events.Completions, 2);
}

TEST_F(VeskHttpNativeClientTest, TimeOutComesFromTheConfigurationAndTheClock)
{
	ASSERT_TRUE(Cloud().SetScript(R"([{"service": "storage", "path": "/native/stall", "action": "stall"}])"));
	GConfig->SetString(TEXT("VeskHTTP"), TEXT("NativeClientTimeout"), TEXT("2.5"), GEngineIni);
	FVeskFakeClock Clock;
	FPlatformTime::SetClock(&Clock);
	FClientEvents Events;
	auto Client = FVeskHttpNativeClient::Create(Events.Delegates());
	const bool bStarted = Client->SendRequest(StorageUrl("/native/stall"), FString(), {}, true, 2);
	// Ticked once before the clock moves, so the step of 3.0 seconds, longer than the configured
	// 2.5, comes after the request has had a tick.
	FHttpModule::Get().GetHttpManager().Tick(0.0f);
	Clock.Advance(3.0);
	const bool bDone = TickEngineUntil([&] { return Events.Completions == 1; });
	// The clock and the setting are put back before the first ASSERT that follows, because a
	// failing ASSERT leaves the function at once. Later tests would then run with a pointer to a
	// destroyed clock and a 2.5-second time-out. That is why both results are held in variables
	// until here.
	FPlatformTime::SetClock(nullptr);
	GConfig->RemoveKey(TEXT("VeskHTTP"), TEXT("NativeClientTimeout"), GEngineIni);
	ASSERT_TRUE(bStarted);
	ASSERT_TRUE(bDone);
	EXPECT_FALSE(Events.bConnected);
	EXPECT_EQ(Events.Request->GetTimeout().GetValue(), 2.5f);
}

TEST_F(VeskHttpNativeClientTest, ADestroyedClientHearsNothingOfItsRequest)
{
	ASSERT_TRUE(Cloud().SetScript(R"([{"service": "storage", "path": "/native/slow", "action": "slow", "body": "abc", "seconds": 0.05}])"));
	auto Events = std::make_unique<FClientEvents>();
	auto Client = FVeskHttpNativeClient::Create(Events->Delegates());
	ASSERT_TRUE(Client->SendRequest(StorageUrl("/native/slow"), FString(), {}, true, 2));
	// Dropped before any tick, while the request is open. Events stays alive past the flush, so a
	// late report would be counted rather than write to freed memory.
	Client.Reset();
	FHttpModule::Get().GetHttpManager().Flush(EHttpFlushReason::Default);
	EXPECT_EQ(Events->Completions, 0);
}
