// Drives the engine loop in tests: a project folder, chosen DeltaTimes,
// frames until a condition holds. Time inside the engine only moves by the
// DeltaTimes given; the real-time bound only stops a test that would hang.
#pragma once

#include "CoreMinimal.h"
#include "LaunchEngineLoop.h"

class UWorld;
class UGameInstance;
class APlayerController;

class FVeskEngineTestHarness
{
public:
	// Uses ProjectDir as the project folder (FPaths::SetProjectDirForTesting)
	// and CommandLine as the command line. Nothing starts until Start.
	explicit FVeskEngineTestHarness(const FString& ProjectDir, const FString& CommandLine = FString());
	~FVeskEngineTestHarness();

	// FEngineLoop::Init; false when it fails.
	bool Start();
	void Stop();

	void Frame(float DeltaTime);
	void Frames(int32 Count, float DeltaTime);
	// Runs frames of DeltaTime until Condition() is true (checked before each
	// frame) or MaxFrames ran or RealTimeLimitSeconds of wall time passed.
	// True when the condition held.
	bool RunUntil(TFunctionRef<bool()> Condition, float DeltaTime = 1.f / 30.f, int32 MaxFrames = 100000, double RealTimeLimitSeconds = 30.0);
	// Frames until Seconds of summed DeltaTime have run.
	void RunFor(double Seconds, float DeltaTime = 1.f / 30.f);

	FEngineLoop& GetEngineLoop() { return EngineLoop; }
	UWorld* GetWorld() const { return EngineLoop.GetWorld(); }
	UGameInstance* GetGameInstance() const { return EngineLoop.GetGameInstance(); }
	APlayerController* GetPlayerController() const;

private:
	FEngineLoop EngineLoop;
	FString PreviousCommandLine;
	bool bStarted = false;
};

// A copy of a test project folder (SourceDir, UTF-8) in a fresh folder under
// /tmp, removed again with this object. Get() is the copy, ending in '/'.
class FVeskTestProjectCopy
{
public:
	explicit FVeskTestProjectCopy(const char* SourceDir);
	~FVeskTestProjectCopy();
	FVeskTestProjectCopy(const FVeskTestProjectCopy&) = delete;
	FVeskTestProjectCopy& operator=(const FVeskTestProjectCopy&) = delete;

	const FString& Get() const { return Dir; }

private:
	FString Dir;
};
