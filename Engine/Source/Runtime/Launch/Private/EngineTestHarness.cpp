/*
 * Starts, steps and stops one engine loop under a test's own project folder and command line, and
 * makes throwaway copies of project folders. The constructor swaps the process-wide command line
 * and folder before Start runs Init; the frame methods then feed Tick the DeltaTimes. The
 * destructor stops the loop first and only then puts the settings back, so shutdown still sees the
 * test's folder and command line.
 */
#include "EngineTestHarness.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformTime.h"
#include "Misc/CommandLine.h"
#include "Misc/Paths.h"

#include <chrono>
#include <filesystem>
#include <stdlib.h>

FVeskEngineTestHarness::FVeskEngineTestHarness(const FString& ProjectDir, const FString& CommandLine)
{
	PreviousCommandLine = FCommandLine::Get();
	FCommandLine::Set(*CommandLine);
	FPaths::SetProjectDirForTesting(ProjectDir);
	VeskResetEngineExitRequest();
}

FVeskEngineTestHarness::~FVeskEngineTestHarness()
{
	Stop();
	FPaths::SetProjectDirForTesting(FString());
	FCommandLine::Set(*PreviousCommandLine);
}

bool FVeskEngineTestHarness::Start()
{
	// Set before Init, so Stop calls Exit even when the default map fails to load and the engine
	// is already half up.
	bStarted = true;
	return EngineLoop.Init() == 0;
}

void FVeskEngineTestHarness::Stop()
{
	if (bStarted)
	{
		EngineLoop.Exit();
		bStarted = false;
	}
}

void FVeskEngineTestHarness::Frame(float DeltaTime)
{
	EngineLoop.Tick(DeltaTime);
}

void FVeskEngineTestHarness::Frames(int32 Count, float DeltaTime)
{
	for (int32 Index = 0; Index < Count; ++Index)
	{
		EngineLoop.Tick(DeltaTime);
	}
}

bool FVeskEngineTestHarness::RunUntil(TFunctionRef<bool()> Condition, float DeltaTime, int32 MaxFrames, double RealTimeLimitSeconds)
{
	// The wall clock, not FPlatformTime: tests may have installed a fake clock.
	const auto Start = std::chrono::steady_clock::now();
	for (int32 Frame = 0; Frame < MaxFrames; ++Frame)
	{
		if (Condition())
		{
			return true;
		}
		if (std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count() > RealTimeLimitSeconds)
		{
			return false;
		}
		EngineLoop.Tick(DeltaTime);
	}
	// The last permitted frame may have made the condition true, so it is asked once more.
	return Condition();
}

void FVeskEngineTestHarness::RunFor(double Seconds, float DeltaTime)
{
	// The 1e-9 keeps rounding in the summed steps from costing an extra frame. DeltaTime must be
	// above zero, or the total never reaches End.
	const double End = EngineLoop.GetTotalTime() + Seconds - 1e-9;
	while (EngineLoop.GetTotalTime() < End)
	{
		EngineLoop.Tick(DeltaTime);
	}
}

APlayerController* FVeskEngineTestHarness::GetPlayerController() const
{
	UWorld* World = GetWorld();
	return World ? World->GetFirstPlayerController() : nullptr;
}

FVeskTestProjectCopy::FVeskTestProjectCopy(const char* SourceDir)
{
	char Template[] = "/tmp/vesk-project-XXXXXX";
	const char* Made = mkdtemp(Template);
	check(Made != nullptr);
	std::filesystem::copy(SourceDir, Made, std::filesystem::copy_options::recursive);
	Dir = FString(UTF8_TO_TCHAR(Made)) + TEXT("/");
}

FVeskTestProjectCopy::~FVeskTestProjectCopy()
{
	std::error_code Error;
	std::filesystem::remove_all(std::filesystem::path(TCHAR_TO_UTF8(*Dir)), Error);
}
