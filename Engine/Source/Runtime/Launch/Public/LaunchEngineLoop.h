// Stand-in for the engine's launch module: the engine loop that hosts the
// client, its main entry and a test harness.
//
// FEngineLoop::Init starts the registered modules (Modules/ModuleManager.h),
// makes GEngine (game viewport, engine subsystems), the game instance of
// the project's class ([/Script/EngineSettings.GameMapsSettings]
// GameInstanceClass in Config/DefaultEngine.ini, else UGameInstance; its Init
// runs before the first map), and loads the default map (GameDefaultMap).
//
// One frame, FEngineLoop::Tick(DeltaTime), always in this order:
//   1. the game-thread task queue (AsyncTask(ENamedThreads::GameThread, ...)),
//   2. the core ticker (FTSTicker::GetCoreTicker()),
//   3. the world: its clock advances by DeltaTime; every actor in spawn order
//      (player controllers process their input first), each followed by its
//      components; then the world's latent actions; then its timers,
//   4. the tickable objects (FTickableGameObject), in the order they were made,
//   5. the viewport's widgets (FVeskFrameHooks::OnTickViewportWidgets), then
//      the game viewport draws: a requested screenshot is delivered
//      (UGameViewportClient::OnScreenshotCaptured()),
//   6. end of frame: a level change asked for by OpenLevel (PreLoadMap; the
//      map's package loads step by step, its percentage readable through
//      GetAsyncLoadPercentage; the old world's actors end play and are
//      dropped, the new map begins play, the game instance stays;
//      PostLoadMapWithWorld), then garbage collection when the level
//      changed or 60 s of summed DeltaTime passed since the last one.
// Every step gets the same DeltaTime.
#pragma once

#include "CoreMinimal.h"
#include "Misc/ProgramFlags.h"

class UGameInstance;
class UWorld;
class FJsonObject;

class FEngineLoop
{
public:
	FEngineLoop() = default;
	~FEngineLoop();
	FEngineLoop(const FEngineLoop&) = delete;
	FEngineLoop& operator=(const FEngineLoop&) = delete;

	// Command line (FCommandLine) and project folder are already set. Returns
	// 0, or non-zero when the default map cannot be loaded.
	int32 Init();
	void Tick(float DeltaTime);
	// Tears the world down, shuts the game instance down, deinitializes the
	// engine subsystems, shuts the modules down and collects what is left.
	void Exit();

	bool IsInitialized() const { return bInitialized; }
	UGameInstance* GetGameInstance() const;
	UWorld* GetWorld() const;
	uint64 GetFrameCount() const { return FrameCount; }
	// Seconds of summed DeltaTime since Init.
	double GetTotalTime() const { return TotalTime; }
	int32 GetNumGarbageCollections() const { return NumGarbageCollections; }

	// Periodic garbage collection interval in seconds of summed DeltaTime.
	static constexpr double GarbageCollectionInterval = 60.0;

private:
	bool LoadMap(const FString& URL);
	void LoadMapPackage(const FString& MapName, const FString& MapPath, const FJsonObject& MapAsset);
	void CollectGarbageNow();

	bool bInitialized = false;
	uint64 FrameCount = 0;
	double TotalTime = 0;
	double TimeSinceGC = 0;
	int32 NumGarbageCollections = 0;
	int32 RootProviderHandle = -1;
};

// The client's main: sets the command line from argv, makes the log folder
// and opens Saved/Logs/<ProjectName>.log (-ProjectName=, else the primary
// game module's project name, else the program's file name), runs frames at a fixed rate (-FPS=<n>,
// default 30) until an exit is requested (FPlatformMisc::RequestExit,
// SIGTERM or SIGINT, or -RunFor=<seconds> of frame time), then shuts down
// cleanly. Returns 0 on a clean exit (or the code given to
// RequestExitWithStatus), 1 when start-up fails.
int32 VeskEngineMain(int32 ArgC, char** ArgV);

// The flags VeskEngineMain and the engine loop read (-ProjectDir=, -FPS=, ...),
// for a program's FVeskProgramFlags.
std::vector<FVeskProgramFlag> VeskEngineProgramFlags();
