// REST synthesis against the local cloud's speech service on loopback: exact
// requests, the event handed back, long-text polling and every failure path;
// the local sound files and the Base64 form of their paths.
#include "VoiceTestSupport.h"

#include "Sound/VeskSoundHandle.h"
#include "Windows/VeskAudioDevice.h"

#include "LocalCloudProcess.h"
#include "Logging/LogCapture.h"
#include "Misc/Base64.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"

#include <cstdlib>

using namespace VoiceTest;

namespace
{
	// Returns the first header with exactly this name. The marker tells a header that was not sent
	// from one sent empty, which the long-text test relies on.
	std::string Header(const nlohmann::json& Record, const std::string& Name)
	{
		// The recorder keeps headers as an array of name and value pairs, not as an object.
		for (const nlohmann::json& Pair : Record["headers"])
		{
			if (Pair[0].get<std::string>() == Name)
			{
				return Pair[1].get<std::string>();
			}
		}
		return "<absent>";
	}

	uint32 SampleRateOf(const TArray<uint8>& Wav)
	{
		// Reads the little-endian rate at offset 24 of a plain WAV header: 40 1F 00 00 gives
		// 0x1F40, or 8000. Fewer than 28 bytes give 0, which no test takes for a rate. The casts
		// keep the shift by 24 unsigned.
		return Wav.Num() < 28 ? 0 : (uint32)Wav[24] | ((uint32)Wav[25] << 8) | ((uint32)Wav[26] << 16) | ((uint32)Wav[27] << 24);
	}
}

// Each test gets its own local cloud, so request counts start at zero. A failed start in SetUp is
// fatal and keeps the test body from running.
class SpeechRest : public FVoiceTest
{
protected:
	void SetUp() override
	{
		FVoiceTest::SetUp();
		// The token listed here has to match User.Token below. With polls at 3 the long-text test
		// sees four GETs.
		ASSERT_TRUE(Cloud.Start(R"({"services": {"speech": {"polls": 3, "tokens": ["TOKEN42"]}}})")) << Cloud.Error();
		// The environment outlives the fixture, so TearDown removes this again.
		setenv("VESK_NLS_REST_URL", Cloud.Url("speech", "").c_str(), 1);
		setenv("VESK_AUDIO_DEVICE", "null", 1);
		Manage = FVeskAlibabaCloudVoiceManage::Get();
		FNlsUserInfo& User = FVeskNlsGlobalConfig::Get().UserInfo;
		User.Token = TEXT("TOKEN42");
		User.AppKey = TEXT("APPKEY7");
		User.ExpireTime = -1;
		User.URL = Wide(Cloud.Url("speech", "/rest/v1/tts/async"));
		Info.Teller = TEXT("en");
		Info.SampleRate = 8000;
		// Playback is off so that most tests look only at the event; the queue test turns it on.
		Info.bAutomaticallyPlaySound = false;
		// Differs from an event's default of -1, so finding 5 in an event proves it was carried
		// over from the request.
		Info.Index = 5;
	}
	void TearDown() override
	{
		unsetenv("VESK_NLS_REST_URL");
		FVoiceTest::TearDown();
	}
	FNlsNativeCallbackDelegate Collector()
	{
		// The lambda holds a bare pointer to the fixture, so each test has to pump until its
		// request is over.
		return FNlsNativeCallbackDelegate::CreateLambda([this](const FNlsEvent& Event) { Events.Add(Event); });
	}

	LocalCloud::FLocalCloudProcess Cloud;
	FVeskAlibabaCloudVoiceManage* Manage = nullptr;
	FNlsInfo Info;
	TArray<FNlsEvent> Events;
};

TEST_F(SpeechRest, OneSentenceSendsTheExactRequestAndHandsBackTheAudio)
{
	const std::string AudioFile = (Dir / "copy.wav").string();
	Manage->VeskSpeechSynthesizer(Info, Collector(), TEXT("Hello there."), Wide(AudioFile));
	ASSERT_TRUE(PumpUntil([this] { return Events.Num() == 1; }));
	const FNlsEvent& Event = Events[0];
	EXPECT_EQ(Event.StatusCode, 200);
	EXPECT_EQ(Event.MsgType, ENlsEventType::SynthesisCompleted);
	EXPECT_EQ(Event.Index, 5);
	// The audio travels as bytes in Data; the text fields stay empty.
	EXPECT_TRUE(Event.Audio.IsEmpty());
	EXPECT_TRUE(Event.Result.IsEmpty());
	// 44 bytes is a bare WAV header, so more than that means there are samples.
	ASSERT_GT(Event.Data.Num(), 44);
	EXPECT_EQ(std::string((const char*)Event.Data.GetData(), 4), "RIFF");
	EXPECT_EQ(SampleRateOf(Event.Data), 8000u);
	EXPECT_EQ(ReadFile(AudioFile), std::string((const char*)Event.Data.GetData(), (size_t)Event.Data.Num()));

	const nlohmann::json Records = Cloud.Records("speech");
	// One request in all: no retry and no separate download.
	ASSERT_EQ(Records.size(), 1u);
	EXPECT_EQ(Records[0]["method"], "POST");
	EXPECT_EQ(Records[0]["path"], "/stream/v1/tts");
	EXPECT_EQ(Records[0]["query"], "");
	// Teller becomes "voice" and the caller's text becomes "text". The token is not in the body;
	// it goes in the header checked below.
	EXPECT_EQ(Records[0]["body"], R"({"appkey":"APPKEY7","voice":"en","sample_rate":8000,"format":"wav","text":"Hello there.","volume":50,"speech_rate":0,"pitch_rate":0})");
	EXPECT_EQ(Header(Records[0], "SpeechSynthesizerRequestStage"), "OneSentenceSpeechSynthesis");
	EXPECT_EQ(Header(Records[0], "X-NLS-Token"), "TOKEN42");
	EXPECT_EQ(Header(Records[0], "Content-Type"), "application/json");
}

TEST_F(SpeechRest, FailedAnswersEndSilentlyAndAnErrorBodyWith200IsHandedOn)
{
	struct FCase
	{
		const char* Script;
		// How many events the caller should get. Zero means it is not told of the failure at all.
		int32 Events;
	};
	const FCase Cases[] = {
		{R"([{"path": "/stream/v1/tts", "action": "status", "status": 403, "body": "{\"error\":1}"}])", 0},
		{R"([{"path": "/stream/v1/tts", "action": "refuse"}])", 0},
		{R"([{"path": "/stream/v1/tts", "action": "status", "status": 200, "body": ""}])", 0},
		{R"([{"path": "/stream/v1/tts", "action": "malformed"}])", 1},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Script);
		ASSERT_TRUE(Cloud.SetScript(Case.Script));
		// Events belongs to the fixture, so without this a case would also count the events of the
		// one before.
		Events.Empty();
		FVeskLogCapture Log;
		Manage->VeskSpeechSynthesizer(Info, Collector(), TEXT("x"), FString());
		// Where no event is expected there is no condition to wait for, so the work is run to its
		// end instead.
		Drain();
		EXPECT_EQ(Events.Num(), Case.Events);
		EXPECT_EQ(Log.Count(ELogVerbosity::Error), 0);
	}
}

// The service reads the poll's key and token from the query; no log line shows them.
TEST_F(SpeechRest, LongTextPollsUntilSuccessWithTheKeyAndTokenInTheQueryButNotInTheLog)
{
	// Opened before the request so that the lines of the whole exchange are searched.
	FVeskLogCapture Log;
	Manage->SpeechSynthesizer(Info, Collector(), TEXT("A longer text."), FString());
	ASSERT_TRUE(PumpUntil([this] { return Events.Num() == 1; }));
	EXPECT_EQ(Events[0].Index, 5);
	EXPECT_EQ(SampleRateOf(Events[0].Data), 8000u);
	const nlohmann::json Records = Cloud.Records("speech");
	// One POST that submits the text, four GETs that poll, one download.
	ASSERT_EQ(Records.size(), 6u);
	EXPECT_EQ(Header(Records[0], "SpeechSynthesizerRequestStage"), "RequestMergeStage");
	const nlohmann::json Body = nlohmann::json::parse(Records[0]["body"].get<std::string>());
	EXPECT_EQ(Body["payload"]["tts_request"]["text"], "A longer text.");
	EXPECT_EQ(Body["payload"]["tts_request"]["enable_subtitle"], true);
	EXPECT_EQ(Body["header"]["token"], "TOKEN42");
	for (size_t i = 1; i <= 4; ++i)
	{
		EXPECT_EQ(Records[i]["method"], "GET");
		EXPECT_EQ(Header(Records[i], "SpeechSynthesizerRequestStage"), "RequestAudioAddress");
		const std::string Query = Records[i]["query"].get<std::string>();
		// The service makes up the task ID, so it is cut out of the query. In
		// "appkey=APPKEY7&task_id=ab&token=TOKEN42" the key starts at 15 and "&token=" at 25,
		// which leaves 25 - 15 - 8 = 2 characters.
		const std::string TaskId = Query.substr(Query.find("task_id=") + 8, Query.find("&token=") - Query.find("task_id=") - 8);
		EXPECT_FALSE(TaskId.empty());
		// Rebuilding the whole query around the ID pins the order of its parts and shows that
		// nothing else was sent.
		EXPECT_EQ(Query, "appkey=APPKEY7&task_id=" + TaskId + "&token=TOKEN42");
		// Unlike the one-sentence request, a poll carries its token in the query alone.
		EXPECT_EQ(Header(Records[i], "X-NLS-Token"), "<absent>");
	}
	EXPECT_EQ(Header(Records[5], "SpeechSynthesizerRequestStage"), "RequestDownloadAudio");
	EXPECT_EQ(Log.Count(ELogVerbosity::Error), 0);
	for (const FVeskLogLine& Line : Log.Lines())
	{
		EXPECT_EQ(Line.Message.Find(TEXT("TOKEN42")), INDEX_NONE) << VeskStringToUtf8(Line.Message);
		EXPECT_EQ(Line.Message.Find(TEXT("APPKEY7")), INDEX_NONE) << VeskStringToUtf8(Line.Message);
	}
}

TEST_F(SpeechRest, LongTextStateInOtherLetterCaseIsAFailure)
{
	// Limited to GET, so the submitting POST still gets its normal answer and the flow reaches its
	// first poll.
	ASSERT_TRUE(Cloud.SetScript(R"([{"path": "/rest/v1/tts/async", "method": "GET", "action": "status", "status": 200, "body": "{\"status\":200,\"error_code\":9,\"error_message\":\"running\"}"}])"));
	FVeskLogCapture Log;
	Manage->SpeechSynthesizer(Info, Collector(), TEXT("text"), FString());
	Drain();
	EXPECT_EQ(Events.Num(), 0);
	EXPECT_TRUE(Log.Contains(TEXT("POST ErrorMessage=running,ErrorCode=9,Status=200")));
	// The submission and a single poll: "running" is not taken for RUNNING, so polling stops
	// there.
	EXPECT_EQ(Cloud.Records("speech").size(), 2u);
}

TEST_F(SpeechRest, QueuedPlaybackSavesTheAudioAndPlaysItOnTheDevice)
{
	// The list of played sounds is static and would otherwise still hold those of earlier tests.
	FVeskAudioDevice::ClearPlayed();
	Info.bAutomaticallyPlaySound = true;
	Info.bQueuePlay = true;
	Manage->VeskSpeechSynthesizer(Info, Collector(), TEXT("Hi."), FString());
	// Both conditions are needed: the event alone does not say that playback has ended.
	ASSERT_TRUE(PumpUntil([this] { return Events.Num() == 1 && !Manage->GetSoundHandle()->IsPlaying(); }));
	const TArray<FVeskPlayedSound> Played = FVeskAudioDevice::GetPlayed();
	ASSERT_EQ(Played.Num(), 1);
	const std::string Name = Utf8(FPaths::GetCleanFilename(Played[0].Path));
	// Seven name characters, "_0" and ".wav" make 13.
	EXPECT_EQ(Name.size(), 7u + 2u + 4u) << Name;
	EXPECT_EQ(Name.substr(7), "_0.wav");
	EXPECT_TRUE(Played[0].bCompleted);
	EXPECT_EQ(Manage->GetSoundHandle()->GetFilePaths().Num(), 0);
}

TEST_F(FVoiceTest, LocalSoundNamesAreNewAndPathsAreBase64OfUtf8)
{
	// A project folder with characters beyond ASCII.
	const std::filesystem::path Project = Dir / "Projekt-\xC3\xBC\xE5\xA3\xB0";
	std::filesystem::create_directories(Project / "Saved" / "Sound" / "Local");
	FPaths::SetProjectDirForTesting(Wide(Project.string() + "/"));
	// Two sources with the same seed give the same sequence. The first reveals which name will be
	// drawn, and a file of that name is planted. The second makes SaveLocalSound draw it again, so
	// it meets the collision and has to pick another.
	FDeterministicGuidSource First(99);
	FGuid::SetRandomSourceForTesting(&First);
	// Repeats the naming rule of SaveLocalSound, the last seven digits of a GUID. If that rule
	// changes, this line must follow or no collision takes place.
	const std::string Taken = Utf8(FGuid::NewGuid().ToString(EGuidFormats::Digits).Right(7));
	{
		// The inner scope closes the file, so its content is on disk before the save runs.
		std::ofstream Out(Project / "Saved" / "Sound" / "Local" / (Taken + ".wav"));
		Out << "older";
	}
	FDeterministicGuidSource Again(99);
	FGuid::SetRandomSourceForTesting(&Again);
	const TArray<uint8> Audio = {'R', 'I', 'F', 'F', 1, 2, 3};
	FString Encoded;
	EXPECT_TRUE(FVeskAlibabaCloudVoiceManage::Get()->SaveLocalSound(Audio, Encoded));
	// The source is a local object behind a global pointer, so it is unhooked before it goes out
	// of scope.
	FGuid::SetRandomSourceForTesting(nullptr);
	TArray<uint8> PathBytes;
	// What comes back encoded is the path of the file, not its audio.
	ASSERT_TRUE(FBase64::Decode(Encoded, PathBytes));
	const std::string Path((const char*)PathBytes.GetData(), (size_t)PathBytes.Num());
	// rfind with position 0 matches only at the start, which makes this a prefix test.
	EXPECT_EQ(Path.rfind((Project / "Saved" / "Sound" / "Local").string() + "/", 0), 0u) << Path;
	// Seven name characters and ".wav".
	EXPECT_EQ(std::filesystem::path(Path).filename().string().size(), 11u);
	EXPECT_EQ(Path.find(Taken), std::string::npos);
	EXPECT_EQ(ReadFile(Path), std::string("RIFF\x01\x02\x03", 7));
	// The file that already had the name keeps its content.
	EXPECT_EQ(ReadFile((Project / "Saved" / "Sound" / "Local" / (Taken + ".wav")).string()), "older");
	const std::string Name = std::filesystem::path(Path).stem().string();
	for (char C : Name)
	{
		EXPECT_TRUE((C >= '0' && C <= '9') || (C >= 'A' && C <= 'F')) << Name;
	}
}

TEST_F(FVoiceTest, AFailedSoundWriteIsReported)
{
	// Saved/Sound/Local is a file, so nothing can be written below it.
	std::filesystem::create_directories(Dir / "Saved" / "Sound");
	{
		// A file in the folder's place stops the write for any user, whereas folder permissions
		// would not stop root.
		std::ofstream Out(Dir / "Saved" / "Sound" / "Local");
		Out << "x";
	}
	FVeskLogCapture Log;
	FString Encoded;
	EXPECT_FALSE(FVeskAlibabaCloudVoiceManage::Get()->SaveLocalSound(TArray<uint8>({1, 2}), Encoded));
	EXPECT_TRUE(Log.Contains(TEXT("Failed to write the sound file")));
}

TEST(MCIResult, OnlyTheGeneralCodesLogError)
{
	struct FCase
	{
		MCIERROR Code;
		bool bResult;
		int32 Lines;
	};
	// Only 0 gives true. The silent codes 258, 283 and 320 lie between logging ones, and 350
	// follows 349 directly, so a range test could not replace the list of codes.
	const FCase Cases[] = {{0, true, 0}, {263, false, 1}, {275, false, 1}, {257, false, 1}, {312, false, 1}, {349, false, 1}, {258, false, 0}, {283, false, 0},
		{320, false, 0}, {350, false, 0}, {5000, false, 0}};
	for (const FCase& Case : Cases)
	{
		FVeskLogCapture Log;
		EXPECT_EQ(CheckMCIResult(Case.Code), Case.bResult) << Case.Code;
		EXPECT_EQ(Log.Count(ELogVerbosity::Error), Case.Lines) << Case.Code;
		if (Case.Lines)
		{
			EXPECT_EQ(Log.Lines()[0].Message, TEXT("Error"));
		}
	}
}

TEST_F(FVoiceTest, QueueSlotsPlayInKeyOrderAndLateAnswersAreAddedAgain)
{
	setenv("VESK_AUDIO_DEVICE", "null", 1);
	FVeskAudioDevice::ClearPlayed();
	TSharedPtr<FVeskSoundHandle, ESPMode::ThreadSafe> Handle = FVeskSoundHandle::Create();
	// Reserving hands out consecutive keys from 0, and these keys set the playing order.
	EXPECT_EQ(Handle->ReserveFilePath(), 0);
	EXPECT_EQ(Handle->ReserveFilePath(), 1);
	EXPECT_EQ(Handle->ReserveFilePath(), 2);
	// 44-byte WAV of no samples.
	TArray<uint8> Wav = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1f, 0, 0, 0x80, 0x3e, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
	const FString Two = Wide((Dir / "two.wav").string());
	FFileHelper::SaveArrayToFile(Wav, *Two);
	FVeskLogCapture Log;
	// Only the last slot gets its file, as when answers arrive out of order. The slot is still
	// reserved, so this logs no error, unlike the late call for slot 0 below.
	Handle->SetFilePath(2, Two);
	EXPECT_EQ(Log.Count(ELogVerbosity::Error), 0);
	Handle->StartQueue();
	ASSERT_TRUE(PumpUntil([&Handle] { return !Handle->IsPlaying(); }));
	ASSERT_EQ(FVeskAudioDevice::GetPlayed().Num(), 1);
	EXPECT_EQ(FVeskAudioDevice::GetPlayed()[0].Path, Two);
	// Slots 0 and 1 were tried with empty paths (MCI errors) and removed; a late answer comes back.
	EXPECT_GE(Log.Count(ELogVerbosity::Error), 2);
	// Slot 0 left the queue in the first run, so this path is entered anew and plays only after
	// another StartQueue.
	Handle->SetFilePath(0, Two);
	EXPECT_TRUE(Log.Contains(FString::Printf(TEXT("Abnormal data printing.Key=[0] path[%s]"), *Two)));
	Handle->StartQueue();
	ASSERT_TRUE(PumpUntil([&Handle] { return !Handle->IsPlaying(); }));
	// The list was not cleared in between, so 2 is the first sound plus the late one.
	EXPECT_EQ(FVeskAudioDevice::GetPlayed().Num(), 2);
}
