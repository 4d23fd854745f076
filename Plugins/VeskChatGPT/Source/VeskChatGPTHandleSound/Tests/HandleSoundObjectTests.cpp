// The sound object of content: microphone capture from the file microphone in
// engine time (50 ms polls, the bytes as captured), the system voice speaking
// to the null audio device, and what each does when its service is missing.
#include "VeskChatGPTHandleSoundObject.h"

#include "EngineTestHarness.h"
#include "Engine/World.h"
#include "HAL/PlatformTime.h"
#include "Interfaces/VoiceCapture.h"
#include "Logging/LogCapture.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "UObject/GarbageCollection.h"
#include "UObject/StrongObjectPtr.h"
#include "Windows/Sapi.h"
#include "Windows/VeskAudioDevice.h"
#include "Windows/VeskEspeakVoice.h"

#include "Async/TaskGraphInterfaces.h"

#include "VeskTestWave.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

// Counts what the sound object broadcasts. It is a UObject because dynamic delegates bind to
// reflected functions of one.
class USoundListener : public UObject
{
	VESK_CLASS(USoundListener, UObject)

public:
	int32 Successes = 0;
	TArray<FString> Failures;
	int32 DataSeen = 0;

	void HandleSuccess(const TArray<FString>& InData, FString InMsg)
	{
		++Successes;
		// Adds up array entries and text length over all calls, so zero proves that every success
		// came with an empty array and an empty text.
		DataSeen += InData.Num() + InMsg.Len();
	}
	void HandleFailure(const TArray<FString>& InData, FString InMsg) { Failures.Add(InMsg); }
};

// Registers both handlers by name, which AddDynamic in the fixture relies on.
IMPLEMENT_VESK_CLASS(USoundListener, "/Script/VeskChatGPTHandleSoundTests")
{
	VESK_FUNCTION(HandleSuccess);
	VESK_FUNCTION(HandleFailure);
}

namespace
{
	std::string Utf8(const FString& Text) { return std::string(TCHAR_TO_UTF8(*Text)); }

	// A capture that says more is ready than it then writes.
	class FShortCapture final : public IVoiceCapture
	{
	public:
		virtual bool Init(const FString&, int32, int32) override { return true; }
		virtual void Shutdown() override {}
		virtual bool Start() override { return true; }
		virtual void Stop() override {}
		virtual bool IsCapturing() override { return true; }
		virtual EVoiceCaptureState::Type GetCaptureState(uint32& OutAvailableVoiceData) const override
		{
			// Announces 100 bytes on every poll, while GetVoiceData below delivers 60 sevens; the
			// other 40 must not show up in the caller's array.
			OutAvailableVoiceData = 100;
			return EVoiceCaptureState::Ok;
		}
		virtual EVoiceCaptureState::Type GetVoiceData(uint8* OutVoiceBuffer, uint32 InVoiceBufferSize, uint32& OutBytesWritten) override
		{
			std::memset(OutVoiceBuffer, 7, 60);
			OutBytesWritten = 60;
			return EVoiceCaptureState::Ok;
		}
	};

	// Gives each test a running engine on a private copy of the test project, one sound object,
	// and a listener bound to both of its events. Speech results arrive only while a test pumps
	// the game thread, so tests wait with PumpUntil and not by sleeping.
	class HandleSound : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			char Template[] = "/tmp/vesk-sound-XXXXXX";
			const char* Made = mkdtemp(Template);
			ASSERT_NE(Made, nullptr);
			Dir = Made;
			// A copy, so that files a test writes do not land in the source tree.
			std::filesystem::copy(std::filesystem::path(VESK_TEST_SOURCE_DIR) / "Tests" / "Project", Dir, std::filesystem::copy_options::recursive);
			setenv("VESK_AUDIO_DEVICE", "null", 1);
			// The list of played sounds outlives a single test; without clearing it, the counts
			// below would include earlier speeches.
			FVeskAudioDevice::ClearPlayed();
			Harness = MakeUnique<FVeskEngineTestHarness>(FString(UTF8_TO_TCHAR(Made)) + TEXT("/"));
			ASSERT_TRUE(Harness->Start());
			Listener.Reset(NewObject<USoundListener>());
			Sound.Reset(UChatGPTHandleSoundObject::CreateObject(Harness->GetWorld(), nullptr, nullptr));
			ASSERT_NE(Sound.Get(), nullptr);
			Sound->OnSuccess.AddDynamic(Listener.Get(), &USoundListener::HandleSuccess);
			Sound->OnFailure.AddDynamic(Listener.Get(), &USoundListener::HandleFailure);
		}
		void TearDown() override
		{
			// Every queued speech has ended before the voice switches go back.
			PumpUntil([this] { return !Sound.IsValid() || !Sound->PauseSpeak(); });
			VeskSetComAvailable(true);
			VeskSetSpeechVoiceInstalled(true);
			// The capture test installs a clock that is a local of its body, so the pointer to it
			// must not stay for the next test.
			FPlatformTime::SetClock(nullptr);
			unsetenv("VESK_MIC_FILE");
			// The strong pointers go while the engine still runs; the collection after Stop can
			// then destroy the objects.
			Sound.Reset();
			Listener.Reset();
			if (Harness)
			{
				Harness->Stop();
			}
			CollectGarbage();
			std::error_code Error;
			// The error_code form does not throw, so a folder that cannot be removed does not fail
			// the test.
			std::filesystem::remove_all(Dir, Error);
		}

		// Runs the game thread's posted work until Done or 30 s pass.
		bool PumpUntil(const std::function<bool()>& Done)
		{
			// Real time on purpose: the limit has to run out even when the engine's clock is a
			// fake one.
			const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
			while (!Done())
			{
				if (std::chrono::steady_clock::now() > Limit)
				{
					return false;
				}
				// The worker only posts its result to the game thread; this call is what delivers
				// it to the listener. The short sleep below leaves the worker time to get on.
				FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			}
			return true;
		}

		// Successes and failures together, so a wait ends on either result and a wrong one shows
		// at once instead of after 30 s.
		int32 Events() const { return Listener->Successes + Listener->Failures.Num(); }

		std::filesystem::path Dir;
		TUniquePtr<FVeskEngineTestHarness> Harness;
		TStrongObjectPtr<USoundListener> Listener;
		TStrongObjectPtr<UChatGPTHandleSoundObject> Sound;
	};
}

TEST_F(HandleSound, CreateObjectTakesItsOuterAndRefusesOtherClasses)
{
	EXPECT_EQ(Sound->GetOuter(), Harness->GetWorld());
	EXPECT_EQ(Sound->GetClass(), UChatGPTHandleSoundObject::StaticClass());
	// With a parent given, the outer is the parent and not the world passed as context.
	UChatGPTHandleSoundObject* Child = UChatGPTHandleSoundObject::CreateObject(Harness->GetWorld(), nullptr, Listener.Get());
	ASSERT_NE(Child, nullptr);
	EXPECT_EQ(Child->GetOuter(), Listener.Get());
	// A valid class, but not derived from the sound object, so nothing is created.
	EXPECT_EQ(UChatGPTHandleSoundObject::CreateObject(Harness->GetWorld(), USoundListener::StaticClass(), nullptr), nullptr);
	EXPECT_EQ(UChatGPTHandleSoundObject::CreateObject(nullptr, nullptr, nullptr), nullptr);
}

TEST_F(HandleSound, CaptureDeliversTheFileMicrophoneInFiftyMillisecondPolls)
{
	// Counting values make a lost, repeated or shifted block visible in the byte comparison.
	const TArray<uint8> Pcm = VeskTestWave::CountingPcm(16000);
	const std::string File = (Dir / "mic.wav").string();
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(VeskTestWave::MonoWav(Pcm, 16000), *FString(UTF8_TO_TCHAR(File.c_str()))));
	setenv("VESK_MIC_FILE", File.c_str(), 1);
	FVeskFakeClock Clock;
	// Set before the capture starts, so the file microphone runs in the test's time from its first
	// sample.
	FPlatformTime::SetClock(&Clock);

	TArray<uint8> Data = {1, 2, 3};
	ASSERT_TRUE(Sound->StartAudioCapture(Harness->GetWorld(), Data));
	EXPECT_EQ(Data.Num(), 0);
	TArray<int32> Polls;
	// Twenty frames carry the whole second; the limit of 40 leaves room for empty ones and still
	// ends the loop when nothing arrives.
	for (int32 Frame = 0; Frame < 40 && Data.Num() < Pcm.Num(); ++Frame)
	{
		// Time moves before the frame runs, so the poll in that frame finds 50 ms of sound ready.
		Clock.Advance(0.05);
		const int32 Before = Data.Num();
		Harness->Frame(0.05f);
		Polls.Add(Data.Num() - Before);
	}
	// One second in twenty polls of 1600 bytes (50 ms of 16 kHz 16-bit mono).
	ASSERT_EQ(Data.Num(), Pcm.Num());
	EXPECT_TRUE(std::memcmp(Data.GetData(), Pcm.GetData(), (size_t)Pcm.Num()) == 0);
	int32 NonEmpty = 0;
	for (int32 Poll : Polls)
	{
		// A frame may bring nothing, but never part of a block: 0.05 s * 16000 samples * 2 bytes =
		// 1600.
		EXPECT_TRUE(Poll == 0 || Poll == 1600) << Poll;
		NonEmpty += Poll > 0 ? 1 : 0;
	}
	EXPECT_EQ(NonEmpty, 20);

	Sound->StopAudioCapture(Harness->GetWorld());
	EXPECT_FALSE(Sound->GetAudioCaptureHandle().IsValid());
	EXPECT_FALSE(Harness->GetWorld()->GetTimerManager().TimerExists(Sound->GetCaptureTimerHandle()));
	// Half a second more after the stop: a timer left behind would now append to Data.
	Clock.Advance(0.5);
	Harness->Frames(10, 0.05f);
	EXPECT_EQ(Data.Num(), Pcm.Num());
}

TEST_F(HandleSound, CaptureKeepsOnlyTheBytesTheCaptureWrote)
{
	TArray<uint8> Data = {9};
	FVeskAudioCaptureHandle Handle(&Data);
	// Put in directly in place of Start, so neither voice support nor a device is needed.
	Handle.VoiceCapture = MakeShared<FShortCapture>();
	Handle.CaptureAudioData();
	Handle.CaptureAudioData();
	// 1 byte from before plus 60 from each of two polls; keeping the announced 100 each time would
	// give 201.
	ASSERT_EQ(Data.Num(), 121);
	EXPECT_EQ(Data[0], 9);
	EXPECT_EQ(Data[120], 7);
}

TEST_F(HandleSound, WithoutVoiceSupportCaptureLogsHowToSwitchItOn)
{
	// Switched off after the engine has started, so the setting has to take effect when the
	// capture is created.
	GConfig->SetBool(TEXT("Voice"), TEXT("bEnabled"), false, FPaths::ProjectConfigDir() + TEXT("DefaultEngine.ini"));
	FVeskLogCapture Log;
	// Stopping what never started changes nothing and says nothing.
	Sound->StopAudioCapture(Harness->GetWorld());
	EXPECT_EQ(Log.Num(), 0);
	TArray<uint8> Data = {1, 2};
	EXPECT_FALSE(Sound->StartAudioCapture(Harness->GetWorld(), Data));
	// The two old bytes are gone although the capture never started.
	EXPECT_EQ(Data.Num(), 0);
	TArray<FString> Lines;
	for (const FVeskLogLine& Line : Log.Lines())
	{
		EXPECT_EQ(Line.Verbosity, ELogVerbosity::Warning);
		Lines.Add(Line.Message);
	}
	const TArray<FString> Expected = {TEXT("Need [Config/DefaultEngine.ini] Add :"), TEXT("[Voice]"), TEXT("bEnabled=true"), TEXT("Voice needs to be enabled in default configuration.")};
	EXPECT_EQ(Lines, Expected);
	// Comes after the lines were collected, so whatever a missing world logs does not disturb the
	// comparison above.
	EXPECT_FALSE(Sound->StartAudioCapture(nullptr, Data));
}

TEST_F(HandleSound, SpeakingPlaysTheVoiceForTheLengthOfItsSound)
{
	// No text was ever spoken, so there is no speak handle yet and both calls simply return false.
	EXPECT_FALSE(Sound->PauseSpeak());
	EXPECT_FALSE(Sound->ResumeSpeak());
	const FString Text = TEXT("Hello there.");
	Sound->TextToSpeakAsync(Text, 0, 65636);
	// While it speaks, its voice can be paused and resumed.
	ASSERT_TRUE(PumpUntil([this] { return Sound->PauseSpeak() || Events() > 0; }));
	// The speech is short and may end between the two calls, in which case Resume finds no voice;
	// the event counts as a pass then.
	EXPECT_TRUE(Sound->ResumeSpeak() || Events() > 0);
	ASSERT_TRUE(PumpUntil([this] { return Events() == 1; }));
	EXPECT_EQ(Listener->Successes, 1);
	EXPECT_EQ(Listener->DataSeen, 0);

	const TArray<FVeskPlayedSound> Played = FVeskAudioDevice::GetPlayed();
	ASSERT_EQ(Played.Num(), 1);
	// The volume's low 16 bits reach the voice (65636 is 100), the rate unchanged.
	EXPECT_EQ(Utf8(Played[0].Path), "SAPI voice: rate 0, volume 100: Hello there.");
	EXPECT_TRUE(Played[0].bCompleted);
	// As long as the same text spoken by the same voice (espeak-ng varies by a few samples between runs).
	std::vector<int16_t> Samples;
	ASSERT_TRUE(VeskSpeakWithEspeak("Hello there.", "en", 22050, Samples, 175));
	EXPECT_GT(Played[0].Seconds, 0.3);
	// 0.005 s is about 110 samples at 22050 per second, enough for the small variation between
	// runs.
	EXPECT_NEAR(Played[0].Seconds, Samples.size() / 22050.0, 0.005);

	// An empty text speaks nothing and still ends with one OnSuccess.
	Sound->TextToSpeakAsync(FString(), 3, 50);
	ASSERT_TRUE(PumpUntil([this] { return Events() == 2; }));
	EXPECT_EQ(Listener->Successes, 2);
	// Still the one sound from before: the empty text reached the success event without playing
	// anything.
	EXPECT_EQ(FVeskAudioDevice::GetPlayed().Num(), 1);
	EXPECT_EQ(Listener->Failures.Num(), 0);
}

TEST_F(HandleSound, ASpeechThatCannotStartIsAFailure)
{
	FVeskLogCapture Log;
	VeskSetComAvailable(false);
	Sound->TextToSpeakAsync(TEXT("Nothing."), 0, 100);
	ASSERT_TRUE(PumpUntil([this] { return Events() == 1; }));
	// Switched back only after the failure arrived. The worker meets the switch when its job runs,
	// not when TextToSpeakAsync is called, so an earlier change could let the first text be
	// spoken.
	VeskSetComAvailable(true);
	VeskSetSpeechVoiceInstalled(false);
	Sound->TextToSpeakAsync(TEXT("Nothing either."), 0, 100);
	ASSERT_TRUE(PumpUntil([this] { return Events() == 2; }));
	VeskSetSpeechVoiceInstalled(true);

	EXPECT_EQ(Listener->Successes, 0);
	ASSERT_EQ(Listener->Failures.Num(), 2);
	EXPECT_EQ(Listener->Failures[0], FString(TEXT("The speech engine could not start (CoInitialize failed).")));
	EXPECT_EQ(Listener->Failures[1], FString(TEXT("The system voice could not be created.")));
	// One error line for each failure, written by BroadcastFailure beside the event.
	EXPECT_EQ(Log.Count(ELogVerbosity::Error), 2);
	EXPECT_EQ(FVeskAudioDevice::GetPlayed().Num(), 0);
}

TEST_F(HandleSound, AnObjectGoneWhileItSpeaksHearsNothingAndBreaksNothing)
{
	Sound->TextToSpeakAsync(TEXT("Going."), 0, 100);
	// Drops the only strong reference, so the collection destroys the object while its job is
	// queued or speaking. The job keeps the speak handle alive and finishes on it.
	Sound.Reset();
	CollectGarbage();
	// No event can signal the end here, so the test waits for the sound to appear in the device's
	// list.
	ASSERT_TRUE(PumpUntil([] { return FVeskAudioDevice::GetPlayed().Num() == 1; }));
	FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
	EXPECT_EQ(Events(), 0);
}
