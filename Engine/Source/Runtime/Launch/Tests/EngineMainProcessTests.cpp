// VeskEngineMain as a real process: the test host runs the test project.
#include "EngineTestTypes.h"
#include "HAL/PlatformProcess.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <gtest/gtest.h>
#include <chrono>
#include <csignal>
#include <thread>

namespace
{
	// The load result is ignored, so a log that does not exist yet simply lacks the text a caller
	// looks for. That lets the SIGTERM test poll it while the child starts. ProjectName must match
	// the log's file name; the default fits the tests that pass -ProjectName=ZARU.
	FString LogOf(const FTestProjectDir& Project, const TCHAR* ProjectName = TEXT("ZARU"))
	{
		FString Text;
		FFileHelper::LoadFileToString(Text, *(Project.Get() + TEXT("Saved/Logs/") + ProjectName + TEXT(".log")));
		return Text;
	}

	// Waits for the process to end; the bound only stops a hung child.
	bool WaitForExit(FProcHandle& Handle, int32& ReturnCode, double Seconds = 60.0)
	{
		const auto Start = std::chrono::steady_clock::now();
		while (!FPlatformProcess::GetProcReturnCode(Handle, &ReturnCode))
		{
			if (std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count() > Seconds)
			{
				// ReturnCode holds no usable exit code on this path, so callers must stop when the
				// result is false.
				FPlatformProcess::TerminateProc(Handle);
				return false;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		return true;
	}
}

TEST(VeskEngineMain, ExitsCleanlyAfterRunFor)
{
	FTestProjectDir Project;
	// No -ProjectName is given here, which is why the log below is looked up as VeskTestGame.
	const FString Parms = FString::Printf(TEXT("-ProjectDir=\"%s\" -RunFor=0.5 -FPS=100"), *Project.Get());
	FProcHandle Handle = FPlatformProcess::CreateProc(TEXT(VESK_LAUNCH_TEST_HOST), *Parms, false, true, true, nullptr, 0, nullptr, nullptr);
	ASSERT_TRUE(Handle.IsValid());
	// Starts at -1, which matches neither expected exit code (0 or 1), so a value that was never
	// filled in cannot pass.
	int32 ReturnCode = -1;
	ASSERT_TRUE(WaitForExit(Handle, ReturnCode));
	EXPECT_EQ(ReturnCode, 0);
	// The log is named after the primary game module's project.
	const FString Log = LogOf(Project, TEXT("VeskTestGame"));
	EXPECT_TRUE(Log.Contains(TEXT("Loading map TestMap")));
	EXPECT_TRUE(Log.Contains(TEXT("-RunFor=0.5 reached")));
	// 0.5 seconds at 100 frames per second gives 50 frames. Change -RunFor or -FPS and this text
	// has to follow.
	EXPECT_TRUE(Log.Contains(TEXT("VeskTestGame exited cleanly after 50 frames")));
	// FVeskTestGameModule writes this line and the next. The child's TestEvents() array is out of
	// reach from this process, so the log is the evidence.
	EXPECT_TRUE(Log.Contains(TEXT("Test module started")));
	EXPECT_TRUE(Log.Contains(TEXT("Test module shut down")));
	FPlatformProcess::CloseProc(Handle);
}

TEST(VeskEngineMain, ExitsCleanlyOnSigterm)
{
	FTestProjectDir Project;
	// Without -RunFor the run has no time limit of its own, so the signal is what ends it.
	const FString Parms = FString::Printf(TEXT("-ProjectDir=\"%s\" -FPS=200 -ProjectName=ZARU"), *Project.Get());
	uint32 Pid = 0;
	FProcHandle Handle = FPlatformProcess::CreateProc(TEXT(VESK_LAUNCH_TEST_HOST), *Parms, false, true, true, &Pid, 0, nullptr, nullptr);
	ASSERT_TRUE(Handle.IsValid());
	ASSERT_NE(Pid, 0u);
	// Signal once the map is loaded, so the loop (not start-up) receives it.
	const auto Start = std::chrono::steady_clock::now();
	while (!LogOf(Project).Contains(TEXT("Loading map TestMap")) && FPlatformProcess::IsProcRunning(Handle) &&
		std::chrono::steady_clock::now() - Start < std::chrono::seconds(60))
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	// The wait also ends when the child exits early. Checking again here keeps the signal from
	// going to a process that is already gone.
	ASSERT_TRUE(FPlatformProcess::IsProcRunning(Handle));
	kill(pid_t(Pid), SIGTERM);
	int32 ReturnCode = -1;
	ASSERT_TRUE(WaitForExit(Handle, ReturnCode));
	EXPECT_EQ(ReturnCode, 0);
	const FString Log = LogOf(Project);
	EXPECT_TRUE(Log.Contains(TEXT("Exit requested")));
	EXPECT_TRUE(Log.Contains(TEXT("ZARU exited cleanly")));
	FPlatformProcess::CloseProc(Handle);
}

TEST(VeskEngineMain, FailsWithoutADefaultMap)
{
	FTestProjectDir Project;
	// Must happen before the process starts. It replaces the whole ini, but only in this test's
	// temporary copy of the project.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("[/Script/EngineSettings.GameMapsSettings]\nGameDefaultMap=/Game/Maps/Missing\n"), *(Project.Get() + TEXT("Config/DefaultEngine.ini"))));
	const FString Parms = FString::Printf(TEXT("-ProjectDir=\"%s\" -RunFor=1 -ProjectName=ZARU"), *Project.Get());
	FProcHandle Handle = FPlatformProcess::CreateProc(TEXT(VESK_LAUNCH_TEST_HOST), *Parms, false, true, true, nullptr, 0, nullptr, nullptr);
	ASSERT_TRUE(Handle.IsValid());
	int32 ReturnCode = -1;
	ASSERT_TRUE(WaitForExit(Handle, ReturnCode));
	EXPECT_EQ(ReturnCode, 1);
	EXPECT_TRUE(LogOf(Project).Contains(TEXT("Failed to load map /Game/Maps/Missing")));
	FPlatformProcess::CloseProc(Handle);
}
