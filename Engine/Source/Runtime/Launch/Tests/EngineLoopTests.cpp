/*
 * Tests the engine loop through the harness: what Init creates, the order of work in a frame,
 * travel between maps, garbage collection, actor lifetimes and shutdown. Test classes append
 * strings to one shared event list, and the tests compare positions or whole lists to prove an
 * order. Time only moves through the DeltaTimes passed in, so timers and the collection interval
 * can be checked exactly. The list outlives a test, so it has to be reset before the stretch being
 * measured.
 */
#include "EngineTestTypes.h"
#include "EngineTestHarness.h"
#include "Async/Async.h"
#include "Containers/Ticker.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "Kismet/GameplayStatics.h"
#include "UObject/WeakObjectPtr.h"
#include "LatentActions.h"
#include "Engine/GameViewportClient.h"
#include "Modules/ModuleManager.h"
#include "UObject/AsyncLoading.h"
#include "UObject/CoreUObjectDelegates.h"

#include <gtest/gtest.h>

namespace
{
	class EngineLoopTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The event list and the shutdown counter outlive the fixture. They are cleared before
			// Start, so that what start-up records belongs to this test.
			TestEvents().Reset();
			UTestGameInstance::NumShutdown = 0;
			ASSERT_TRUE(Harness.Start());
		}
		void TearDown() override { Harness.Stop(); }

		// Gives the first test actor in the world's list, or null when there is none. In a test
		// that spawns more of them, the one placed by the map still comes first.
		ATestActor* FindPlaced() const
		{
			for (AActor* Actor : Harness.GetWorld()->GetActors())
			{
				if (ATestActor* Test = Cast<ATestActor>(Actor))
				{
					return Test;
				}
			}
			return nullptr;
		}

		FTestProjectDir Project;
		FVeskEngineTestHarness Harness{Project.Get()};
	};
}

TEST_F(EngineLoopTest, StartsGameInstanceAndDefaultMapWithGameModeClasses)
{
	UWorld* World = Harness.GetWorld();
	ASSERT_NE(World, nullptr);
	EXPECT_EQ(World->GetMapName(), TEXT("TestMap"));
	EXPECT_TRUE(World->HasBegunPlay());
	ASSERT_NE(Cast<UTestGameInstance>(Harness.GetGameInstance()), nullptr);
	EXPECT_EQ(World->GetGameInstance(), Harness.GetGameInstance());
	EXPECT_NE(Cast<ATestGameMode>(World->GetAuthGameMode()), nullptr);
	EXPECT_NE(World->GetGameState<AGameStateBase>(), nullptr);
	ATestPlayerController* PC = World->GetFirstPlayerController<ATestPlayerController>();
	ASSERT_NE(PC, nullptr);
	EXPECT_NE(PC->GetHUD(), nullptr);
	EXPECT_EQ(PC->GetHUD()->GetOwner(), PC);
	ACharacter* Pawn = PC->GetPawn<ACharacter>();
	ASSERT_NE(Pawn, nullptr);
	EXPECT_EQ(Pawn->GetController(), PC);
	EXPECT_EQ(Pawn->GetRootComponent(), Pawn->GetCapsuleComponent());
	EXPECT_FLOAT_EQ(Pawn->GetCapsuleComponent()->GetUnscaledCapsuleHalfHeight(), 88.f);
	EXPECT_EQ(Pawn->GetMesh()->GetAttachParent(), Pawn->GetCapsuleComponent());

	// The placed Blueprint actor: class from content, defaults, place, play.
	ATestActor* Placed = FindPlaced();
	ASSERT_NE(Placed, nullptr);
	EXPECT_EQ(Placed->GetFName(), FName(TEXT("Placed")));
	EXPECT_EQ(Placed->Label, TEXT("from blueprint"));
	EXPECT_EQ(Placed->Count, 7);
	EXPECT_EQ(Placed->GetActorLocation(), FVector(10, 20, 30));
	EXPECT_EQ(Placed->GetActorRotation(), FRotator(0, 90, 0));
	EXPECT_TRUE(Placed->HasActorBegunPlay());
	// The component must have begun play as well; the event positions below show in which order.
	EXPECT_TRUE(Placed->Component->HasBegunPlay());
	// Components begin play inside their actor's BeginPlay, before its own work.
	const int32 ComponentBegin = TestEvents().Find(TEXT("ComponentBeginPlay"));
	const int32 ActorBegin = TestEvents().Find(TEXT("BeginPlay from blueprint"));
	// A missing event has the index -1, which would pass the comparison below, so its presence is
	// checked first.
	ASSERT_NE(ComponentBegin, INDEX_NONE);
	EXPECT_LT(ComponentBegin, ActorBegin);
	EXPECT_LT(TestEvents().Find(TEXT("GameInstanceInit")), ActorBegin);
}

TEST_F(EngineLoopTest, FrameRunsItsStepsInTheDocumentedOrderWithOneDeltaTime)
{
	ATestActor* Placed = FindPlaced();
	ASSERT_NE(Placed, nullptr);
	FTestTickable Tickable;
	float TickerDelta = 0, TimerSeen = 0, WidgetDelta = 0;
	FTSTicker::FDelegateHandle Ticker = FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateLambda(
		[&](float Delta)
		{
			TickerDelta = Delta;
			TestEvents().Add(TEXT("Ticker"));
			// Returning true keeps the ticker registered for the second frame.
			return true;
		}));
	FTimerHandle Timer;
	Harness.GetWorld()->GetTimerManager().SetTimer(Timer, [&] { TestEvents().Add(TEXT("Timer")); TimerSeen = Harness.GetWorld()->GetDeltaSeconds(); }, 0.25f, true);
	// Never marks its response as finished, so it stays in the manager and logs again in the
	// second frame. The manager takes over the object made with new.
	struct FLogAction : public FPendingLatentAction
	{
		virtual void UpdateOperation(FLatentResponse& Response) override { TestEvents().Add(TEXT("Latent")); }
	};
	Harness.GetWorld()->GetLatentActionManager().AddNewAction(Placed, 1, new FLogAction());
	const FDelegateHandle Widgets = FVeskFrameHooks::OnTickViewportWidgets.AddLambda([&](float Delta) { WidgetDelta = Delta; TestEvents().Add(TEXT("Widgets")); });

	Harness.Frame(0.25f); // the timer set before this frame is due one period later
	// Drops what the first frame logged; only the second is compared.
	TestEvents().Reset();
	// Queued between the frames, so it must run at the start of the next one, ahead of the ticker.
	AsyncTask(ENamedThreads::GameThread, [] { TestEvents().Add(TEXT("Task")); });
	Harness.Frame(0.25f);

	const TArray<FString> Expected = {TEXT("Task"), TEXT("Ticker"), TEXT("Actor"), TEXT("Component"), TEXT("Latent"), TEXT("Timer"), TEXT("Tickable"), TEXT("Widgets")};
	EXPECT_EQ(TestEvents(), Expected);
	EXPECT_FLOAT_EQ(TickerDelta, 0.25f);
	// Read from the world inside the timer callback, which shows that the world's own delta is set
	// before its timers run.
	EXPECT_FLOAT_EQ(TimerSeen, 0.25f);
	EXPECT_FLOAT_EQ(WidgetDelta, 0.25f);
	// Two frames of 0.25 have run. Clearing the event list did not reset the actor's own sum.
	EXPECT_FLOAT_EQ(Placed->TickedTime, 0.5f);
	EXPECT_DOUBLE_EQ(Harness.GetWorld()->GetTimeSeconds(), 0.5);
	// Both callbacks are registered outside this test and write to its local variables, so they
	// must be removed before those go out of scope.
	FVeskFrameHooks::OnTickViewportWidgets.Remove(Widgets);
	FTSTicker::RemoveTicker(Ticker);
}

TEST_F(EngineLoopTest, OpenLevelTravelsAtTheEndOfTheFrameKeepingTheGameInstance)
{
	UWorld* OldWorld = Harness.GetWorld();
	UGameInstance* GameInstance = Harness.GetGameInstance();
	ATestActor* Placed = FindPlaced();
	ASSERT_NE(Placed, nullptr);
	// Weak pointers do not keep their objects alive, so they can show afterwards what the
	// collection freed.
	TWeakObjectPtr<UWorld> WeakWorld(OldWorld);
	TWeakObjectPtr<ATestActor> WeakActor(Placed);
	TWeakObjectPtr<APlayerController> WeakPC(OldWorld->GetFirstPlayerController());
	TWeakObjectPtr<UActorComponent> WeakComponent(Placed->Component);
	// A rooted object survives the collection. It holds a plain reference to an actor of the level
	// that is about to end.
	UTestSaveGame* Holder = NewObject<UTestSaveGame>();
	Holder->AddToRoot();
	Holder->Asset = Placed;

	// Asked for inside the actor's tick; the rest of the frame still sees the old world.
	UWorld* SeenByTickable = nullptr;
	// Tickable objects run after the world in the same frame, so this one records which world is
	// current once the actor has asked to travel.
	struct FWorldProbe : public FTestTickable
	{
		FVeskEngineTestHarness* H = nullptr;
		UWorld** Seen = nullptr;
		virtual void Tick(float) override { *Seen = H->GetWorld(); }
	} Probe;
	Probe.H = &Harness;
	Probe.Seen = &SeenByTickable;
	// The callback removes itself, so the request is made only once.
	Placed->OnTick = [](ATestActor* Self) { UGameplayStatics::OpenLevel(Self, TEXT("TestMapB")); Self->OnTick = nullptr; };
	const int32 GCBefore = Harness.GetEngineLoop().GetNumGarbageCollections();
	TestEvents().Reset();
	Harness.Frame(0.1f);

	// The request was already pending when the probe ran, but the old world was still current.
	EXPECT_EQ(SeenByTickable, OldWorld);
	EXPECT_TRUE(TestEvents().Contains(FString::Printf(TEXT("EndPlay from blueprint %d"), int32(EEndPlayReason::LevelTransition))));
	UWorld* NewWorld = Harness.GetWorld();
	ASSERT_NE(NewWorld, nullptr);
	EXPECT_EQ(NewWorld->GetMapName(), TEXT("TestMapB"));
	EXPECT_EQ(Harness.GetGameInstance(), GameInstance);
	EXPECT_EQ(NewWorld->GetGameInstance(), GameInstance);
	// The game instance carries over to the new map; only the engine's exit shuts it down.
	EXPECT_EQ(UTestGameInstance::NumShutdown, 0);
	// The map names no game mode: the project's default is used.
	EXPECT_NE(Cast<ATestGameMode>(NewWorld->GetAuthGameMode()), nullptr);
	EXPECT_NE(NewWorld->GetFirstPlayerController(), nullptr);
	// Garbage collection ran with the level change: the old world is gone.
	EXPECT_EQ(Harness.GetEngineLoop().GetNumGarbageCollections(), GCBefore + 1);
	EXPECT_FALSE(WeakWorld.IsValid());
	EXPECT_FALSE(WeakActor.IsValid());
	EXPECT_FALSE(WeakPC.IsValid());
	EXPECT_FALSE(WeakComponent.IsValid());
	EXPECT_TRUE(IsValid(GameInstance));
	// A reference kept by something that outlives the level is cleared, not left dangling.
	EXPECT_EQ(Holder->Asset, nullptr);
	// Ends the test's hold on the object, so a later collection can free it.
	Holder->RemoveFromRoot();
}

TEST_F(EngineLoopTest, OpenLevelToAMissingMapKeepsTheWorld)
{
	UWorld* World = Harness.GetWorld();
	UGameplayStatics::OpenLevel(World, TEXT("NoSuchMap"));
	// The travel is tried at the end of this frame and fails before the old world is torn down.
	Harness.Frame(0.1f);
	EXPECT_EQ(Harness.GetWorld(), World);
	EXPECT_TRUE(World->HasBegunPlay());
}

TEST_F(EngineLoopTest, GarbageIsCollectedEverySixtySecondsOfFrameTime)
{
	// Nothing refers to this object, so it lives only until the next collection.
	TWeakObjectPtr<UObject> Loose(NewObject<UTestSaveGame>());
	const int32 Before = Harness.GetEngineLoop().GetNumGarbageCollections();
	// 59 frames of one second stay just under the limit of 60, and the single frame after them
	// reaches it, since the loop compares with greater or equal.
	Harness.Frames(59, 1.f);
	EXPECT_EQ(Harness.GetEngineLoop().GetNumGarbageCollections(), Before);
	EXPECT_TRUE(Loose.IsValid());
	Harness.Frame(1.f);
	EXPECT_EQ(Harness.GetEngineLoop().GetNumGarbageCollections(), Before + 1);
	EXPECT_FALSE(Loose.IsValid());
	// Everything the loop holds survives.
	EXPECT_NE(FindPlaced(), nullptr);
	EXPECT_NE(Harness.GetPlayerController(), nullptr);
}

TEST_F(EngineLoopTest, DestroyedActorEndsPlayAndIsFreedByTheNextCollection)
{
	ATestActor* Placed = FindPlaced();
	TWeakObjectPtr<ATestActor> Weak(Placed);
	TestEvents().Reset();
	EXPECT_TRUE(Placed->Destroy());
	// The end of play is logged inside Destroy itself, before another frame runs.
	EXPECT_TRUE(TestEvents().Contains(FString::Printf(TEXT("EndPlay from blueprint %d"), int32(EEndPlayReason::Destroyed))));
	// The pointer can still be tested here because no collection has run yet; the object is marked
	// as destroyed but not freed.
	EXPECT_FALSE(IsValid(Placed));
	EXPECT_FALSE(Harness.GetWorld()->GetActors().Contains(Placed));
	Harness.Frame(0.1f);
	EXPECT_FALSE(TestEvents().Contains(TEXT("Actor")));
	// Asked for directly, as the 0.1 seconds run so far are nowhere near a periodic collection.
	CollectGarbage();
	EXPECT_FALSE(Weak.IsValid());
}

TEST_F(EngineLoopTest, SpawnedActorBeginsPlayAtOnceAndTicksFromTheNextFrame)
{
	FActorSpawnParameters Params;
	Params.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
	const FVector Location(1, 2, 3);
	const FRotator Rotation(10, 20, 30);
	ATestActor* Actor = Harness.GetWorld()->SpawnActor<ATestActor>(ATestActor::StaticClass(), Location, Rotation, Params);
	ASSERT_NE(Actor, nullptr);
	EXPECT_TRUE(Actor->HasActorBegunPlay());
	EXPECT_EQ(Actor->GetActorLocation(), Location);
	EXPECT_EQ(Actor->GetActorRotation(), Rotation);
	EXPECT_EQ(Actor->GetComponents().Num(), 2);
	EXPECT_EQ(Actor->FindComponentByClass<UTestComponent>(), Actor->Component);
	EXPECT_EQ(Actor->Component->GetOwner(), Actor);
	// A class that is not an actor, like no class at all, gives null rather than a spawned object.
	EXPECT_EQ(Harness.GetWorld()->SpawnActor<AActor>(UTestSaveGame::StaticClass()), nullptr);
	EXPECT_EQ(Harness.GetWorld()->SpawnActor(nullptr), nullptr);
	Harness.Frame(0.5f);
	EXPECT_FLOAT_EQ(Actor->TickedTime, 0.5f);

	// With its tick disabled the actor stops; its components go on ticking.
	Actor->SetActorTickEnabled(false);
	// The placed actor is of the same test class and would add its own events, so it goes before
	// the list is compared.
	FindPlaced()->Destroy();
	TestEvents().Reset();
	Harness.Frame(0.5f);
	// Still the 0.5 from the earlier frame; the second one added nothing.
	EXPECT_FLOAT_EQ(Actor->TickedTime, 0.5f);
	EXPECT_EQ(TestEvents(), (TArray<FString>{TEXT("Component")}));
	// A plain actor never ticks.
	EXPECT_FALSE(GetDefault<AActor>()->PrimaryActorTick.bCanEverTick);
}

TEST_F(EngineLoopTest, RunUntilStopsWhenTheConditionHoldsOrTheFramesRunOut)
{
	bool bFired = false;
	FTimerHandle Timer;
	Harness.GetWorld()->GetTimerManager().SetTimer(Timer, [&] { bFired = true; }, 2.0f, false);
	// Steps of 0.5 reach the timer's 2 seconds in four frames. The condition is checked before a
	// fifth, so no extra frame runs and the total stays at 2.0.
	EXPECT_TRUE(Harness.RunUntil([&] { return bFired; }, 0.5f));
	EXPECT_NEAR(Harness.GetEngineLoop().GetTotalTime(), 2.0, 1e-6);
	// A condition that never holds uses up its ten frames of 0.5 and adds 5 seconds. The RunFor
	// below adds four frames of 0.25, which makes 8 in all.
	EXPECT_FALSE(Harness.RunUntil([] { return false; }, 0.5f, 10));
	Harness.RunFor(1.0, 0.25f);
	EXPECT_NEAR(Harness.GetEngineLoop().GetTotalTime(), 2.0 + 5.0 + 1.0, 1e-6);
}

TEST(EngineSubsystems, MadeWithTheirOwnersInDependencyOrderAndEndedAtExit)
{
	FTestProjectDir Project;
	TestEvents().Reset();
	{
		// The inner block ends the harness's life while the test goes on, so the checks after it
		// see what the destructor's shutdown did.
		FVeskEngineTestHarness Harness(Project.Get());
		ASSERT_TRUE(Harness.Start());
		// Init starts the modules before it creates the engine's subsystems, so the module's event
		// has the lower index.
		EXPECT_LT(TestEvents().Find(TEXT("ModuleStartup")), TestEvents().Find(TEXT("EngineSubsystemInit")));
		EXPECT_TRUE(FModuleManager::Get().IsModuleLoaded(TEXT("VeskTestGame")));
		EXPECT_TRUE(FModuleManager::GetModulePtr<IModuleInterface>(TEXT("VeskTestGame"))->IsGameModule());
		FVector2D Size;
		GEngine->GameViewport->GetViewportSize(Size);
		// The size Init falls back to when the command line gives no -ResX or -ResY.
		EXPECT_EQ(Size, FVector2D(1920, 1080));
		EXPECT_EQ(Harness.GetWorld()->GetGameViewport(), GEngine->GameViewport);
		UTestEngineSubsystem* Engine = GEngine->GetEngineSubsystem<UTestEngineSubsystem>();
		ASSERT_NE(Engine, nullptr);
		EXPECT_EQ(Engine->Value, 42);
		EXPECT_EQ(GEngine->GetEngineSubsystemBase(UTestEngineSubsystem::StaticClass()), Engine);
		UTestGameInstanceSubsystem* GI = Harness.GetGameInstance()->GetSubsystem<UTestGameInstanceSubsystem>();
		ASSERT_NE(GI, nullptr);
		// The subsystem notes whether it could find the engine's one, which must already exist
		// when the game instance's subsystems are made.
		EXPECT_TRUE(GI->bSawEngineSubsystem);
		EXPECT_EQ(GI->GetGameInstance(), Harness.GetGameInstance());
		EXPECT_LT(TestEvents().Find(TEXT("GameInstanceSubsystemInit")), TestEvents().Find(TEXT("GameInstanceInit")));
		Harness.Frame(0.1f);
		// Leaves only the shutdown events for the comparison after the block.
		TestEvents().Reset();
	}
	// The reverse of start-up: the actors end play first, then the game instance and its
	// subsystems, then the engine's subsystems, and the modules last. The trailing 4 is the
	// end-play reason printed as a number.
	const TArray<FString> Expected = {TEXT("EndPlay from blueprint 4"), TEXT("GameInstanceSubsystemDeinit"), TEXT("GameInstanceShutdown"), TEXT("EngineSubsystemDeinit"), TEXT("ModuleShutdown")};
	EXPECT_EQ(TestEvents(), Expected);
	EXPECT_FALSE(FModuleManager::Get().IsModuleLoaded(TEXT("VeskTestGame")));
	EXPECT_EQ(GEngine, nullptr);
}

namespace
{
	// What the map's package reported at each step of its load.
	TArray<float>& LoadSteps()
	{
		// Kept outside the test because the observer is passed as a plain function, which cannot
		// capture a local array.
		static TArray<float> Steps;
		return Steps;
	}
	void RecordLoadStep()
	{
		// Asks under the name given to OpenLevel, one of the two names the package is registered
		// under.
		LoadSteps().Add(GetAsyncLoadPercentage(FName(TEXT("TestMap"))));
	}
}

TEST_F(EngineLoopTest, MapLoadRaisesPreAndPostLoadMapAroundAPackageThatLoadsStepByStep)
{
	TArray<FString> Events;
	const FDelegateHandle Pre = FCoreUObjectDelegates::PreLoadMap.AddLambda(
		[&Events](const FString& MapName)
		{
			Events.Add(TEXT("pre ") + MapName);
			// The old map is still there while the new one is announced.
			Events.Add(FString::Printf(TEXT("percent %g"), GetAsyncLoadPercentage(FName(*MapName))));
		});
	UWorld* PostWorld = nullptr;
	const FDelegateHandle Post = FCoreUObjectDelegates::PostLoadMapWithWorld.AddLambda(
		[&Events, &PostWorld](UWorld* World)
		{
			PostWorld = World;
			Events.Add(TEXT("post ") + World->GetMapName() + (World->HasBegunPlay() ? TEXT(" playing") : TEXT(" not playing")));
		});
	LoadSteps().Reset();
	// Set after the fixture has loaded the map once, so only the second load is recorded.
	FVeskAsyncLoading::SetProgressObserver(&RecordLoadStep);

	// Opens the map that is already running, which still goes through a full load and makes a new
	// world.
	UGameplayStatics::OpenLevel(Harness.GetWorld(), TEXT("TestMap"));
	Harness.Frame(0.1f);
	// The observer and both delegates are removed before the checks; the delegates' callbacks
	// refer to locals of this test.
	FVeskAsyncLoading::SetProgressObserver(nullptr);
	FCoreUObjectDelegates::PreLoadMap.Remove(Pre);
	FCoreUObjectDelegates::PostLoadMapWithWorld.Remove(Post);

	// The map file, then its game mode, its actor's class and its level script's widget.
	EXPECT_EQ(LoadSteps(), (TArray<float>{25.f, 50.f, 75.f, 100.f}));
	// The -1 was read during PreLoadMap, before the package was registered as loading. The world
	// has already begun play when PostLoadMapWithWorld is raised.
	EXPECT_EQ(Events, (TArray<FString>{TEXT("pre TestMap"), TEXT("percent -1"), TEXT("post TestMap playing")}));
	EXPECT_EQ(PostWorld, Harness.GetWorld());
	// Loaded: the package is no longer loading, under either of its names.
	EXPECT_EQ(GetAsyncLoadPercentage(FName(TEXT("TestMap"))), -1.f);
	EXPECT_EQ(GetAsyncLoadPercentage(FName(TEXT("/Game/Maps/TestMap"))), -1.f);
}
