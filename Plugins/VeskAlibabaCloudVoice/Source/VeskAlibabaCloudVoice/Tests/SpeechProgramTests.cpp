// Synthesis through the helper program: the text forms, where the program is
// looked for, and real runs of the test helper VeskVoiceClient (arguments byte
// for byte, result and noise lines, a hang, a bad exit, a missing program, no
// descriptor left behind).
#include "VoiceTestSupport.h"

#include "VeskAlibabaCloudVoiceProgram.h"

#include "HAL/PlatformTime.h"
#include "Logging/LogCapture.h"
#include "Misc/Base64.h"
#include "Misc/FileHelper.h"
#include "Windows/VeskAudioDevice.h"

#include <cstdlib>
#include <memory>
#include <vector>

using namespace VoiceTest;

namespace
{
	// The build supplies the path of the test helper as a macro.
	const char* const HelperPath = VESK_VOICE_CLIENT_PATH;

	// Collects the events a run delivers, in order, so a test can check how many came and what
	// they held.
	struct FEvents
	{
		std::shared_ptr<std::vector<FNlsEvent>> Seen = std::make_shared<std::vector<FNlsEvent>>();
		FNlsNativeCallbackDelegate Delegate() const
		{
			// The lambda keeps its own shared pointer to the list and does not refer to this
			// object, so an event that arrives after the test's FEvents is gone still has a valid
			// list to go into.
			auto Into = Seen;
			return FNlsNativeCallbackDelegate::CreateLambda([Into](const FNlsEvent& Event) { Into->push_back(Event); });
		}
		size_t Count(ENlsEventType Type) const
		{
			size_t N = 0;
			for (const FNlsEvent& Event : *Seen)
			{
				N += Event.MsgType == Type ? 1 : 0;
			}
			return N;
		}
	};

	// Takes the length from the array, so zero bytes inside the data survive.
	std::string Bytes(const TArray<uint8>& Array) { return std::string((const char*)Array.GetData(), (size_t)Array.Num()); }

	// Listing the folder opens a descriptor of its own, which is counted too. Only the difference
	// between two calls is meaningful.
	int CountOpenDescriptors()
	{
		int N = 0;
		for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd"))
		{
			++N;
		}
		return N;
	}

	// Sets an environment variable for one test.
	struct FScopedEnv
	{
		// Kept as a copy so the destructor does not depend on the caller's pointer.
		std::string Name;
		FScopedEnv(const char* InName, const std::string& Value)
			: Name(InName)
		{
			setenv(InName, Value.c_str(), 1);
		}
		// Removes the variable and does not bring back a value it had before.
		~FScopedEnv() { unsetenv(Name.c_str()); }
	};
}

// The exact text matters here, field order and missing spaces included, since the helper receives
// these forms as arguments.
TEST(SpeechProgramForms, SpeechParametersAndCredentialsAreCompactInFieldOrder)
{
	FString Json;
	NlsInfoToJson(FNlsInfo(), Json);
	EXPECT_EQ(Utf8(Json),
		R"({"EncodingFormat":0,"SampleRate":16000,"bIntermediateResult":true,"bPunctuationPrediction":true,"bInverseTextNormalization":true,)"
		R"("MaxSentenceSilence":800,"bEnableVoiceDetection":false,"MaxStartSilence":800,"MaxEndSilence":800,"CustomizationId":"","VocabularyId":"",)"
		R"("PayloadParam":"","OutputFormat":"UTF-8","bAutomaticallyPlaySound":true,"Teller":"xiaoyun","VolumeValue":50,"SpeechRate":0,"PitchRate":0,)"
		R"("bEnableSubtitle":true,"bQueuePlay":false,"Index":-1})");

	FNlsInfo Info;
	Info.EncodingFormat = ENlsAudioEncodingFormat::OPUS;
	Info.Teller = TEXT("say \"hi\"");
	Info.SampleRate = 8000;
	Info.bQueuePlay = true;
	Info.Index = 7;
	NlsInfoToJson(Info, Json);
	// Quotes inside a value have to be escaped, or the text would end early when it is read back.
	EXPECT_NE(Utf8(Json).find(R"("Teller":"say \"hi\"")"), std::string::npos);
	FNlsInfo Back;
	JsonToNlsInfo(Json, Back);
	FString Again;
	NlsInfoToJson(Back, Again);
	// Comparing the text again covers each written field at once, without naming them one by one.
	EXPECT_EQ(Again, Json);

	FNlsUserInfo User;
	User.Token = TEXT("tok");
	User.AppKey = TEXT("app");
	User.ID = TEXT("id");
	User.Secret = TEXT("sec");
	User.ExpireTime = 1700000000;
	User.URL = TEXT("http://127.0.0.1:1/x");
	NlsUserInfoToJson(User, Json);
	// This form writes the secret as it is given. Leaving it out for the helper happens before the
	// form is made, as the test of the helper's arguments shows.
	EXPECT_EQ(Utf8(Json), R"({"Token":"tok","AppKey":"app","ID":"id","Secret":"sec","ExpireTime":1700000000,"URL":"http://127.0.0.1:1/x"})");
	FNlsUserInfo UserBack;
	JsonToNlsUserInfo(Json, UserBack);
	EXPECT_EQ(UserBack.Secret, User.Secret);
	EXPECT_EQ(UserBack.ExpireTime, User.ExpireTime);

	// Not a JSON object: nothing changes.
	for (const TCHAR* NotObject : {TEXT("[]"), TEXT("plain"), TEXT("")})
	{
		// Starts from a filled copy, so resetting the fields to their initial values would also be
		// noticed.
		FNlsUserInfo Untouched = User;
		JsonToNlsUserInfo(NotObject, Untouched);
		EXPECT_EQ(Untouched.Token, User.Token);
		FNlsInfo UntouchedInfo = Info;
		JsonToNlsInfo(NotObject, UntouchedInfo);
		EXPECT_EQ(UntouchedInfo.Index, 7);
	}
}

TEST(SpeechProgramForms, ResultLinesAndContents)
{
	// Only an array counts as a result line. Within one, entries that are not objects are skipped,
	// a missing Key reads as 0 and a missing Value as empty text. Keys lose their fraction, so 2.9
	// becomes 2 and its text replaces the earlier one under 2.
	struct FCase
	{
		const TCHAR* Line;
		bool bArray;
		std::vector<std::pair<int32, std::string>> Entries;
	};
	const FCase Cases[] = {
		{TEXT(R"([{"Key":2,"Value":"a"},{"Key":2.9,"Value":"b"}])"), true, {{2, "b"}}},
		{TEXT("[]"), true, {}},
		{TEXT(R"([1,"x",{"Value":"no key"},{"Key":-4}])"), true, {{0, "no key"}, {-4, ""}}},
		{TEXT(R"({"Key":1,"Value":"a"})"), false, {}},
		{TEXT("progress 50%"), false, {}},
		{TEXT(""), false, {}},
	};
	for (const FCase& Case : Cases)
	{
		TMap<int32, FString> Map;
		// An empty array still returns true: it is a result with nothing in it, unlike a progress
		// message.
		EXPECT_EQ(JsonToIndexedTexts(Case.Line, Map), Case.bArray) << Utf8(Case.Line);
		std::vector<std::pair<int32, std::string>> Got;
		for (const TPair<int32, FString>& Pair : Map)
		{
			Got.emplace_back(Pair.Key, Utf8(Pair.Value));
		}
		EXPECT_EQ(Got, Case.Entries) << Utf8(Case.Line);
	}

	TMap<int32, FString> Contents;
	// Mixes quotes, which must be escaped, with a character outside ASCII, which must pass through
	// unchanged.
	Contents.Add(5, TEXT("Hi \"there\" \u65e5"));
	FString Json;
	ContentsToJson(Contents, Json);
	EXPECT_EQ(Json, FString(TEXT("[{\"Key\":5,\"Value\":\"Hi \\\"there\\\" \u65e5\"}]")));
	// UTF-16LE code units and a zero unit; every other value as UTF-8.
	const TArray<uint8> Units = HelperContentsBytes(TEXT("a\u65e5"));
	// Two characters and the closing zero make three units of two bytes each. The explicit 6 keeps
	// the zero bytes in the expected string.
	EXPECT_EQ(Bytes(Units), std::string("a\0\xe5\x65\0\0", 6));
	EXPECT_EQ(Bytes(HelperArgumentBytes(TEXT("/t\u65e5.wav"))), "/t\xe6\x97\xa5.wav");
}

using SpeechProgram = FVoiceTest;

TEST_F(SpeechProgram, TheHelperIsLookedForInTheEngineThenInThePlugin)
{
	const std::filesystem::path Engine = Dir / "Engine";
	const std::filesystem::path Plugin = Dir / "Plugins" / "VeskAlibabaCloudVoice" / "Engine";
	FVeskAlibabaCloudVoiceManage::SetEngineDirForTesting(Wide(Engine.string()));
	// Listed in order of preference: the engine's folder before the plugin's, and within each the
	// DebugGame name before the plain one.
	const std::filesystem::path Candidates[] = {
		Engine / "Binaries/Linux/VeskVoiceClient-Linux-DebugGame",
		Engine / "Binaries/Linux/VeskVoiceClient",
		Plugin / "Binaries/Linux/VeskVoiceClient-Linux-DebugGame",
		Plugin / "Binaries/Linux/VeskVoiceClient",
	};
	// None of the files exists yet, and the search answers with an empty string.
	EXPECT_EQ(FVeskAlibabaCloudVoiceManage::FindHelperProgram(), FString());
	FVeskAlibabaCloudVoiceManage::SetEngineDirForTesting(FString());
	// An empty override brings back the default folder, which is made absolute and ends in a
	// slash.
	EXPECT_EQ(Utf8(FVeskAlibabaCloudVoiceManage::GetEngineDir()), Utf8(FPaths::ConvertRelativePathToFull(FPaths::BaseDir() + TEXT("../../../Engine"))) + "/");
	FVeskAlibabaCloudVoiceManage::SetEngineDirForTesting(Wide(Engine.string()));
	// Each candidate wins over every later one, whichever of those exist.
	for (int32 Winner = 3; Winner >= 0; --Winner)
	{
		// Goes from the least preferred candidate to the most preferred and leaves the earlier
		// files in place, so each new file has to win over all those after it in the list.
		std::filesystem::create_directories(Candidates[Winner].parent_path());
		std::ofstream(Candidates[Winner]) << "#";
		EXPECT_EQ(Utf8(FVeskAlibabaCloudVoiceManage::FindHelperProgram()), Candidates[Winner].string());
	}
	// A folder of that name is no program.
	std::filesystem::remove(Candidates[0]);
	std::filesystem::create_directories(Candidates[0]);
	// The first candidate is now a folder, so the search passes over it and takes the next one.
	EXPECT_EQ(Utf8(FVeskAlibabaCloudVoiceManage::FindHelperProgram()), Candidates[1].string());
	FVeskAlibabaCloudVoiceManage::SetEngineDirForTesting(FString());
}

// A project whose engine folder holds the test helper.
class SpeechProgramRun : public FVoiceTest
{
protected:
	// Puts a link to the test helper where the search looks for the program, and fills in
	// credentials that each test can look for in the helper's arguments or in the log.
	void SetUp() override
	{
		FVoiceTest::SetUp();
		std::filesystem::create_directories(Dir / "Engine/Binaries/Linux");
		std::filesystem::create_symlink(HelperPath, Dir / "Engine/Binaries/Linux/VeskVoiceClient");
		FVeskAlibabaCloudVoiceManage::SetEngineDirForTesting(Wide((Dir / "Engine").string()));
		std::filesystem::create_directories(Dir / "dump");
		// Checks on the helper more often than the 0.1 seconds restored in TearDown, which keeps
		// these tests short.
		SetHelperPollSeconds(0.02f);
		FNlsUserInfo& User = FVeskNlsGlobalConfig::Get().UserInfo;
		User.Token = TEXT("token-for-the-helper");
		User.AppKey = TEXT("app-key");
		User.ID = TEXT("access-id");
		User.Secret = TEXT("TOPSECRET-never-shared");
		// Read as unsigned this lies far in the future, so the made-up token is not renewed.
		User.ExpireTime = -1;
	}
	void TearDown() override
	{
		// Background runs may still use the poll time, the engine folder and the test's own
		// folder, so they have to end before any of these is reset.
		FVeskAlibabaCloudVoiceManage::WaitForSpeechBodies();
		SetHelperPollSeconds(0.1f);
		FVeskAlibabaCloudVoiceManage::SetEngineDirForTesting(FString());
		FVoiceTest::TearDown();
	}
	// The helper stores each argument's value in a file named after it, with the bytes exactly as
	// received.
	std::string Dumped(const char* Name) const { return ReadFile((Dir / "dump" / (std::string(Name) + ".bin")).string()); }
	FString Helper() const { return Wide((Dir / "Engine/Binaries/Linux/VeskVoiceClient").string()); }
};

// Makes a full run through the manager, then compares what the helper says it received with what
// was passed in, and checks the event built from its answer.
TEST_F(SpeechProgramRun, ArgumentsReachTheHelperByteForByteAndItsResultComesBack)
{
	// The helper inherits the environment, so this has to be set before it is started.
	FScopedEnv DumpTo("VESK_VOICE_HELPER_DUMP", (Dir / "dump").string());
	FVeskLogCapture Log;
	FEvents Events;
	FNlsInfo Info;
	Info.Index = 5;
	Info.SampleRate = 8000;
	// A space and accented letters would show a value being split or converted wrongly on its way
	// to the helper.
	Info.Teller = TEXT("voix \u00e9t\u00e9");
	const std::string Audio = (Dir / "sortie \u65e5\u672c.wav").string();
	FVeskAlibabaCloudVoiceManage::Get()->VeskSpeechSynthesizerByProgram(Info, Events.Delegate(), TEXT("Hello \u4f60\u597d"), Wide(Audio));
	// The call returns before the helper has answered, so the test pumps until the event arrives.
	ASSERT_TRUE(PumpUntil([&] { return Events.Seen->size() == 1; }));

	// The 15 characters are the five of the first line with its line break and the ten of
	// -Protocol=.
	EXPECT_EQ(ReadFile((Dir / "dump/args.txt").string()).substr(0, 15), "-log\n-Protocol=");
	EXPECT_EQ(Dumped("Protocol"), "0");
	// Every credential but the AccessKey secret, in the form's order.
	EXPECT_EQ(Dumped("UserInfo"), std::string(R"({"Token":"token-for-the-helper","AppKey":"app-key","ID":"access-id","Secret":"","ExpireTime":-1,"URL":")") +
		Utf8(FVeskNlsGlobalConfig::Get().UserInfo.URL) + "\"}");
	FString InfoJson;
	NlsInfoToJson(Info, InfoJson);
	// CofigInfo is the argument's name as the helper receives it. The spelling is part of the
	// agreement between both programs and has to change in both or not at all.
	EXPECT_EQ(Dumped("CofigInfo"), Utf8(InfoJson));
	// The text travels as a one-entry result-style array whose key is the Index set above, in
	// UTF-16LE with a closing zero.
	EXPECT_EQ(Dumped("Contents"), Bytes(HelperContentsBytes(TEXT("[{\"Key\":5,\"Value\":\"Hello \u4f60\u597d\"}]"))));
	EXPECT_EQ(Dumped("AudioFile"), Audio);
	EXPECT_EQ(Dumped("OutTime"), "60.0");
	// The helper finds its standard input already at the end, so reading from it cannot block.
	EXPECT_EQ(ReadFile((Dir / "dump/stdin.txt").string()), "end of file");

	const FNlsEvent& Result = (*Events.Seen)[0];
	EXPECT_EQ(Result.Index, 5);
	EXPECT_EQ(Result.MsgType, ENlsEventType::SynthesisCompleted);
	// The event's Audio holds the Base64 form of the file's path, not the sound, so it is decoded
	// and compared with that path.
	TArray<uint8> PathBytes;
	ASSERT_TRUE(FBase64::Decode(Result.Audio, PathBytes));
	EXPECT_EQ(Bytes(PathBytes), Audio);
	TArray<uint8> Wav;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Wav, *Wide(Audio)));
	FVeskWaveData Wave;
	ASSERT_TRUE(FVeskWaveData::Parse(Wav, Wave));
	EXPECT_EQ(Wave.SampleRate, 8000);
	EXPECT_GT(Wave.GetSeconds(), 0.3);
	for (const FVeskLogLine& Line : Log.Lines())
	{
		// Checked for each captured line, because logging the command line or the settings would
		// be enough to leak the secret.
		EXPECT_FALSE(Line.Message.Contains(TEXT("TOPSECRET"))) << Utf8(Line.Message);
	}
}

// An Index of -1, the initial value, means that the manager hands out the next key from its
// counter.
TEST_F(SpeechProgramRun, RunsWithoutAnIndexTakeTheNextContentKeys)
{
	FEvents Events;
	FNlsInfo Info;
	for (int32 Run = 0; Run < 2; ++Run)
	{
		FVeskAlibabaCloudVoiceManage::Get()->VeskSpeechSynthesizerByProgram(Info, Events.Delegate(), TEXT("One."), FString());
		// Each run is awaited before the next one starts, so the expected key is simply the run's
		// number, 0 and then 1.
		ASSERT_TRUE(PumpUntil([&] { return Events.Seen->size() == (size_t)Run + 1; }));
		EXPECT_EQ(Events.Seen->back().Index, Run);
	}
	Info.Index = 9;
	FVeskAlibabaCloudVoiceManage::Get()->VeskSpeechSynthesizerByProgram(Info, Events.Delegate(), TEXT("Nine."), FString());
	ASSERT_TRUE(PumpUntil([&] { return Events.Seen->size() == 3; }));
	EXPECT_EQ(Events.Seen->back().Index, 9);
	// The counter was not used by the run with an index.
	EXPECT_EQ(FVeskAlibabaCloudVoiceManage::Get()->TakeContentKey(-1), 2);
}

// In this mode the helper prints other lines around its result. Only the array becomes an event;
// the rest goes to the log line by line.
TEST_F(SpeechProgramRun, NoisyOutputIsCutIntoWholeLines)
{
	FScopedEnv Mode("VESK_VOICE_HELPER_MODE", "noisy");
	FVeskLogCapture Log;
	FEvents Events;
	TMap<int32, FString> Contents;
	Contents.Add(3, TEXT("Noise."));
	const FString Audio = Wide((Dir / "noisy.wav").string());
	const FString Arguments = FVeskAlibabaCloudVoiceManage::MakeHelperArguments(EAlibabaCloudVoiceFunctionProtocol::NLS_VESK_SPEECH_RECOGNITION,
		FVeskNlsGlobalConfig::Get().UserInfo, FNlsInfo(), Contents, Audio, 60.0);
	// Called directly instead of through the manager, so it returns once the helper has ended and
	// the events can be read at once.
	EXPECT_TRUE(RunProcess(Helper(), Arguments, Events.Delegate(), Audio, true, 3));

	ASSERT_EQ(Events.Seen->size(), 1u);
	EXPECT_EQ((*Events.Seen)[0].Index, 3);
	EXPECT_EQ((*Events.Seen)[0].Audio, FVeskAlibabaCloudVoiceManage::EncodePathBase64(Audio));
	std::vector<std::string> Logged;
	for (const FVeskLogLine& Line : Log.Lines())
	{
		// Other categories may log during the run, so only the plugin's own lines are compared.
		if (Line.Category == FName(TEXT("VeskAlibabaCloudVoiceLog")))
		{
			EXPECT_EQ(Line.Verbosity, ELogVerbosity::Log);
			Logged.push_back(Utf8(Line.Message));
		}
	}
	// A lone JSON object is logged like ordinary text, as it is no array. The literal is split
	// before the letter e because a hex escape would otherwise take it in as another digit.
	const std::vector<std::string> Expected = {"VeskVoiceClient: 100% of the texts spoken", R"({"Key":1,"Value":"an object is no result"})",
		"Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC", "VeskVoiceClient: done"};
	EXPECT_EQ(Logged, Expected);
}

TEST_F(SpeechProgramRun, ABadExitIsAFailureAfterTheResults)
{
	FScopedEnv Mode("VESK_VOICE_HELPER_MODE", "exit=3");
	FVeskLogCapture Log;
	FEvents Events;
	// The count covers the whole process, so the test compares it with its value before the run.
	const int32 EnsuresBefore = VeskGetEnsureFailureCount();
	TMap<int32, FString> Contents;
	Contents.Add(1, TEXT("Three."));
	const FString Arguments = FVeskAlibabaCloudVoiceManage::MakeHelperArguments(EAlibabaCloudVoiceFunctionProtocol::NLS_VESK_SPEECH_RECOGNITION,
		FNlsUserInfo(), FNlsInfo(), Contents, Wide((Dir / "three.wav").string()), 60.0);
	EXPECT_FALSE(RunProcess(Helper(), Arguments, Events.Delegate(), FString(), true, 1));
	EXPECT_EQ(VeskGetEnsureFailureCount(), EnsuresBefore + 1);
	// Results printed before the bad exit are kept: the completed event comes first, and the
	// failure follows it.
	ASSERT_EQ(Events.Seen->size(), 2u);
	EXPECT_EQ((*Events.Seen)[0].MsgType, ENlsEventType::SynthesisCompleted);
	EXPECT_EQ((*Events.Seen)[1].MsgType, ENlsEventType::TaskFailed);
	EXPECT_EQ((*Events.Seen)[1].Index, 1);
	EXPECT_TRUE(Log.Contains(TEXT("The speech helper program ended with code 3.")));
	EXPECT_EQ(Log.Count(FName(TEXT("VeskAlibabaCloudVoiceLog")), ELogVerbosity::Error), 1);
}

// Uses a fake clock, so that more than a minute can pass for the runner without the test waiting
// that long.
TEST_F(SpeechProgramRun, AHungHelperIsKilledPastItsTimeAndMargin)
{
	FScopedEnv Mode("VESK_VOICE_HELPER_MODE", "hang");
	FScopedEnv DumpTo("VESK_VOICE_HELPER_DUMP", (Dir / "dump").string());
	FVeskFakeClock Clock;
	FPlatformTime::SetClock(&Clock);
	FVeskLogCapture Log;
	FEvents Events;
	std::atomic<bool> bDone{false};
	// Starts as true so that the false checked below must have come from RunProcess.
	bool bResult = true;
	// RunProcess does not return while the helper hangs, so it needs its own thread while this one
	// moves the clock.
	std::thread Runner([&] {
		bResult = RunProcess(Helper(), TEXT("-log"), Events.Delegate(), FString(), true, 4, 60.0);
		bDone = true;
	});
	// Started and waiting: time passes up to the limit, then just past it.
	ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(Dir / "dump/args.txt"); }));
	// The limit is the 60 seconds passed in plus the margin, 65 in all according to the log line
	// below. This stops half a second short of it.
	Clock.Advance(60.0 + HelperKillMarginSeconds - 0.5);
	// Real time, enough for several polls at 0.02 seconds, so a premature kill would be seen.
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_FALSE(bDone.load());
	// Now at 65.5 seconds, past the limit.
	Clock.Advance(1.0);
	ASSERT_TRUE(PumpUntil([&] { return bDone.load(); }));
	Runner.join();
	// Only after the join, since the runner reads the clock until it ends, and the clock is a
	// local object that must not stay installed.
	FPlatformTime::SetClock(nullptr);
	// Delivers events and log lines still queued for the game thread before they are checked.
	FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);

	EXPECT_FALSE(bResult);
	ASSERT_EQ(Events.Seen->size(), 1u);
	EXPECT_EQ((*Events.Seen)[0].MsgType, ENlsEventType::TaskFailed);
	EXPECT_EQ((*Events.Seen)[0].Index, 4);
	EXPECT_TRUE(Log.Contains(TEXT("VeskVoiceClient: waiting")));
	EXPECT_TRUE(Log.Contains(TEXT("The speech helper program ran longer than 65.0 s and was stopped.")));
}

TEST_F(SpeechProgramRun, AMissingHelperIsAFailureEventAndAnErrorLine)
{
	// Removes only the link in the test's folder; the helper it points to stays for the other
	// tests.
	std::filesystem::remove(Dir / "Engine/Binaries/Linux/VeskVoiceClient");
	FVeskLogCapture Log;
	FEvents Events;
	FNlsInfo Info;
	Info.Index = 2;
	FVeskAlibabaCloudVoiceManage::Get()->VeskSpeechSynthesizerByProgram(Info, Events.Delegate(), TEXT("Nobody speaks."), FString());
	ASSERT_TRUE(PumpUntil([&] { return Events.Seen->size() == 1; }));
	EXPECT_EQ((*Events.Seen)[0].MsgType, ENlsEventType::TaskFailed);
	EXPECT_EQ((*Events.Seen)[0].Index, 2);
	EXPECT_TRUE(Log.Contains(TEXT("The speech helper program VeskVoiceClient was not found.")));

	// A path that names no program at all.
	EXPECT_FALSE(RunProcess(Wide((Dir / "nothing-here").string()), TEXT("-log"), Events.Delegate(), FString(), true, 6));
	ASSERT_EQ(Events.Seen->size(), 2u);
	EXPECT_EQ((*Events.Seen)[1].Index, 6);
	// One error for the failed search and one for the path that could not be started.
	EXPECT_EQ(Log.Count(ELogVerbosity::Error), 2);
}

TEST_F(SpeechProgramRun, NoDescriptorIsLeftOpenAfterManyRuns)
{
	FEvents Events;
	// A very short poll time, because the test makes 201 runs one after the other.
	SetHelperPollSeconds(0.001f);
	// Without contents the helper speaks nothing and answers an empty result line.
	ASSERT_TRUE(RunProcess(Helper(), TEXT("-log"), Events.Delegate(), FString(), true));
	// Counted after one complete run, so anything opened once and kept is already part of the
	// number.
	const int Before = CountOpenDescriptors();
	for (int32 Run = 0; Run < 200; ++Run)
	{
		ASSERT_TRUE(RunProcess(Helper(), TEXT("-log"), Events.Delegate(), FString(), true)) << Run;
	}
	// Even one descriptor lost per run would put this 200 above the earlier count.
	EXPECT_EQ(CountOpenDescriptors(), Before);
	// An empty result array counts as success and delivers no event.
	EXPECT_TRUE(Events.Seen->empty());
}
