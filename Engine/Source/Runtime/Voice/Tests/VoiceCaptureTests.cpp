// The voice capture stand-in: switched on by the project's engine
// configuration, paced by the engine clock, fed by the file microphone with
// every byte once and in order.
#include "VoiceModule.h"
#include "Windows/VeskAudioDevice.h"

#include "HAL/PlatformTime.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include "VeskTestWave.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
	// Gives each test its own project directory and a clock that moves only when told to, so byte
	// counts are exact rather than dependent on machine speed.
	class VoiceCapture : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The process id and test name keep parallel runs and neighbouring tests from sharing
			// a configuration file.
			Dir = std::filesystem::temp_directory_path() / ("vesk-voice-capture-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
			std::filesystem::create_directories(Dir / "Config");
			FPaths::SetProjectDirForTesting(FString(Dir.string().c_str()) + TEXT("/"));
			setenv("VESK_AUDIO_DEVICE", "null", 1);
			FPlatformTime::SetClock(&Clock);
		}
		void TearDown() override
		{
			// The clock is a member of this fixture, so the platform must let go of it before the
			// fixture is destroyed.
			FPlatformTime::SetClock(nullptr);
			unsetenv("VESK_MIC_FILE");
			// This has to come before the project directory is reset, because the path of the file
			// to unload is built from that directory.
			GConfig->UnloadFile(FPaths::ProjectConfigDir() + TEXT("DefaultEngine.ini"));
			FPaths::SetProjectDirForTesting(FString());
			std::filesystem::remove_all(Dir);
		}
		void EnableVoice(const char* Value)
		{
			std::ofstream(Dir / "Config/DefaultEngine.ini") << "[Voice]\nbEnabled=" << Value << "\n";
		}

		std::filesystem::path Dir;
		FVeskFakeClock Clock;
	};
}

TEST_F(VoiceCapture, MadeOnlyWhenTheEngineConfigurationSwitchesVoiceOn)
{
	EXPECT_FALSE(FVoiceModule::Get().CreateVoiceCapture(FString()).IsValid());
	EnableVoice("false");
	EXPECT_FALSE(FVoiceModule::Get().CreateVoiceCapture(FString()).IsValid());
	// Drops the configuration already loaded, so the next check sees the rewritten file instead of
	// the earlier false.
	GConfig->UnloadFile(FPaths::ProjectConfigDir() + TEXT("DefaultEngine.ini"));
	EnableVoice("true");
	EXPECT_TRUE(FVoiceModule::Get().CreateVoiceCapture(FString()).IsValid());
	// Only the default device exists.
	EXPECT_FALSE(FVoiceModule::Get().CreateVoiceCapture(TEXT("Other device")).IsValid());
}

TEST_F(VoiceCapture, HandsOutTheFileMicrophoneByEngineTimeEveryByteOnce)
{
	EnableVoice("true");
	const TArray<uint8> Pcm = VeskTestWave::CountingPcm(16000);
	const std::string File = (Dir / "mic.wav").string();
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(VeskTestWave::MonoWav(Pcm, 16000), *FString(File.c_str())));
	setenv("VESK_MIC_FILE", File.c_str(), 1);
	TSharedPtr<IVoiceCapture> Capture = FVoiceModule::Get().CreateVoiceCapture(FString(), 16000, 1);
	ASSERT_TRUE(Capture.IsValid());

	// Starts at a nonzero value so that the zero expected below proves the call wrote it.
	uint32 Available = 7;
	EXPECT_EQ(Capture->GetCaptureState(Available), EVoiceCaptureState::NotCapturing);
	EXPECT_EQ(Available, 0u);
	ASSERT_TRUE(Capture->Start());
	EXPECT_EQ(Capture->GetCaptureState(Available), EVoiceCaptureState::NoData);

	TArray<uint8> Got;
	uint8 Buffer[4096];
	// 50 ms of engine time is 1600 bytes; a small buffer takes part of it.
	Clock.Advance(0.05);
	EXPECT_EQ(Capture->GetCaptureState(Available), EVoiceCaptureState::Ok);
	EXPECT_EQ(Available, 1600u);
	uint32 Written = 0;
	// The odd size checks the rounding to whole 2-byte frames; 600 of the 1600 bytes stay for the
	// next read.
	EXPECT_EQ(Capture->GetVoiceData(Buffer, 1001, Written), EVoiceCaptureState::Ok);
	EXPECT_EQ(Written, 1000u);
	Got.Append(Buffer, (int32)Written);
	// The first pass does not advance the clock and only drains the 600 bytes left over. The other
	// 24 add 0.05 s each, which with the first advance makes 1.25 s, or 40000 bytes at 32000 per
	// second.
	for (int32 Step = 0; Step < 25; ++Step)
	{
		if (Step > 0)
		{
			Clock.Advance(0.05);
		}
		// Ends because the clock stands still inside the loop: once the ready bytes are taken, the
		// state turns to NoData.
		while (Capture->GetCaptureState(Available) == EVoiceCaptureState::Ok)
		{
			ASSERT_EQ(Capture->GetVoiceData(Buffer, sizeof(Buffer), Written), EVoiceCaptureState::Ok);
			Got.Append(Buffer, (int32)Written);
		}
	}
	// 1.25 s: the whole second of the file, then silence.
	ASSERT_EQ(Got.Num(), 40000);
	EXPECT_TRUE(std::memcmp(Got.GetData(), Pcm.GetData(), (size_t)Pcm.Num()) == 0);
	for (int32 i = Pcm.Num(); i < Got.Num(); ++i)
	{
		ASSERT_EQ(Got[i], 0) << i;
	}
	Capture->Stop();
	// Time passing after Stop must not make new bytes available.
	Clock.Advance(1.0);
	EXPECT_EQ(Capture->GetCaptureState(Available), EVoiceCaptureState::NotCapturing);
	EXPECT_EQ(Capture->GetVoiceData(Buffer, sizeof(Buffer), Written), EVoiceCaptureState::NotCapturing);
	EXPECT_EQ(Written, 0u);
}
