// The SDK flows against the local cloud's websocket gateway on loopback: the
// callback state machine under scripted replies in every order, the started
// and closed waits under a short configured bound, the real recogniser and
// synthesizer behind the gateway, and the handle table.
#include "VoiceTestSupport.h"

#include "LocalCloudProcess.h"
#include "Logging/LogCapture.h"
#include "VeskNlsSdkCallbacks.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

using namespace VoiceTest;

namespace
{
	struct FCollected
	{
		std::mutex Mutex;
		std::vector<FNlsEvent> Events;

		FNlsNativeCallbackDelegate Delegate()
		{
			return FNlsNativeCallbackDelegate::CreateLambda([this](const FNlsEvent& Event) {
				// Delivered on the game thread, which the test pumps.
				EXPECT_TRUE(IsInGameThread());
				std::lock_guard<std::mutex> Lock(Mutex);
				Events.push_back(Event);
			});
		}
		std::vector<int32> Types()
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			std::vector<int32> Out;
			for (const FNlsEvent& Event : Events)
			{
				Out.push_back((int32)Event.MsgType);
			}
			return Out;
		}
		// After a time-out the body cancels: the close of the cancel may still come
		// in before the request is released, or not.
		std::vector<int32> TypesBeforeCancel(bool bCancelled)
		{
			std::vector<int32> Out = Types();
			if (bCancelled && !Out.empty() && Out.back() == (int32)ENlsEventType::Close)
			{
				Out.pop_back();
			}
			return Out;
		}
		bool Has(ENlsEventType Type)
		{
			for (int32 T : Types())
			{
				if (T == (int32)Type)
				{
					return true;
				}
			}
			return false;
		}
	};

	// Pumps the game thread until every SDK body has ended.
	void PumpUntilBodiesEnd()
	{
		std::atomic<bool> bDone{false};
		std::thread Waiter([&bDone] {
			FVeskAlibabaCloudVoiceManage::WaitForSpeechBodies();
			bDone = true;
		});
		EXPECT_TRUE(PumpUntil([&bDone] { return bDone.load(); }));
		Waiter.join();
		FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
	}

	const int32 Started = (int32)ENlsEventType::TranscriptionStarted;
	const int32 Begin = (int32)ENlsEventType::SentenceBegin;
	const int32 Changed = (int32)ENlsEventType::TranscriptionResultChanged;
	const int32 End = (int32)ENlsEventType::SentenceEnd;
	const int32 Completed = (int32)ENlsEventType::TranscriptionCompleted;
	const int32 Failed = (int32)ENlsEventType::TaskFailed;
	const int32 Closed = (int32)ENlsEventType::Close;
}

class SpeechSdk : public FVoiceTest
{
protected:
	void SetUp() override
	{
		FVoiceTest::SetUp();
		setenv("VESK_AUDIO_DEVICE", "null", 1);
		unsetenv("VESK_MIC_FILE");
		FVeskAlibabaCloudVoiceManage::SetNowForTesting([] { return (int64)1700000000; });
		FVeskAlibabaCloudVoiceManage::Get()->StartWorkThread(2);
		FNlsUserInfo& User = FVeskNlsGlobalConfig::Get().UserInfo;
		User.Token = TEXT("SDKTOKEN42");
		User.AppKey = TEXT("APPKEY42");
		User.ExpireTime = 2000000000;
		// The 10 s waits, shortened so the cases that wait one out stay quick,
		// yet long enough that a loaded machine's slow start is no time-out.
		FVeskAlibabaCloudVoiceManage::SetSdkWaitMilliseconds(1500);
	}
	void TearDown() override
	{
		PumpUntilBodiesEnd();
		FVeskAlibabaCloudVoiceManage::SetAfterStopHookForTesting(nullptr);
		FVeskAlibabaCloudVoiceManage::SetSdkWaitMilliseconds(10000);
		unsetenv("VESK_NLS_GATEWAY_URL");
		unsetenv("VESK_MIC_FILE");
		FVoiceTest::TearDown();
	}
	// A gateway whose tasks of Kind answer only by Steps (a JSON array).
	void StartGateway(const std::string& Kind, const std::string& Steps)
	{
		const std::string Replies = Steps.empty() ? std::string() : ", \"replies\": {\"" + Kind + "\": " + Steps + "}";
		ASSERT_TRUE(Cloud.Start("{\"services\": {\"gateway\": {\"kind\": \"nls_gateway\"" + Replies + "}, \"speech\": {}}}")) << Cloud.Error();
		const std::string Url = "ws://127.0.0.1:" + std::to_string(Cloud.Port("gateway")) + "/ws/v1";
		setenv("VESK_NLS_GATEWAY_URL", Url.c_str(), 1);
	}
	void ExpectNoSecretInLog(const FVeskLogCapture& Log, const TArray<FString>& Secrets)
	{
		for (const FVeskLogLine& Line : Log.Lines())
		{
			for (const FString& Secret : Secrets)
			{
				EXPECT_FALSE(Line.Message.Contains(Secret)) << Utf8(Line.Message);
			}
		}
	}
	LocalCloud::FLocalCloudProcess Cloud;
};

struct FTranscriberCase
{
	const char* Name;
	const char* Steps;
	// The client stops the handle once TranscriptionStarted has arrived.
	bool bStopOnStarted;
	std::vector<int32> Expected;
	bool bStartTimeout;
	bool bStopTimeout;
};

TEST_F(SpeechSdk, TranscriberStateMachineUnderEveryOrderOfEvents)
{
	const FTranscriberCase Cases[] = {
		{"whole task", R"([{"send":"TranscriptionStarted"},{"send":"SentenceBegin","payload":{"index":1}},{"send":"TranscriptionResultChanged","payload":{"result":"hello wor"}},{"send":"SentenceEnd","payload":{"result":"hello world of speech","index":1,"begin_time":40,"confidence":0.5}},{"await":"stop"},{"send":"TranscriptionCompleted"},{"close":true}])",
			true, {Started, Begin, Changed, End, Completed, Closed}, false, false},
		{"sentence after stop", R"([{"send":"TranscriptionStarted"},{"await":"stop"},{"send":"SentenceBegin"},{"send":"SentenceEnd","payload":{"result":"late words here"}},{"send":"TranscriptionCompleted"},{"close":true}])",
			true, {Started, Begin, End, Completed, Closed}, false, false},
		{"closed without completion", R"([{"send":"TranscriptionStarted"},{"await":"stop"},{"close":true}])", true, {Started, Closed}, false, false},
		{"failed before start, then closed", R"([{"send":"TaskFailed","status":40000000,"status_text":"refused task"},{"close":true}])", false, {Failed, Closed}, false, false},
		{"failed before start, never closed", R"([{"send":"TaskFailed","status":40000000,"status_text":"refused task"}])", false, {Failed}, true, false},
		{"failed after start", R"([{"send":"TranscriptionStarted"},{"await":"audio"},{"send":"TaskFailed","status":41010120,"status_text":"too much silence"},{"close":true}])",
			false, {Started, Failed, Closed}, false, false},
		{"silent gateway", R"([{"await":"stop"}])", false, {}, true, false},
		{"no close after stop", R"([{"send":"TranscriptionStarted"},{"await":"stop"}])", true, {Started}, false, true},
		{"closed before the stop", R"([{"send":"TranscriptionStarted"},{"send":"TranscriptionCompleted"},{"close":true}])", true, {Started, Completed, Closed}, false, false},
	};
	for (const FTranscriberCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Cloud.Stop();
		StartGateway("transcriber", Case.Steps);
		FVeskLogCapture Log;
		FCollected Events;
		FVeskAlibabaCloudVoiceManage* Manage = FVeskAlibabaCloudVoiceManage::Get();
		int32 Handle = -1;
		Manage->StartSpeechTranscriber(Handle, FNlsInfo(), Events.Delegate());
		ASSERT_NE(Handle, -1);
		if (Case.bStopOnStarted)
		{
			ASSERT_TRUE(PumpUntil([&Events] { return Events.Has(ENlsEventType::TranscriptionStarted); }));
			// A gateway that does not wait for the stop may have closed the
			// task already, and then there is no handle left to stop.
			const bool bGatewayAwaitsStop = std::string(Case.Steps).find(R"("await":"stop")") != std::string::npos;
			const bool bStopped = Manage->StopSpeechTranscriber(Handle);
			if (bGatewayAwaitsStop)
			{
				EXPECT_TRUE(bStopped);
			}
		}
		else if (!Case.bStartTimeout && Case.Expected.size() > 1 && Case.Expected[0] == Started)
		{
			// Stopped by the failure callback itself, never by the test.
		}
		PumpUntilBodiesEnd();
		EXPECT_EQ(Events.TypesBeforeCancel(Case.bStartTimeout || Case.bStopTimeout), Case.Expected);
		EXPECT_EQ(Log.Contains(TEXT("start timeout.")), Case.bStartTimeout);
		EXPECT_EQ(Log.Contains(TEXT("Stop timeout.")), Case.bStopTimeout);
		// The task is over: its handle is gone from the table.
		EXPECT_FALSE(Manage->HasHandle(Handle));
		for (const FNlsEvent& Event : Events.Events)
		{
			EXPECT_EQ(Event.Index, -1);
			EXPECT_EQ(Event.SentenceTime, -1);
			if (Event.MsgType == ENlsEventType::TaskFailed)
			{
				EXPECT_GE(Event.StatusCode, 40000000);
				EXPECT_TRUE(Log.Contains(TEXT("Code = ")));
			}
		}
		ExpectNoSecretInLog(Log, {TEXT("hello world of speech"), TEXT("late words here"), TEXT("SDKTOKEN42"), TEXT("APPKEY42")});
	}
	// The gateway got the credentials in the Start payload and recorded neither.
	const std::string Records = Cloud.Records("gateway").dump();
	EXPECT_EQ(Records.find("SDKTOKEN42"), std::string::npos);
}

// Mended: the close that follows a stop at once was overwritten into a time-out.
TEST_F(SpeechSdk, AFastCloseAfterStopIsNoStopTimeout)
{
	StartGateway("transcriber", R"([{"send":"TranscriptionStarted"},{"await":"stop"},{"close":true}])");
	// The close has been handled before the body looks at its state.
	FVeskAlibabaCloudVoiceManage::SetAfterStopHookForTesting([](FNlsParamCallBack* Context) {
		const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (Context->Type != ENlsParamCallBackType::CALLBACK_CHANNEL_CLOSED_SUCCESS && std::chrono::steady_clock::now() < Limit)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	});
	FVeskAlibabaCloudVoiceManage::SetSdkWaitMilliseconds(5000);
	FVeskLogCapture Log;
	FCollected Events;
	int32 Handle = -1;
	FVeskAlibabaCloudVoiceManage::Get()->StartSpeechTranscriber(Handle, FNlsInfo(), Events.Delegate());
	ASSERT_TRUE(PumpUntil([&Events] { return Events.Has(ENlsEventType::TranscriptionStarted); }));
	FVeskAlibabaCloudVoiceManage::Get()->StopSpeechTranscriber(Handle);
	PumpUntilBodiesEnd();
	EXPECT_EQ(Events.Types(), (std::vector<int32>{Started, Closed}));
	EXPECT_FALSE(Log.Contains(TEXT("Stop timeout.")));
	EXPECT_TRUE(Log.Contains(TEXT("wait closed callback.")));
}

TEST_F(SpeechSdk, AGatewayThatCannotBeReachedFailsTheStartAtOnce)
{
	// A port nobody listens on: bound once, then closed.
	int Port = 0;
	{
		const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in Address{};
		Address.sin_family = AF_INET;
		Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t Length = sizeof(Address);
		ASSERT_EQ(::bind(Socket, (sockaddr*)&Address, sizeof(Address)), 0);
		ASSERT_EQ(::getsockname(Socket, (sockaddr*)&Address, &Length), 0);
		Port = ntohs(Address.sin_port);
		::close(Socket);
	}
	const std::string Url = "ws://127.0.0.1:" + std::to_string(Port) + "/ws/v1";
	setenv("VESK_NLS_GATEWAY_URL", Url.c_str(), 1);
	FVeskAlibabaCloudVoiceManage::SetSdkWaitMilliseconds(60000);
	FVeskLogCapture Log;
	FCollected Events;
	int32 Handle = -1;
	FVeskAlibabaCloudVoiceManage::Get()->StartSpeechTranscriber(Handle, FNlsInfo(), Events.Delegate());
	const auto Begun = std::chrono::steady_clock::now();
	PumpUntilBodiesEnd();
	// Refused at once, not after the connect time-out.
	EXPECT_LT(std::chrono::steady_clock::now() - Begun, std::chrono::seconds(4));
	EXPECT_TRUE(Log.Contains(TEXT("start() failed. may be can not connect server. please check network or firewalld")));
	EXPECT_TRUE(Events.Types().empty());
	EXPECT_FALSE(FVeskAlibabaCloudVoiceManage::Get()->HasHandle(Handle));
}

TEST_F(SpeechSdk, ARefusedHandshakeFailsTheStart)
{
	StartGateway("transcriber", "");
	ASSERT_TRUE(Cloud.SetScript(R"([{"service": "gateway", "path": "/ws/v1", "action": "refuse"}])"));
	FVeskLogCapture Log;
	FCollected Events;
	const std::string File = (Dir / "utterance.pcm").string();
	{
		std::ofstream Out(File, std::ios::binary);
		Out << std::string(6400, '\0');
	}
	FVeskAlibabaCloudVoiceManage::Get()->SpeechRecognizer(Wide(File), FNlsInfo(), Events.Delegate());
	// A path that names no file: one error line, no request.
	FVeskAlibabaCloudVoiceManage::Get()->SpeechRecognizer(Wide(File + ".missing"), FNlsInfo(), Events.Delegate());
	PumpUntilBodiesEnd();
	EXPECT_TRUE(Log.Contains(TEXT("start() failed. may be can not connect server. please check network or firewalld")));
	EXPECT_TRUE(Log.Contains(Wide("[" + File + ".missing] isn't exist..")));
	EXPECT_TRUE(Events.Types().empty());
}

TEST_F(SpeechSdk, SynthesisCollectsEveryPieceIntoTheFileBeforeTheCompletion)
{
	StartGateway("synthesizer", R"([{"binary":100},{"binary":200},{"binary":50},{"send":"SynthesisCompleted"},{"close":true}])");
	FCollected Events;
	const std::string File = (Dir / "out.pcm").string();
	std::atomic<int64> SizeAtCompletion{-1};
	FNlsNativeCallbackDelegate Delegate = FNlsNativeCallbackDelegate::CreateLambda([&](const FNlsEvent& Event) {
		if (Event.MsgType == ENlsEventType::SynthesisCompleted)
		{
			SizeAtCompletion = (int64)ReadFile(File).size();
			EXPECT_EQ(Event.Data.Num(), 0);
			EXPECT_TRUE(Event.Audio.IsEmpty());
		}
		Events.Delegate().ExecuteIfBound(Event);
	});
	FVeskLogCapture Log;
	FVeskAlibabaCloudVoiceManage::Get()->SpeechSynthesizerRealTime(FNlsInfo(), Delegate, TEXT("three pieces"), Wide(File));
	PumpUntilBodiesEnd();
	EXPECT_EQ(SizeAtCompletion.load(), 350);
	EXPECT_EQ(Events.Types(), (std::vector<int32>{(int32)ENlsEventType::SynthesisCompleted, Closed}));
	EXPECT_FALSE(Log.Contains(TEXT("Stop timeout.")));
	// The subtitle switch is on whatever the caller asked, and the text travelled in the payload.
	const nlohmann::json Records = Cloud.Records("gateway");
	bool bSawStart = false;
	for (const nlohmann::json& Record : Records)
	{
		if (Record.value("path", std::string()) == "/ws/v1/start")
		{
			bSawStart = true;
			EXPECT_EQ(Record["params"]["enable_subtitle"], true);
			EXPECT_EQ(Record["params"]["text"], "three pieces");
			EXPECT_EQ(Record["params"]["version"], 0);
			EXPECT_FALSE(Record["params"].contains("payload_param"));
		}
	}
	EXPECT_TRUE(bSawStart);
}

// After a request is released its callbacks are gone: a flood of pieces still
// on its way when the body frees the context touches nothing (ASan watches).
TEST_F(SpeechSdk, NoCallbackRunsAfterTheRequestIsReleased)
{
	std::string Steps = "[";
	for (int i = 0; i < 400; ++i)
	{
		Steps += "{\"binary\":3200},";
	}
	Steps += "{\"send\":\"SynthesisCompleted\"},{\"close\":true}]";
	StartGateway("synthesizer", Steps);
	FVeskAlibabaCloudVoiceManage::SetSdkWaitMilliseconds(1);
	for (int i = 0; i < 5; ++i)
	{
		FCollected Events;
		FVeskAlibabaCloudVoiceManage::Get()->SpeechSynthesizerRealTime(FNlsInfo(), Events.Delegate(), TEXT("flood"), FString());
		PumpUntilBodiesEnd();
	}
}

TEST_F(SpeechSdk, TheRealRecogniserHearsSpokenEnglishFromTheMicrophoneAndFromAFile)
{
	// The real recogniser decodes the rest of the audio when it is stopped,
	// which takes longer than the fixture's short waits on a busy machine.
	FVeskAlibabaCloudVoiceManage::SetSdkWaitMilliseconds(60000);
	StartGateway("transcriber", "");
	// A sentence spoken by espeak-ng through the local cloud's speech service.
	httplib::Client Speech("127.0.0.1", Cloud.Port("speech"));
	const httplib::Result Spoken = Speech.Post("/stream/v1/tts", httplib::Headers{{"X-NLS-Token", "t"}}, R"({"appkey":"a","text":"hello world, this is a test of speech recognition","voice":"en","sample_rate":16000,"format":"wav"})",
		"application/json");
	ASSERT_TRUE(Spoken);
	ASSERT_EQ(Spoken->status, 200);
	const std::string Wav = (Dir / "spoken.wav").string();
	{
		std::ofstream Out(Wav, std::ios::binary);
		Out << Spoken->body;
	}
	setenv("VESK_MIC_FILE", Wav.c_str(), 1);
	FVeskLogCapture Log;
	FCollected Events;
	int32 Handle = -1;
	FNlsInfo Info;
	Info.MaxSentenceSilence = 400;
	FVeskAlibabaCloudVoiceManage::Get()->StartSpeechTranscriber(Handle, Info, Events.Delegate());
	FString Heard;
	ASSERT_TRUE(PumpUntil([&] {
		std::lock_guard<std::mutex> Lock(Events.Mutex);
		for (const FNlsEvent& Event : Events.Events)
		{
			if (Event.MsgType == ENlsEventType::SentenceEnd && !Event.Result.IsEmpty())
			{
				Heard = Event.Result;
				return true;
			}
		}
		return false;
	}));
	FVeskAlibabaCloudVoiceManage::Get()->StopSpeechTranscriber(Handle);
	PumpUntilBodiesEnd();
	// A synthetic voice is heard roughly: some English words, not silence.
	EXPECT_FALSE(Heard.IsEmpty());
	const std::vector<int32> Types = Events.Types();
	ASSERT_GE(Types.size(), 4u);
	EXPECT_EQ(Types.front(), Started);
	EXPECT_EQ(Types[1], Begin);
	EXPECT_EQ(Types.back(), Closed);
	EXPECT_EQ(Types[Types.size() - 2], Completed);
	ExpectNoSecretInLog(Log, {Heard});

	// The same file recognised in one shot.
	FCollected Once;
	FVeskAlibabaCloudVoiceManage::Get()->SpeechRecognizer(Wide(Wav), FNlsInfo(), Once.Delegate());
	PumpUntilBodiesEnd();
	FString Result;
	for (const FNlsEvent& Event : Once.Events)
	{
		// The whole text at completion, or what the intermediate results heard.
		if ((Event.MsgType == ENlsEventType::RecognitionCompleted || Event.MsgType == ENlsEventType::RecognitionResultChanged) && !Event.Result.IsEmpty())
		{
			Result = Event.Result;
		}
	}
	EXPECT_FALSE(Result.IsEmpty()) << ::testing::PrintToString(Once.Types());
	EXPECT_EQ(Once.Types().front(), (int32)ENlsEventType::RecognitionStarted);
	// Every byte of the file reached the gateway, header included.
	bool bAllSent = false;
	for (const nlohmann::json& Record : Cloud.Records("gateway"))
	{
		if (Record.value("method", std::string()) == "RECOGNIZER" && Record.value("path", std::string()) == "/ws/v1/stop")
		{
			bAllSent = Record["audio_bytes"].get<size_t>() == Spoken->body.size();
		}
	}
	EXPECT_TRUE(bAllSent);
}

TEST_F(SpeechSdk, RealTimeSynthesisWritesTheSpokenAudio)
{
	StartGateway("synthesizer", "");
	FCollected Events;
	const std::string File = (Dir / "spoken.pcm").string();
	FNlsInfo Info;
	Info.Teller = TEXT("en");
	FVeskAlibabaCloudVoiceManage::Get()->SpeechSynthesizerRealTime(Info, Events.Delegate(), TEXT("good morning"), Wide(File));
	PumpUntilBodiesEnd();
	// About a second of 16-bit mono at 16000 Hz, not silence.
	const std::string Audio = ReadFile(File);
	EXPECT_GT(Audio.size(), 16000u);
	EXPECT_NE(Audio.find_first_not_of('\0'), std::string::npos);
	EXPECT_TRUE(Events.Has(ENlsEventType::SynthesisCompleted));
}

// Mended: handles came from a 15-bit rand (32768 values): the table looped for
// ever once they were in use. Now drawn evenly over 0..999999999.
TEST_F(SpeechSdk, HandlesAreDrawnOverTheWholeRange)
{
	FVeskAlibabaCloudVoiceManage* Manage = FVeskAlibabaCloudVoiceManage::Get();
	TSet<int32> Seen;
	int32 OffGrid = 0;
	int32 Low = 999999999;
	int32 High = 0;
	for (int32 i = 0; i < 40000; ++i)
	{
		const int32 Handle = Manage->AllocateHandle();
		ASSERT_GE(Handle, 0);
		ASSERT_LE(Handle, 999999999);
		ASSERT_FALSE(Seen.Contains(Handle));
		Seen.Add(Handle);
		Low = FMath::Min(Low, Handle);
		High = FMath::Max(High, Handle);
		const double Step = 1000000000.0 / 32767.0;
		if (std::fabs(std::round(Handle / Step) * Step - Handle) > 2.0)
		{
			++OffGrid;
		}
	}
	EXPECT_LT(Low, 1000000);
	EXPECT_GT(High, 999000000);
	EXPECT_GT(OffGrid, 39000);
	for (int32 Handle : Seen)
	{
		Manage->RemoveHandle(Handle);
	}
}

TEST(SpeechSdkText, RecognisedTextIsSummarisedForTheLog)
{
	EXPECT_EQ(SummarizeSpeechText(TEXT("")), TEXT(""));
	EXPECT_EQ(SummarizeSpeechText(TEXT("a")), TEXT("<1 characters: \"...\">"));
	EXPECT_EQ(SummarizeSpeechText(TEXT("well")), TEXT("<4 characters: \"we...\">"));
	EXPECT_EQ(SummarizeSpeechText(TEXT("hello world")), TEXT("<11 characters: \"hel...\">"));
}

// The logged reply never shows a recognised text, whatever escapes the
// gateway wrote it with.
TEST(SpeechSdkText, TheLoggedReplyHidesTheRecognisedTextInAnyJsonSpelling)
{
	struct FCase
	{
		const char* Name;
		const char* Written;
		const char* Heard;
	};
	const FCase Cases[] = {
		{"plain", "hello world of speech", "hello world of speech"},
		{"quotes", R"(she said \"hello there\")", "she said \"hello there\""},
		{"backslash and line break", R"(a\\b then\nnext line)", "a\\b then\nnext line"},
		{"letters as escapes", R"(caf\u00e9 cr\u00e8me br\u00fbl\u00e9e)", "caf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e"},
		{"a surrogate pair", R"(smile \ud83d\ude00 please)", "smile \xf0\x9f\x98\x80 please"},
		{"a slash written escaped", R"(either\/or answer)", "either/or answer"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const std::string Reply = std::string(R"({"header":{"name":"SentenceEnd","status":20000000,"task_id":"ab12"},"payload":{"index":1,"result":")") + Case.Written +
			R"(","words":[{"text":")" + Case.Written + R"("}]}})";
		bool bOk = false;
		const AlibabaNls::NlsEvent Event = AlibabaNls::NlsEvent::FromJson(Reply, bOk);
		ASSERT_TRUE(bOk);
		ASSERT_STREQ(Event.getResult(), Case.Heard);
		const std::string Logged = TCHAR_TO_UTF8(*RedactedAllResponse(Event));
		EXPECT_EQ(Logged.find(Case.Heard), std::string::npos) << Logged;
		EXPECT_EQ(Logged.find(Case.Written), std::string::npos) << Logged;
		EXPECT_NE(Logged.find("characters: "), std::string::npos) << Logged;
		// The rest of the reply is still there, and still JSON.
		EXPECT_NE(Logged.find(R"("task_id":"ab12")"), std::string::npos) << Logged;
		EXPECT_FALSE(nlohmann::json::parse(Logged, nullptr, false).is_discarded()) << Logged;
	}
}

struct FFailureCase
{
	const char* Name;
	const char* Script;
	std::vector<int32> Expected;
	bool bStartTimeout;
	bool bStopTimeout;
};

// The gateway's own failure script over the real recogniser: silent, task
// failed before or after the start, no close after the stop.
TEST_F(SpeechSdk, ScriptedGatewayFailures)
{
	const FFailureCase Cases[] = {
		{"silent after the handshake", R"([{"service":"gateway","path":"/ws/v1","action":"stall"}])", {}, true, false},
		{"task failed before start", R"([{"service":"gateway","method":"TRANSCRIBER","path":"/ws/v1/start","action":"status","status":403,"body":"bad appkey"}])",
			{Failed, Closed}, false, false},
		{"task failed after start", R"([{"service":"gateway","method":"TRANSCRIBER","path":"/ws/v1/audio","action":"status","status":408,"body":"idle"}])",
			{Started, Failed, Closed}, false, false},
		{"no close after stop", R"([{"service":"gateway","method":"TRANSCRIBER","path":"/ws/v1/stop","action":"stall"}])", {Started}, false, true},
	};
	StartGateway("transcriber", "");
	for (const FFailureCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		ASSERT_TRUE(Cloud.SetScript(Case.Script));
		FVeskLogCapture Log;
		FCollected Events;
		int32 Handle = -1;
		FVeskAlibabaCloudVoiceManage::Get()->StartSpeechTranscriber(Handle, FNlsInfo(), Events.Delegate());
		if (!Case.bStartTimeout && Case.Expected.front() == Started && !Case.bStopTimeout)
		{
			// The failure callback stops the handle by itself.
		}
		else if (Case.bStopTimeout)
		{
			ASSERT_TRUE(PumpUntil([&Events] { return Events.Has(ENlsEventType::TranscriptionStarted); }));
			FVeskAlibabaCloudVoiceManage::Get()->StopSpeechTranscriber(Handle);
		}
		PumpUntilBodiesEnd();
		EXPECT_EQ(Events.TypesBeforeCancel(Case.bStartTimeout || Case.bStopTimeout), Case.Expected);
		EXPECT_EQ(Log.Contains(TEXT("start timeout.")), Case.bStartTimeout);
		EXPECT_EQ(Log.Contains(TEXT("Stop timeout.")), Case.bStopTimeout);
		EXPECT_FALSE(FVeskAlibabaCloudVoiceManage::Get()->HasHandle(Handle));
		for (const FNlsEvent& Event : Events.Events)
		{
			if (Event.MsgType == ENlsEventType::TaskFailed)
			{
				EXPECT_TRUE(Event.StatusCode == 40300000 || Event.StatusCode == 40800000) << Event.StatusCode;
			}
		}
	}
}

TEST_F(SpeechSdk, ARecordingWritesTheMicrophoneToAWaveFile)
{
	std::vector<int16> Tone(8000);
	for (size_t i = 0; i < Tone.size(); ++i)
	{
		Tone[i] = (int16)((i % 40) * 500 - 10000);
	}
	std::string Wav = "RIFF";
	auto Put = [&Wav](uint32 Value, int Size) {
		for (int i = 0; i < Size; ++i)
		{
			Wav.push_back(char((Value >> (8 * i)) & 0xff));
		}
	};
	Put(36 + 16000, 4);
	Wav += "WAVEfmt ";
	Put(16, 4);
	Put(1, 2);
	Put(1, 2);
	Put(16000, 4);
	Put(32000, 4);
	Put(2, 2);
	Put(16, 2);
	Wav += "data";
	Put(16000, 4);
	Wav.append((const char*)Tone.data(), 16000);
	const std::string Mic = (Dir / "mic.wav").string();
	std::ofstream(Mic, std::ios::binary) << Wav;
	setenv("VESK_MIC_FILE", Mic.c_str(), 1);
	// At most 0 s: one pass of 200 ms (elapsed 0 is not past 0).
	const std::string Out = (Dir / "recorded.wav").string();
	int32 Handle = -1;
	FVeskAlibabaCloudVoiceManage::Get()->StartRecording(Handle, Wide(Out), 0.0);
	EXPECT_NE(Handle, -1);
	PumpUntilBodiesEnd();
	const std::string Recorded = ReadFile(Out);
	ASSERT_GT(Recorded.size(), 44u);
	EXPECT_EQ(Recorded.compare(0, 4, "RIFF"), 0);
	// 200 ms of 16 kHz mono, and the few milliseconds the calls around the capture take.
	EXPECT_LE(Recorded.size() - 44, 6400u + 640u);
	EXPECT_GE(Recorded.size() - 44, 3000u);
	// The samples are the microphone's, from its first one on.
	EXPECT_EQ(Recorded.compare(44, 64, std::string((const char*)Tone.data(), 64)), 0);
	// The recording is over: its handle is free again.
	EXPECT_FALSE(FVeskAlibabaCloudVoiceManage::Get()->HasHandle(Handle));
	EXPECT_FALSE(FVeskAlibabaCloudVoiceManage::Get()->StopRecording(Handle));
}

TEST_F(SpeechSdk, TextsOverThreeHundredCharactersUseTheLongTextVersion)
{
	StartGateway("synthesizer", R"([{"send":"SynthesisCompleted"},{"close":true}])");
	// 300 characters of two bytes each in UTF-8 still count as 300.
	FString Exactly;
	for (int32 i = 0; i < 300; ++i)
	{
		Exactly.AppendChar(TEXT('\u00e9'));
	}
	FVeskAlibabaCloudVoiceManage::Get()->SpeechSynthesizerRealTime(FNlsInfo(), FNlsNativeCallbackDelegate(), Exactly, FString());
	PumpUntilBodiesEnd();
	FVeskAlibabaCloudVoiceManage::Get()->SpeechSynthesizerRealTime(FNlsInfo(), FNlsNativeCallbackDelegate(), Exactly + TEXT("x"), FString());
	PumpUntilBodiesEnd();
	// An empty text does nothing at all.
	FVeskAlibabaCloudVoiceManage::Get()->SpeechSynthesizerRealTime(FNlsInfo(), FNlsNativeCallbackDelegate(), FString(), FString());
	PumpUntilBodiesEnd();
	std::vector<int> Versions;
	for (const nlohmann::json& Record : Cloud.Records("gateway"))
	{
		if (Record.value("path", std::string()) == "/ws/v1/start")
		{
			Versions.push_back(Record["params"]["version"].get<int>());
		}
	}
	EXPECT_EQ(Versions, (std::vector<int>{0, 1}));
}
