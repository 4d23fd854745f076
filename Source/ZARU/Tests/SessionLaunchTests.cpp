// The launcher with the real staged local server as its child process: the
// command line, the link 2.0 s (of ticks) later, credentials at once and on
// every join, the server ending with 0 when the link closes; restarts with a
// back-off; messages 19, 21, 22 and 24 from a peer on our net channel.
#include "SessionTestSupport.h"

#include "Animation/AnimSequence.h"
#include "Character/MetaHumanAnimInstance.h"
#include "Character/MetaHumanCharacter.h"
#include "Engine/World.h"
#include "LocalCloudProcess.h"
#include "Logging/LogCapture.h"
#include "Misc/AssertionMacros.h"
#include "Windows/VeskAudioDevice.h"
#include "MirevoCommon.h"
#include "Session/MirevoSessionManage.h"
#include "Settings/ZARUSettings.h"
#include "VeskThreadManage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifndef VESK_LOCAL_SERVER_PATH
#define VESK_LOCAL_SERVER_PATH ""
#endif

namespace
{
	std::string CommandLineOf(uint32 Pid)
	{
		std::ifstream In("/proc/" + std::to_string(Pid) + "/cmdline", std::ios::binary);
		std::stringstream Text;
		Text << In.rdbuf();
		std::string Line = Text.str();
		for (char& C : Line)
		{
			C = C == '\0' ? ' ' : C;
		}
		return Line;
	}

	class ZARULauncher : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Manager = MakeShared<FMirevoSessionManage>();
			Manager->BasePort = Manager->NextPort = FreeLoopbackPort();
			Manager->OnAlibabaCloudValidation.BindLambda([this](uint8 Result) { Validations.Add(Result); });
		}
		void TearDown() override
		{
			Manager->Close();
			Manager->ReleaseServer();
			Manager.Reset();
			// Its timers must not outlive the test into the static destructors.
			FVeskThreadManage::Destroy();
		}
		void StageServer()
		{
			ASSERT_TRUE(std::filesystem::exists(VESK_LOCAL_SERVER_PATH)) << VESK_LOCAL_SERVER_PATH;
			const std::filesystem::path Target = std::filesystem::path(TCHAR_TO_UTF8(*Project.Get())) / "Binaries/Linux/MirevoLocalServer";
			std::filesystem::create_directories(Target.parent_path());
			// A copy, so the server's own project folder is this one.
			std::filesystem::copy_file(VESK_LOCAL_SERVER_PATH, Target);
			ASSERT_EQ(Manager->ServerPath, FString(UTF8_TO_TCHAR(Target.c_str())));
		}
		// Ticks of 0.1 s until the link is up, then the real time between ticks,
		// so the server's heartbeats are not outrun.
		bool TickUntil(const std::function<bool()>& Done)
		{
			auto Last = std::chrono::steady_clock::now();
			return PumpUntil(
				[&] {
					const auto Now = std::chrono::steady_clock::now();
					const float Real = std::chrono::duration<float>(Now - Last).count();
					Last = Now;
					const float Delta = Manager->IsLinked() ? Real : 0.1f;
					FVeskThreadManage::Get()->Tick(Delta);
					Manager->Tick(Delta);
				},
				Done);
		}

		// The speech and lip-sync services of a started local cloud, and the null audio device.
		bool UseLocalCloud(LocalCloud::FLocalCloudProcess& Cloud)
		{
			if (!Cloud.Start(R"({"services": {"speech": {"tokens": ["SPEECHTOKEN"]}, "lipsync": {"fps": 30, "token": "GUESTTOKEN"}}})"))
			{
				return false;
			}
			setenv("VESK_NLS_REST_URL", Cloud.Url("speech", "").c_str(), 1);
			setenv("VESK_ATL_URL", Cloud.Url("lipsync", "/").c_str(), 1);
			setenv("VESK_NLS_TOKEN_URL", Cloud.Url("speech", "/token").c_str(), 1);
			setenv("VESK_AUDIO_DEVICE", "null", 1);
			return true;
		}
		void ForgetLocalCloud()
		{
			unsetenv("VESK_NLS_REST_URL");
			unsetenv("VESK_ATL_URL");
			unsetenv("VESK_NLS_TOKEN_URL");
			unsetenv("VESK_AUDIO_DEVICE");
		}

		FSessionTestProject Project;
		TSharedPtr<FMirevoSessionManage> Manager;
		TArray<uint8> Validations;
	};
}

TEST_F(ZARULauncher, StartsTheStagedServerLinksAndHandsOverTheKeysThenCloseEndsItWithZero)
{
	StageServer();
	const int32 Port = Manager->BasePort;
	// Keys given before any link wait for the handshake.
	Manager->SetKeys(TEXT("APPKEY"), TEXT("SPEECHTOKEN"), 2000000000);
	Manager->Tick(0.0f);
	ASSERT_TRUE(Manager->ServerProcess.IsValid());
	EXPECT_EQ(Manager->NextPort, Port + 1);
	EXPECT_NE(CommandLineOf(Manager->ServerProcessId).find("-Log -LocalPort=" + std::to_string(Port)), std::string::npos) << CommandLineOf(Manager->ServerProcessId);

	// No link before 2.0 s of ticks.
	for (int32 i = 0; i < 19; ++i)
	{
		FVeskThreadManage::Get()->Tick(0.1f);
		Manager->Tick(0.1f);
	}
	EXPECT_EQ(Manager->GetNetManage(), nullptr);
	ASSERT_TRUE(TickUntil([this] { return Validations.Num() >= 1; }));
	EXPECT_EQ(Validations[0], (uint8)EZURAAuthentication::AUTHENTICATION_SUCCESS);
	EXPECT_TRUE(Manager->bServerJoined);
	// The link runs to the process we started.
	EXPECT_TRUE(MirevoSession::IsUdpPortOwnedBy(Manager->ServerProcessId, Port));
	EXPECT_FALSE(MirevoSession::IsUdpPortOwnedBy(FPlatformProcess::GetCurrentProcessId(), Port));

	// Empty keys are refused by the server, at once.
	Manager->SetKeys(FString(), FString(), 0);
	ASSERT_TRUE(TickUntil([this] { return Validations.Num() >= 2; }));
	EXPECT_EQ(Validations[1], (uint8)EZURAAuthentication::AUTHENTICATION_TOKENAND_KEY_CANNOT_BE_EMPTY);

	// Closing the link ends the server by itself, with exit code 0; nothing restarts it while we wait.
	Manager->Close();
	EXPECT_EQ(Manager->GetNetManage(), nullptr);
	FPlatformProcess::WaitForProc(Manager->ServerProcess);
	int32 Code = -100;
	EXPECT_TRUE(FPlatformProcess::GetProcReturnCode(Manager->ServerProcess, &Code));
	EXPECT_EQ(Code, 0);
}

TEST_F(ZARULauncher, AnEndedServerIsRestartedOnTheNextPortAfterABackOffAndGetsTheKeysAgain)
{
	StageServer();
	const int32 Port = Manager->BasePort;
	Manager->SetKeys(TEXT("APPKEY"), TEXT("SPEECHTOKEN"), 2000000000);
	ASSERT_TRUE(TickUntil([this] { return Validations.Num() >= 1; }));
	const uint32 FirstPid = Manager->ServerProcessId;

	// The server dies without its link closing.
	FPlatformProcess::TerminateProc(Manager->ServerProcess);
	FPlatformProcess::WaitForProc(Manager->ServerProcess);
	Manager->Tick(0.0f);
	EXPECT_EQ(Manager->ServerProcessId, 0u);
	// Not before 1 s of ticks.
	for (int32 i = 0; i < 9; ++i)
	{
		Manager->Tick(0.1f);
	}
	EXPECT_FALSE(Manager->ServerProcess.IsValid());
	ASSERT_TRUE(TickUntil([this] { return Validations.Num() >= 2; }));
	EXPECT_NE(Manager->ServerProcessId, FirstPid);
	EXPECT_EQ(Manager->NextPort, Port + 2);
	EXPECT_EQ(Validations[1], (uint8)EZURAAuthentication::AUTHENTICATION_SUCCESS);
}

TEST_F(ZARULauncher, AServerWhoseLinkNeverJoinedIsEndedAndReapedWhenTheScreenCloses)
{
	StageServer();
	Manager->Tick(0.0f);
	ASSERT_TRUE(Manager->ServerProcess.IsValid());
	FProcHandle Process = Manager->ServerProcess;
	// Closed before the 2.0 s are over: no link, the pending connect finds nothing.
	Manager->Close();
	Manager->ReleaseServer();
	EXPECT_FALSE(FPlatformProcess::IsProcRunning(Process));
	TWeakPtr<FMirevoSessionManage> Weak = Manager;
	Manager.Reset();
	EXPECT_FALSE(Weak.IsValid());
	for (int32 i = 0; i < 30; ++i)
	{
		FVeskThreadManage::Get()->Tick(0.1f);
	}
	Manager = MakeShared<FMirevoSessionManage>();
}

TEST_F(ZARULauncher, AMissingProgramIsReportedOnceAndTriedAgainOnlyAfterTheBackOff)
{
	const int32 Port = Manager->BasePort;
	const int32 EnsuresBefore = VeskGetEnsureFailureCount();
	for (int32 i = 0; i < 25; ++i)
	{
		Manager->Tick(0.1f);
	}
	// Three attempts in 2.5 s of ticks, not one per frame.
	EXPECT_EQ(Manager->NextPort, Port + 3);
	EXPECT_EQ(VeskGetEnsureFailureCount() - EnsuresBefore, 3);
	EXPECT_FALSE(Manager->ServerProcess.IsValid());
	EXPECT_EQ(Manager->GetNetManage(), nullptr);
	// The ports stay in a bounded range.
	Manager->NextPort = Manager->BasePort + FLaunchLocalSessionManage::PortRange;
	Manager->RestartWait = 0.0f;
	Manager->Tick(0.1f);
	EXPECT_EQ(Manager->NextPort, Port + 1);
}

TEST_F(ZARULauncher, MessagesFromTheServerReachTheirDelegatesAndSendsGoOutWithTheirHeads)
{
	FLocalPeer Peer;
	TArray<FString> Recognised;
	TArray<int32> Results;
	Manager->OnSpeechRecognition.BindLambda([&](const FString& Text) { Recognised.Add(Text); });
	Manager->Connect((uint32)Peer.Port);
	ASSERT_TRUE(PumpUntil(
		[&] {
			Peer.Tick(0.01f);
			Manager->FLocalSessionManage::Tick(0.01f);
		},
		[&] { return UTestLocalPeerController::Received().Num() >= 1; }));
	// The handshake sent message 18 with the (still empty) keys.
	{
		FPeerMessage& Keys = UTestLocalPeerController::Received()[0];
		EXPECT_EQ(Keys.Number, (uint32)VP_AlibabaCloudInitializationRequests);
		FVeskIOStream Stream(Keys.Bytes);
		ProtocolHead Head;
		FString Token, AppKey;
		int32 Expire = -1;
		Stream >> Head >> Token >> AppKey >> Expire;
		EXPECT_EQ(Head.ParamNum, 3);
		EXPECT_TRUE(Token.IsEmpty());
		EXPECT_EQ(Expire, 0);
		EXPECT_EQ(Stream.Remaining(), 0);
	}
	Manager->StartSpeechRecognition();
	Manager->EndSpeechRecognition();
	UTestLocalPeerController* Server = UTestLocalPeerController::Current();
	Server->Send(VP_AlibabaCloudInitializationResponses, 1, [](FVeskIOStream& S) { S << (uint8)5; });
	Server->Send(VP_StartSpeechRecognitionResponses, 1, [](FVeskIOStream& S) { S << (uint8)1; });
	Server->Send(VP_SpeechRecognitionResponses, 1, [](FVeskIOStream& S) { S << FString(TEXT("你好 world")); });
	Server->Send(VP_EndSpeechRecognitionResponses, 1, [](FVeskIOStream& S) { S << (uint8)1; });
	// A message the client does not serve.
	Server->Send(VP_RecognitionSynthesisRequests, 3, [](FVeskIOStream& S) { S << (int32)1 << FString(TEXT("x")) << FString(); });
	ASSERT_TRUE(PumpUntil(
		[&] {
			Peer.Tick(0.01f);
			Manager->FLocalSessionManage::Tick(0.01f);
		},
		[&] { return Recognised.Num() >= 1 && Validations.Num() >= 1 && UTestLocalPeerController::Received().Num() >= 3; }));
	EXPECT_EQ(Validations[0], 5);
	EXPECT_EQ(Recognised[0], TEXT("你好 world"));
	EXPECT_EQ(UTestLocalPeerController::Received()[1].Number, (uint32)VP_StartSpeechRecognitionRequests);
	EXPECT_EQ(UTestLocalPeerController::Received()[2].Number, (uint32)VP_EndSpeechRecognitionRequests);
	EXPECT_TRUE(Manager->Sessions.IsEmpty());
}

TEST_F(ZARULauncher, TheBasePortIsASetting)
{
	UZARUSettings* Settings = GetZARUSettings();
	const int32 Saved = Settings->LocalServerPort;
	EXPECT_EQ(FMirevoSessionManage().NextPort, Saved);
	Settings->LocalServerPort = 12345;
	FMirevoSessionManage Other;
	EXPECT_EQ(Other.BasePort, 12345);
	EXPECT_EQ(Other.NextPort, 12345);
	Settings->LocalServerPort = Saved;
}

// The road of one answer: a streamed answer's sentences through the real local
// server and the local cloud, each face sequence built from the server's file
// and the WAVs played by the null device in index order.
TEST_F(ZARULauncher, SentencesOfAStreamedAnswerAreSpokenThroughTheRealServerInOrder)
{
	StageServer();
	LocalCloud::FLocalCloudProcess Cloud;
	ASSERT_TRUE(UseLocalCloud(Cloud)) << Cloud.Error();
	FVeskAudioDevice::ClearPlayed();
	{
		FVeskEngineTestHarness Harness(Project.Get(), TEXT("-Map=/Game/Maps/TestHallMap"));
		ASSERT_TRUE(Harness.Start());
		AMetaHumanCharacter* Character = Harness.GetWorld()->SpawnActor<AMetaHumanCharacter>();
		ASSERT_NE(Character, nullptr);
		Character->SetCharacterID(0);
		Character->GetFace()->SetAnimInstanceClass(UMetaHumanFaceAnimInstance::StaticClass());
		UMetaHumanFaceAnimInstance* Face = Cast<UMetaHumanFaceAnimInstance>(Character->GetFace()->GetAnimInstance());
		ASSERT_NE(Face, nullptr);
		Manager->SetCharacter(Character);
		Manager->SetKeys(TEXT("APPKEY"), TEXT("SPEECHTOKEN"), 2000000000);
		ASSERT_TRUE(TickUntil([this] { return Validations.Num() >= 1; }));

		TArray<FDialogueContent> Spoken;
		Manager->Speak(TEXT("Hello there, my"), Spoken, false);
		Manager->Speak(TEXT("Hello there, my friend. Bye"), Spoken, false);
		Manager->Speak(TEXT("Hello there, my friend. Bye!"), Spoken, true);
		ASSERT_EQ(Manager->Sessions.Num(), 3);
		ASSERT_TRUE(TickUntil([this] {
			for (const TPair<int32, FMirevoSession>& Pair : Manager->Sessions)
			{
				if (!Pair.Value.IsComplete())
				{
					return false;
				}
			}
			return true;
		}));
		// Frames: every sentence plays once the face is idle; the face's sequence changes with them.
		TArray<UAnimSequence*> Seen;
		ASSERT_TRUE(PumpUntil(
			[&] {
				Manager->Tick(TestFrame);
				Harness.Frame(TestFrame);
				if (Face->AnimationCache && !Seen.Contains(Face->AnimationCache))
				{
					Seen.Add(Face->AnimationCache);
				}
			},
			[&] { return Manager->Sessions.IsEmpty() && !Character->SpeakingTimer.IsSpeaking(); }));
		EXPECT_EQ(Seen.Num(), 3);
		ASSERT_TRUE(PumpUntil([] {}, [] { return FVeskAudioDevice::GetPlayed().Num() >= 3; }));
		for (const FVeskPlayedSound& Played : FVeskAudioDevice::GetPlayed())
		{
			EXPECT_TRUE(Played.Path.StartsWith(Project.Get() + TEXT("Saved/Sound/Local/"))) << TCHAR_TO_UTF8(*Played.Path);
		}
		Manager->Close();
		FPlatformProcess::WaitForProc(Manager->ServerProcess);
		int32 Code = -100;
		EXPECT_TRUE(FPlatformProcess::GetProcReturnCode(Manager->ServerProcess, &Code));
		EXPECT_EQ(Code, 0);
		AMetaHumanCharacter::StopAudio();
	}
	ForgetLocalCloud();
}

TEST_F(ZARULauncher, SentencesAKilledServerNeverAnsweredAreSentToTheNextOne)
{
	StageServer();
	LocalCloud::FLocalCloudProcess Cloud;
	ASSERT_TRUE(UseLocalCloud(Cloud)) << Cloud.Error();
	{
		FVeskEngineTestHarness Harness(Project.Get(), TEXT("-Map=/Game/Maps/TestHallMap"));
		ASSERT_TRUE(Harness.Start());
		AMetaHumanCharacter* Character = Harness.GetWorld()->SpawnActor<AMetaHumanCharacter>();
		ASSERT_NE(Character, nullptr);
		Character->SetCharacterID(0);
		Manager->SetCharacter(Character);
		Manager->SetKeys(TEXT("APPKEY"), TEXT("SPEECHTOKEN"), 2000000000);
		ASSERT_TRUE(TickUntil([this] { return Validations.Num() >= 1; }));

		// The first server takes both sentences but the speech service holds them.
		ASSERT_TRUE(Cloud.SetScript(R"([{"service": "speech", "path": "/stream/v1/tts", "action": "stall"}])"));
		TArray<FDialogueContent> Spoken;
		Manager->Speak(TEXT("First sentence. Second sentence."), Spoken, true);
		ASSERT_EQ(Manager->Sessions.Num(), 2);
		auto Syntheses = [&] {
			size_t Count = 0;
			for (const nlohmann::json& Record : Cloud.Records("speech"))
			{
				Count += Record["path"] == "/stream/v1/tts" ? 1 : 0;
			}
			return Count;
		};
		ASSERT_TRUE(TickUntil([&] { return Syntheses() >= 2; }));
		FVeskLogCapture Log;
		FPlatformProcess::TerminateProc(Manager->ServerProcess);
		FPlatformProcess::WaitForProc(Manager->ServerProcess);
		ASSERT_TRUE(Cloud.SetScript("[]"));

		// The next server gets them again and answers both; both play, none was dropped.
		TArray<int32> Started;
		Manager->OnSentenceStarted.AddLambda([&](const FMirevoSession& Session) { Started.Add(Session.Index); });
		ASSERT_TRUE(TickUntil([&] { return Started.Num() >= 1; }));
		// The second's answer may come a little later; while the first speaks the
		// queue does not age, so waiting for it in real time races nothing.
		ASSERT_TRUE(TickUntil([&] {
			const FMirevoSession* Second = Manager->Sessions.Find(1);
			return Started.Num() >= 2 || (Second && Second->IsComplete());
		}));
		// The second plays once the first has been spoken, in frames of the world.
		ASSERT_TRUE(PumpUntil(
			[&] {
				Manager->Tick(TestFrame);
				Harness.Frame(TestFrame);
			},
			[&] { return Started.Num() >= 2; }));
		EXPECT_EQ(Started, TArray<int32>({0, 1}));
		EXPECT_EQ(Validations.Num(), 2);
		EXPECT_FALSE(Log.Contains(TEXT("dropped after waiting")));
		EXPECT_TRUE(Log.Contains(TEXT("Sentence 0 sent again to the restarted local server")));
		EXPECT_TRUE(Log.Contains(TEXT("Sentence 1 sent again to the restarted local server")));
		Manager->Close();
		FPlatformProcess::WaitForProc(Manager->ServerProcess);
		AMetaHumanCharacter::StopAudio();
	}
	ForgetLocalCloud();
}
