// Messages 20 to 24 of the controller in one process, with the local cloud's
// speech gateway answering by scripted replies: 21 tells whether a handle is
// held, every recognised text goes out as one 22 (and into the log only as its
// length and a short prefix), 23 stops the transcription (24 = 1, then 0).
#include "Mirevo/MirevoLocalServerController.h"

#include "Async/TaskGraphInterfaces.h"
#include "Channel/VeskChannel.h"
#include "Containers/StringConv.h"
#include "HAL/PlatformMisc.h"
#include "LocalCloudProcess.h"
#include "Logging/LogCapture.h"
#include "Misc/Paths.h"
#include "Stream/VeskIOStream.h"
#include "UObject/UObjectGlobals.h"
#include "VeskAlibabaCloudVoiceManage.h"
#include "VeskNlsGlobalConfig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

namespace
{
	FString Wide(const std::string& Text) { return FString(UTF8_TO_TCHAR(Text.c_str())); }

	// One message the controller sent, decoded. Byte starts at 255 so that a reply which carried
	// text instead of a byte can't pass for a 0 or 1 answer.
	struct FVoiceReply
	{
		uint32 Number = 0;
		uint8 ParamNum = 0;
		uint8 Byte = 255;
		FString Text;
	};
}

class LocalServerVoiceInput : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The process id and the test name keep two runs, or two tests of one run, from sharing a
		// directory that TearDown deletes.
		Dir = std::filesystem::temp_directory_path() / ("vesk-mls-voice-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
		std::filesystem::create_directories(Dir / "Config");
		FPaths::SetProjectDirForTesting(Wide(Dir.string() + "/"));
		setenv("VESK_AUDIO_DEVICE", "null", 1);
		// Of the four events sent before the await, only two carry a result, so a run yields
		// exactly two 22 messages. The await holds back TranscriptionCompleted until the client
		// asks to stop, which keeps the transcription open for as long as a test needs it. The key
		// pair listed here is the one that the failing test departs from.
		ASSERT_TRUE(Cloud.Start(R"({"services": {"speech": {"access_keys": {"AKID": "AKSECRET"}}, "gateway": {"kind": "nls_gateway", "replies": {"transcriber": [
			{"send": "TranscriptionStarted"}, {"send": "SentenceBegin"}, {"send": "TranscriptionResultChanged", "payload": {"result": "bonjour"}},
			{"send": "SentenceEnd", "payload": {"result": "bonjour la voix"}}, {"await": "stop"}, {"send": "TranscriptionCompleted"}, {"close": true}]}}}})"))
			<< Cloud.Error();
		// Both addresses are asked of the running cloud, so they can only be set after Start has
		// succeeded, and they are in place before the voice manager is created anew below.
		setenv("VESK_NLS_TOKEN_URL", Cloud.Url("speech", "/token").c_str(), 1);
		setenv("VESK_NLS_GATEWAY_URL", ("ws://127.0.0.1:" + std::to_string(Cloud.Port("gateway")) + "/ws/v1").c_str(), 1);
		// The manager and the config are process-wide, so what an earlier test left in them is
		// dropped before Get builds the manager for this one.
		FVeskAlibabaCloudVoiceManage::Destroy();
		FVeskNlsGlobalConfig::Get().ResetForTesting();
		FVeskAlibabaCloudVoiceManage::Get()->StartWorkThread(2);
		FVeskAlibabaCloudVoiceManage::SetSdkWaitMilliseconds(2000);
		VeskResetEngineExitRequest();
		Controller = NewObject<UMirevoLocalServerController>(nullptr, UMirevoLocalServerController::StaticClass());
		// The fixture holds the controller by a bare pointer that the garbage collector doesn't
		// see; the root set keeps it alive until TearDown removes it.
		Controller->AddToRoot();
		Controller->Channel = &Channel;
		// Takes the place of real sending: each message is read back in wire order, head first,
		// then its single parameter, which is a string for 22 and one byte for the others.
		Controller->SendOverride = [this](const TArray<uint8>& Message) {
			TArray<uint8> Copy = Message;
			FVeskIOStream Stream(Copy);
			ProtocolHead Head;
			Stream >> Head;
			FVoiceReply Reply;
			Reply.Number = Head.ProtocolNumber;
			Reply.ParamNum = Head.ParamNum;
			if (Head.ProtocolNumber == VP_SpeechRecognitionResponses)
			{
				Stream >> Reply.Text;
			}
			else
			{
				Stream >> Reply.Byte;
			}
			// Together these catch a message that is too short for its parameter and one with
			// bytes left over after it.
			EXPECT_FALSE(Stream.HasError());
			EXPECT_EQ(Stream.Remaining(), 0);
			Replies.push_back(Reply);
		};
	}
	void TearDown() override
	{
		Controller->StopVoiceInput();
		// The condition holds at once, so this is a single pass over the queued game-thread tasks,
		// made while the controller and its channel are still in place.
		Pump([] { return true; });
		// Channel is a member of the fixture and dies with it, while the unrooted controller lives
		// on until it is collected, so the pointer must not stay behind.
		Controller->Channel = nullptr;
		Controller->RemoveFromRoot();
		FVeskAlibabaCloudVoiceManage::Destroy();
		FVeskAlibabaCloudVoiceManage::SetSdkWaitMilliseconds(10000);
		FVeskNlsGlobalConfig::Get().ResetForTesting();
		unsetenv("VESK_NLS_TOKEN_URL");
		unsetenv("VESK_NLS_GATEWAY_URL");
		VeskResetEngineExitRequest();
		FPaths::SetProjectDirForTesting(FString());
		std::filesystem::remove_all(Dir);
	}
	// A message without parameters (20, 23): nothing waits in the channel.
	void Receive(uint32 Number) { Controller->RecvProtocol(Number); }
	// Runs queued game-thread tasks on the test's own thread until Done holds. Done is tested
	// after each pass and before the time limit, so it is asked at least once; false means that 30
	// seconds went by.
	bool Pump(const std::function<bool()>& Done)
	{
		const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
		for (;;)
		{
			FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
			if (Done())
			{
				return true;
			}
			if (std::chrono::steady_clock::now() > Limit)
			{
				return false;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	}
	std::vector<FVoiceReply> Of(uint32 Number) const
	{
		std::vector<FVoiceReply> Out;
		for (const FVoiceReply& Reply : Replies)
		{
			if (Reply.Number == Number)
			{
				Out.push_back(Reply);
			}
		}
		return Out;
	}

	std::filesystem::path Dir;
	LocalCloud::FLocalCloudProcess Cloud;
	FVeskChannel Channel;
	UMirevoLocalServerController* Controller = nullptr;
	std::vector<FVoiceReply> Replies;
};

TEST_F(LocalServerVoiceInput, RecognisedTextsAreForwardedAndTheEndIsAnsweredOnce)
{
	FNlsUserInfo& User = FVeskNlsGlobalConfig::Get().UserInfo;
	User.Token = TEXT("SPEECHTOKEN");
	User.AppKey = TEXT("APPKEY");
	User.ExpireTime = -1;
	FVeskLogCapture Log;
	Receive(VP_StartSpeechRecognitionRequests);
	ASSERT_EQ(Of(VP_StartSpeechRecognitionResponses).size(), 1u);
	EXPECT_EQ(Of(VP_StartSpeechRecognitionResponses)[0].Byte, 1);
	EXPECT_EQ(Of(VP_StartSpeechRecognitionResponses)[0].ParamNum, 1);
	// Copied because the manager is asked about this handle after the 23s have been handled.
	const int32 Handle = Controller->TranscriberHandle;
	ASSERT_NE(Handle, -1);
	// Every event with a text, in order, as one 22 each; the others send nothing.
	ASSERT_TRUE(Pump([this] { return Of(VP_SpeechRecognitionResponses).size() >= 2; }));
	EXPECT_EQ(Of(VP_SpeechRecognitionResponses)[0].Text, TEXT("bonjour"));
	EXPECT_EQ(Of(VP_SpeechRecognitionResponses)[1].Text, TEXT("bonjour la voix"));
	EXPECT_EQ(Of(VP_SpeechRecognitionResponses)[1].ParamNum, 1);

	Receive(VP_EndSpeechRecognitionRequests);
	// Nothing is pumped between the two requests, so the second answer of 0 doesn't depend on the
	// transcription having ended: the first 23 alone must make the controller let go of its
	// handle.
	Receive(VP_EndSpeechRecognitionRequests);
	ASSERT_EQ(Of(VP_EndSpeechRecognitionResponses).size(), 2u);
	EXPECT_EQ(Of(VP_EndSpeechRecognitionResponses)[0].Byte, 1);
	EXPECT_EQ(Of(VP_EndSpeechRecognitionResponses)[1].Byte, 0);
	EXPECT_TRUE(Log.Contains(TEXT("[VP_EndSpeechRecognitionResponses]:false")));
	// The transcription ends and frees its handle.
	ASSERT_TRUE(Pump([Handle] { return !FVeskAlibabaCloudVoiceManage::Get()->HasHandle(Handle); }));
	EXPECT_EQ(Of(VP_SpeechRecognitionResponses).size(), 2u);
	// "bonjour la voix" has 7 + 1 + 2 + 1 + 4 = 15 characters, and three of them are shown.
	EXPECT_TRUE(Log.Contains(TEXT("[VP_SpeechRecognitionResponses]: InEvent.Result=<15 characters: \"bon...\">")));
	for (const FVeskLogLine& Line : Log.Lines())
	{
		// The permitted prefix "bon..." doesn't contain the whole word, so the line expected above
		// passes this check.
		EXPECT_FALSE(Line.Message.Contains(TEXT("bonjour"))) << TCHAR_TO_UTF8(*Line.Message);
		EXPECT_FALSE(Line.Message.Contains(TEXT("SPEECHTOKEN")));
	}
}

TEST_F(LocalServerVoiceInput, ASecondStartStopsTheTranscriptionThatRuns)
{
	FNlsUserInfo& User = FVeskNlsGlobalConfig::Get().UserInfo;
	User.Token = TEXT("SPEECHTOKEN");
	User.AppKey = TEXT("APPKEY");
	User.ExpireTime = -1;
	Receive(VP_StartSpeechRecognitionRequests);
	const int32 First = Controller->TranscriberHandle;
	Receive(VP_StartSpeechRecognitionRequests);
	const int32 Second = Controller->TranscriberHandle;
	EXPECT_NE(First, Second);
	// Asked before any pumping, while the first handle is still known to the manager; the stop
	// then lets the script run to its end and the handle go.
	EXPECT_TRUE(FVeskAlibabaCloudVoiceManage::Get()->IsStopRequested(First));
	ASSERT_TRUE(Pump([First] { return !FVeskAlibabaCloudVoiceManage::Get()->HasHandle(First); }));
	EXPECT_EQ(Of(VP_StartSpeechRecognitionResponses).size(), 2u);
	Receive(VP_EndSpeechRecognitionRequests);
	EXPECT_EQ(Of(VP_EndSpeechRecognitionResponses).back().Byte, 1);
}

TEST_F(LocalServerVoiceInput, WithoutATokenNothingStartsAndTheEndAnswersZero)
{
	FNlsUserInfo& User = FVeskNlsGlobalConfig::Get().UserInfo;
	User.ID = TEXT("AKID");
	// Doesn't match the secret in the cloud's script, so no token is granted and the start has to
	// fail.
	User.Secret = TEXT("WRONG");
	FVeskLogCapture Log;
	Receive(VP_StartSpeechRecognitionRequests);
	ASSERT_EQ(Of(VP_StartSpeechRecognitionResponses).size(), 1u);
	EXPECT_EQ(Of(VP_StartSpeechRecognitionResponses)[0].Byte, 0);
	EXPECT_EQ(Controller->TranscriberHandle, -1);
	Receive(VP_EndSpeechRecognitionRequests);
	EXPECT_EQ(Of(VP_EndSpeechRecognitionResponses)[0].Byte, 0);
	FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
	EXPECT_TRUE(Log.Contains(TEXT("The key or account ID is incorrect.")));
	// An event without a text sends nothing.
	Controller->NlsSpeechRecognitionCallback(FNlsEvent());
	// Covers the whole test: neither the refused start nor the empty event may have produced a 22.
	EXPECT_TRUE(Of(VP_SpeechRecognitionResponses).empty());
}
