/*
 * Hosts the engine from the command line to the exit code: start-up, map loading, the fixed frame
 * order, garbage collection and shutdown. VeskEngineMain prepares the log and the signal handlers,
 * calls Init once, ticks until an exit is requested or the run time is up, then calls Exit. Init
 * and Tick both load maps through LoadMap, at start-up and at the end of a frame. The shared state
 * hangs off GEngine, which is why only one loop can be initialized at a time.
 */
#include "LaunchEngineLoop.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "Engine/EngineLogs.h"
#include "Engine/GameViewportClient.h"
#include "Misc/App.h"
#include "Modules/ModuleManager.h"
#include "Content/VeskContent.h"
#include "Tickable.h"
#include "Async/TaskGraphInterfaces.h"
#include "Containers/Ticker.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "IPlatformFilePak.h"
#include "HAL/PlatformFileManager.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Logging/LogSinks.h"
#include "Misc/CommandLine.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "UObject/AsyncLoading.h"
#include "UObject/CoreUObjectDelegates.h"
#include "UObject/GarbageCollection.h"

#include <csignal>
#include <cstdio>

namespace
{
	const TCHAR* GameMapsSection = TEXT("/Script/EngineSettings.GameMapsSettings");

	FString EngineIni()
	{
		return FPaths::ProjectConfigDir() + TEXT("DefaultEngine.ini");
	}

	// A client with paks in Content/Paks reads its content through the pak
	// layer, which mounts them. The layer stays in the chain for good.
	void MountProjectPaks()
	{
		// A later loop in the same process finds the layer that an earlier one installed and adds
		// no second one.
		if (FPlatformFileManager::Get().FindPlatformFile(FPakPlatformFile::GetTypeName()))
		{
			return;
		}
		TArray<FString> Paks;
		IFileManager::Get().FindFiles(Paks, *(FPaths::ProjectContentDir() + TEXT("Paks/*.pak")), true, false);
		if (Paks.Num() == 0)
		{
			return;
		}
		FPakPlatformFile::FindOrInstall();
	}

	// "HallMap" -> the content path of the map asset of that name: Content/Maps
	// first, then anywhere in Content/. A path ("/Game/...") is taken as it is.
	FString FindMapAsset(const FString& MapName)
	{
		// A path is not checked for existence here; LoadMap finds that out when it reads the
		// asset.
		if (MapName.StartsWith(TEXT("/")))
		{
			return FVeskContent::GetPackagePath(MapName);
		}
		const FString InMaps = FString(TEXT("/Game/Maps/")) + MapName;
		if (FVeskContent::LoadAssetJson(InMaps).IsValid())
		{
			return InMaps;
		}
		// This slower search only runs when Content/Maps has no asset of the name. Another kind of
		// asset can share the file name, so the Type must be Map as well, and the first match in
		// list order wins.
		for (const FString& Asset : FVeskContent::ListAssets(TEXT("/Game")))
		{
			if (FPaths::GetCleanFilename(Asset).Equals(MapName, ESearchCase::IgnoreCase))
			{
				TSharedPtr<FJsonObject> Json = FVeskContent::LoadAssetJson(Asset);
				FString Type;
				if (Json.IsValid() && Json->TryGetStringField(TEXT("Type"), Type) && Type == TEXT("Map"))
				{
					return Asset;
				}
			}
		}
		return FString();
	}
}

namespace
{
	// The assets a map names: its game mode, its actors' classes and the
	// widgets of its level script.
	TArray<FString> MapDependencies(const FJsonObject& MapAsset)
	{
		TArray<FString> Paths;
		FString Path;
		if (MapAsset.TryGetStringField(TEXT("GameMode"), Path) && !Path.IsEmpty())
		{
			Paths.Add(Path);
		}
		auto AddClasses = [&Paths](const TArray<TSharedPtr<FJsonValue>>* Entries)
		{
			// Entries may be null when the map has no such array, and then nothing is added. Ten
			// actors of one class give a single path, so a class counts as one loading step
			// however often it is placed.
			for (int32 i = 0; Entries && i < Entries->Num(); ++i)
			{
				const TSharedPtr<FJsonObject>* Entry = nullptr;
				FString ClassPath;
				if ((*Entries)[i].IsValid() && (*Entries)[i]->TryGetObject(Entry) && (*Entry)->TryGetStringField(TEXT("Class"), ClassPath) && !ClassPath.IsEmpty())
				{
					Paths.AddUnique(ClassPath);
				}
			}
		};
		const TArray<TSharedPtr<FJsonValue>>* Actors = nullptr;
		AddClasses(MapAsset.TryGetArrayField(TEXT("Actors"), Actors) ? Actors : nullptr);
		const TSharedPtr<FJsonObject>* LevelScript = nullptr;
		const TArray<TSharedPtr<FJsonValue>>* Widgets = nullptr;
		if (MapAsset.TryGetObjectField(TEXT("LevelScript"), LevelScript) && (*LevelScript)->TryGetArrayField(TEXT("Widgets"), Widgets))
		{
			AddClasses(Widgets);
		}
		return Paths;
	}
}

// The map's package loads step by step, its percentage known under the name
// the load was asked for and under its package path: the map file (read
// already), then every asset it names. A loading screen is painted after each step.
void FEngineLoop::LoadMapPackage(const FString& MapName, const FString& MapPath, const FJsonObject& MapAsset)
{
	const FName AskedName(*MapName);
	FVeskAsyncLoading::BeginPackage({AskedName, FName(*MapPath)});
	const TArray<FString> Dependencies = MapDependencies(MapAsset);
	// The extra step is the map file itself. With three dependencies there are four steps, so the
	// percentage goes 25, 50, 75, 100; a map that names nothing goes straight to 100.
	const int32 Steps = Dependencies.Num() + 1;
	FVeskAsyncLoading::SetPercentage(AskedName, 100.f / float(Steps));
	FVeskAsyncLoading::NotifyProgress();
	for (int32 i = 0; i < Dependencies.Num(); ++i)
	{
		// The result is not looked at: an asset that fails to load still counts as a step and does
		// not stop the map from loading.
		FVeskContent::LoadAsset(Dependencies[i], UClass::StaticClass());
		FVeskAsyncLoading::SetPercentage(AskedName, 100.f * float(i + 2) / float(Steps));
		FVeskAsyncLoading::NotifyProgress();
	}
	FVeskAsyncLoading::EndPackage(AskedName);
}

FEngineLoop::~FEngineLoop()
{
	// Covers a loop that goes out of scope without an explicit Exit.
	if (bInitialized)
	{
		Exit();
	}
}

UGameInstance* FEngineLoop::GetGameInstance() const
{
	return GEngine ? GEngine->GameInstance : nullptr;
}

UWorld* FEngineLoop::GetWorld() const
{
	return GEngine ? GEngine->VeskGetCurrentWorld() : nullptr;
}

int32 FEngineLoop::Init()
{
	// Both checks enforce one live loop: this object must not be running, and an earlier loop must
	// have reached the end of its Exit, where GEngine becomes null.
	check(!bInitialized);
	check(GEngine == nullptr);
	// Content and paks come before the modules and the game instance class, because the class
	// below is loaded through the content layer.
	FVeskContent::Install();
	MountProjectPaks();
	FrameCount = 0;
	TotalTime = 0;
	TimeSinceGC = 0;

	FModuleManager::Get().StartupAllModules();
	GEngine = NewObject<UEngine>(GetTransientPackage(), UEngine::StaticClass(), TEXT("GameEngine"));
	// From here on a collection asks GEngine for its roots. The null test covers a collection that
	// runs while no engine exists.
	RootProviderHandle = FVeskGC::AddRootProvider(
		[](TArray<UObject*>& Roots)
		{
			if (GEngine)
			{
				GEngine->VeskAddRoots(Roots);
			}
		});
	GEngine->GameViewport = NewObject<UGameViewportClient>(GEngine, UGameViewportClient::StaticClass(), TEXT("GameViewport"));
	int32 ResX = 1920, ResY = 1080;
	FParse::Value(FCommandLine::Get(), TEXT("-ResX="), ResX);
	FParse::Value(FCommandLine::Get(), TEXT("-ResY="), ResY);
	// A size of zero or less on the command line becomes 1, so -ResX=0 gives a viewport one unit
	// wide.
	GEngine->GameViewport->VeskSetViewportSize(FVector2D(FMath::Max(ResX, 1), FMath::Max(ResY, 1)));
	GEngine->VeskInitSubsystems();

	UClass* GameInstanceClass = UGameInstance::StaticClass();
	FString ClassPath;
	if (GConfig->GetString(GameMapsSection, TEXT("GameInstanceClass"), ClassPath, EngineIni()) && !ClassPath.IsEmpty())
	{
		UClass* Found = Cast<UClass>(FVeskContent::LoadAsset(ClassPath, UClass::StaticClass()));
		// An abstract class is refused too, since the game instance is created from it right
		// below. A refused class is logged and start-up goes on with UGameInstance.
		if (Found && Found->IsChildOf(UGameInstance::StaticClass()) && !Found->HasAnyClassFlags(CLASS_Abstract))
		{
			GameInstanceClass = Found;
		}
		else
		{
			UE_LOG(LogEngine, Error, TEXT("GameInstanceClass %s is not a game instance class; using UGameInstance"), *ClassPath);
		}
	}
	UGameInstance* GameInstance = NewObject<UGameInstance>(GEngine, GameInstanceClass);
	UBlueprintGeneratedClass::InitializeInstance(GameInstance);
	GEngine->GameInstance = GameInstance;
	GameInstance->VeskInitSubsystems();
	GameInstance->Init();
	// Set before the first map loads, because Exit returns at once while this is false. If the map
	// then fails, the caller can still shut down the engine, modules and game instance made above.
	bInitialized = true;

	FString DefaultMap;
	GConfig->GetString(GameMapsSection, TEXT("GameDefaultMap"), DefaultMap, EngineIni());
	FString MapOverride;
	// The command line wins over the ini, even when the ini names no map at all.
	if (FParse::Value(FCommandLine::Get(), TEXT("-Map="), MapOverride))
	{
		DefaultMap = MapOverride;
	}
	if (DefaultMap.IsEmpty())
	{
		UE_LOG(LogEngine, Error, TEXT("No GameDefaultMap in %s"), *EngineIni());
		return 1;
	}
	if (!LoadMap(DefaultMap))
	{
		return 1;
	}
	// Runs after the first map has begun play, unlike Init, which runs before there is a world.
	GameInstance->OnStart();
	return 0;
}

bool FEngineLoop::LoadMap(const FString& URL)
{
	FString MapName = URL;
	FString Options;
	int32 Question = INDEX_NONE;
	// The options keep their question mark: "HallMap?a=1" splits into the name "HallMap" and the
	// options "?a=1". Without a question mark the options stay empty.
	if (URL.FindChar(TEXT('?'), Question))
	{
		MapName = URL.Left(Question);
		Options = URL.Mid(Question);
	}
	const FString MapPath = FindMapAsset(MapName);
	TSharedPtr<FJsonObject> MapAsset = MapPath.IsEmpty() ? nullptr : FVeskContent::LoadAssetJson(MapPath);
	FString Type;
	// This test comes before anything is torn down or announced, so asking for a missing map
	// leaves the current world running.
	if (!MapAsset.IsValid() || !MapAsset->TryGetStringField(TEXT("Type"), Type) || Type != TEXT("Map"))
	{
		UE_LOG(LogEngine, Error, TEXT("Failed to load map %s: no map asset"), *MapName);
		return false;
	}
	// Listeners still find the old world here, and the new package has no percentage yet.
	FCoreUObjectDelegates::PreLoadMap.Broadcast(MapName);
	LoadMapPackage(MapName, MapPath, *MapAsset);
	UGameInstance* GameInstance = GEngine->GameInstance;
	if (UWorld* OldWorld = GEngine->VeskGetCurrentWorld())
	{
		UE_LOG(LogEngine, Log, TEXT("Leaving map %s"), *OldWorld->GetMapName());
		// The false tells the world that it ends for a level change; Exit passes true. The
		// pointers to it are cleared afterwards, so the collection at the end of the frame can
		// free it.
		OldWorld->VeskTearDown(false);
		GEngine->VeskSetCurrentWorld(nullptr);
		GameInstance->VeskSetWorld(nullptr);
	}
	UWorld* World = UWorld::VeskCreateWorld(GameInstance, FPaths::GetCleanFilename(MapPath), MapPath, MapAsset);
	// The world becomes current before it begins play, so code run by BeginPlay can already reach
	// it through the engine and the game instance.
	GEngine->VeskSetCurrentWorld(World);
	GameInstance->VeskSetWorld(World);
	UE_LOG(LogEngine, Log, TEXT("Loading map %s (%s)"), *World->GetMapName(), *MapPath);
	World->VeskBeginPlay(Options);
	FCoreUObjectDelegates::PostLoadMapWithWorld.Broadcast(World);
	return true;
}

void FEngineLoop::Tick(float DeltaTime)
{
	check(bInitialized);
	++FrameCount;
	// Summed as a double, since a float total would lose small steps in a long run.
	TotalTime += DeltaTime;

	FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
	FTSTicker::GetCoreTicker().Tick(DeltaTime);
	// HTTP completions and progress reach their callers on the game thread, once per frame.
	FHttpModule::Get().GetHttpManager().Tick(DeltaTime);
	if (UWorld* World = GetWorld())
	{
		World->Tick(LEVELTICK_All, DeltaTime);
	}
	FTickableGameObject::TickObjects(DeltaTime);
	FVeskFrameHooks::OnTickViewportWidgets.Broadcast(DeltaTime);
	if (GEngine->GameViewport)
	{
		GEngine->GameViewport->VeskDraw();
	}

	bool bLevelChanged = false;
	// Travel waits until everything in the frame has ticked and drawn. Replacing the world inside
	// its own Tick would remove actors while they are being walked. A failed load leaves
	// bLevelChanged false and so causes no collection.
	if (GEngine->VeskHasPendingTravel())
	{
		bLevelChanged = LoadMap(GEngine->VeskTakePendingTravel());
	}
	TimeSinceGC += DeltaTime;
	if (bLevelChanged || TimeSinceGC >= GarbageCollectionInterval)
	{
		CollectGarbageNow();
	}
}

void FEngineLoop::CollectGarbageNow()
{
	// Restarting from zero also applies to collections caused by travel: after a level change at
	// 40 seconds the next periodic one comes at 100, not 60.
	TimeSinceGC = 0;
	++NumGarbageCollections;
	CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS, true);
}

void FEngineLoop::Exit()
{
	if (!bInitialized)
	{
		return;
	}
	// Cleared first, so that the destructor's Exit after an explicit one does nothing. GetWorld
	// and GetGameInstance below read GEngine rather than this flag and still work.
	bInitialized = false;
	if (UWorld* World = GetWorld())
	{
		World->VeskTearDown(true);
	}
	if (UGameInstance* GameInstance = GetGameInstance())
	{
		// The world is torn down before this, so actors end play while the game instance and the
		// engine subsystems are still up.
		GameInstance->Shutdown();
		GameInstance->VeskSetWorld(nullptr);
	}
	GEngine->VeskSetCurrentWorld(nullptr);
	GEngine->VeskDeinitSubsystems();
	// Dropping these references, the root provider and GEngine itself leaves the final collection
	// free to reclaim the engine's objects.
	GEngine->GameInstance = nullptr;
	GEngine->GameViewport = nullptr;
	FModuleManager::Get().ShutdownAllModules();
	FVeskGC::RemoveRootProvider(RootProviderHandle);
	RootProviderHandle = -1;
	GEngine = nullptr;
	// Work posted during shutdown would otherwise run in a later loop of the same process.
	FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
	CollectGarbageNow();
}

// ---------------------------------------------------------------------------

namespace
{
	void OnTerminateSignal(int)
	{
		// Only an atomic store: safe in a signal handler.
		FPlatformMisc::RequestExit(false);
	}
}

// Describes the flags without reading them. Init reads the map and viewport flags, and
// VeskEngineMain reads the name, rate and run time, so a new flag needs an entry here as well as
// code there.
std::vector<FVeskProgramFlag> VeskEngineProgramFlags()
{
	return {
		{"-ProjectDir=", "the project folder (Config/, Content/, Saved/), relative to the current folder; default two folders above the program"},
		{"-ProjectName=", "the name of the log file Saved/Logs/<name>.log"},
		{"-FPS=", "frames per second (1 to 1000, default 30)"},
		{"-RunFor=", "ends after that many seconds of frame time"},
		{"-Map=", "the map to open instead of the default map"},
		{"-ResX=", "the viewport's width"},
		{"-ResY=", "the viewport's height"},
	};
}

int32 VeskEngineMain(int32 ArgC, char** ArgV)
{
	FCommandLine::Set(*FCommandLine::BuildFromArgV(nullptr, ArgC, ArgV, nullptr));
	const TCHAR* CommandLine = FCommandLine::Get();

	// -ProjectName=, else the primary game module's, else the program's name.
	FString ProjectName = FApp::HasProjectName() ? FString(FApp::GetProjectName()) : FPaths::GetBaseFilename(FString(UTF8_TO_TCHAR(ArgV[0])));
	// An absent flag leaves the variable as it was, which is how the defaults here and further
	// down work.
	FParse::Value(CommandLine, TEXT("-ProjectName="), ProjectName);
	FApp::SetProjectName(*ProjectName);
	// Said on the terminal: there is no log folder to say it in.
	if (!FPaths::DirectoryExists(FPaths::ProjectDir()))
	{
		std::fprintf(stderr, "%s: the project folder %s does not exist\n", TCHAR_TO_UTF8(*ProjectName), TCHAR_TO_UTF8(*FPaths::ProjectDir()));
		return 1;
	}
	IFileManager::Get().MakeDirectory(*FPaths::ProjectLogDir(), true);
	const FString LogFile = FPaths::ProjectLogDir() + ProjectName + TEXT(".log");
	// A log file that cannot be opened is only a warning; the program runs on without it.
	if (!FVeskLogSinks::OpenFile(LogFile))
	{
		UE_LOG(LogEngine, Warning, TEXT("Cannot open the log file %s"), *LogFile);
	}

	// Installed before Init, so that a SIGTERM or SIGINT during start-up is recorded instead of
	// ending the process on the spot.
	struct sigaction Action = {};
	Action.sa_handler = &OnTerminateSignal;
	sigemptyset(&Action.sa_mask);
	sigaction(SIGTERM, &Action, nullptr);
	sigaction(SIGINT, &Action, nullptr);

	int32 FramesPerSecond = 30;
	FParse::Value(CommandLine, TEXT("-FPS="), FramesPerSecond);
	// The lower bound also keeps the division below from dividing by zero: -FPS=0 runs at 1 and
	// -FPS=5000 at 1000.
	FramesPerSecond = FMath::Clamp(FramesPerSecond, 1, 1000);
	// Zero, the default, means no limit.
	double RunFor = 0;
	FParse::Value(CommandLine, TEXT("-RunFor="), RunFor);
	const float DeltaTime = 1.f / float(FramesPerSecond);

	UE_LOG(LogEngine, Log, TEXT("%s starting in %s"), *ProjectName, *FPaths::ProjectDir());
	FEngineLoop EngineLoop;
	if (EngineLoop.Init() != 0)
	{
		UE_LOG(LogEngine, Error, TEXT("%s failed to start"), *ProjectName);
		std::fprintf(stderr, "%s: failed to start in %s (the reason is in %s)\n", TCHAR_TO_UTF8(*ProjectName), TCHAR_TO_UTF8(*FPaths::ProjectDir()), TCHAR_TO_UTF8(*LogFile));
		// A failed Init may have got as far as creating the engine. Exit runs before the log is
		// closed, so that messages from shutdown still reach the file.
		EngineLoop.Exit();
		FVeskLogSinks::CloseFile();
		return 1;
	}
	while (!IsEngineExitRequested())
	{
		const double FrameStart = FPlatformTime::Seconds();
		EngineLoop.Tick(DeltaTime);
		// Half a frame of slack, so float steps that sum to just below RunFor end it too.
		if (RunFor > 0 && EngineLoop.GetTotalTime() + DeltaTime * 0.5 >= RunFor)
		{
			// At 30 frames per second with -RunFor=1, frame 29 gives about 0.967 + 0.017 = 0.983,
			// which is short of 1, and frame 30 ends the run.
			UE_LOG(LogEngine, Log, TEXT("-RunFor=%g reached"), RunFor);
			break;
		}
		// A frame that took 10 of its 33.3 milliseconds sleeps for the other 23.3. One that ran
		// over does not sleep, and the next still gets the same DeltaTime, so engine time falls
		// behind the wall clock rather than catching up.
		const double Left = DeltaTime - (FPlatformTime::Seconds() - FrameStart);
		if (Left > 0)
		{
			FPlatformProcess::Sleep(float(Left));
		}
	}
	if (IsEngineExitRequested())
	{
		UE_LOG(LogEngine, Log, TEXT("Exit requested"));
	}
	EngineLoop.Exit();
	// The count is still there after Exit; only Init sets it back to zero.
	UE_LOG(LogEngine, Log, TEXT("%s exited cleanly after %llu frames"), *ProjectName, (unsigned long long)EngineLoop.GetFrameCount());
	FVeskLogSinks::CloseFile();
	return FPlatformMisc::GetRequestedExitCode();
}
