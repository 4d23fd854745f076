/*
 * Creates a map's world, starts play in it, spawns, ticks and destroys its actors, and tears it
 * down. VeskCreateWorld comes first, then VeskBeginPlay, which brings in the game mode and player
 * before the placed actors and only then starts play for them together. Actors is the central
 * list: SpawnActor adds to it, DestroyActor removes from it, and loops that run actor code walk a
 * copy. bBegunPlay decides whether a spawned actor begins play at once or waits, and
 * bIsTearingDown blocks spawning.
 */
#include "Engine/World.h"
#include "Engine/GameInstance.h"
#include "Engine/Engine.h"
#include "Engine/EngineLogs.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/GameStateBase.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/Pawn.h"
#include "Content/VeskContent.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"

FOnVeskWorldEvent FWorldDelegates::OnPostWorldInitialization;
FOnVeskWorldEvent FWorldDelegates::OnWorldBeginPlay;
FOnVeskWorldCleanup FWorldDelegates::OnWorldCleanup;
FOnVeskLevelScript FWorldDelegates::OnLevelScriptBeginPlay;

UWorld* UWorld::VeskCreateWorld(UGameInstance* GameInstance, const FString& InMapName, const FString& InMapPath, TSharedPtr<FJsonObject> InMapAsset)
{
	const FString PackageName = InMapPath.IsEmpty() ? FString(TEXT("/Temp/Untitled")) : InMapPath;
	UPackage* Package = CreatePackage(*PackageName);
	UWorld* World = NewObject<UWorld>(Package, UWorld::StaticClass(), FName(*InMapName));
	World->OwningGameInstance = GameInstance;
	World->MapName = InMapName;
	World->MapPath = InMapPath;
	// Never left null, since VeskBeginPlay reads the asset without a check; an empty object simply
	// has no game mode, actors or level script.
	World->MapAsset = InMapAsset.IsValid() ? InMapAsset : MakeShared<FJsonObject>();
	FWorldDelegates::OnPostWorldInitialization.Broadcast(World);
	return World;
}

namespace
{
	bool ReadVector(const FJsonObject& Json, const TCHAR* Key, double& X, double& Y, double& Z)
	{
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		// The outputs change only when the array has exactly three entries; [1, 2] leaves them as
		// the caller had them.
		if (!Json.TryGetArrayField(Key, Values) || Values->Num() != 3)
		{
			return false;
		}
		X = (*Values)[0]->AsNumber();
		Y = (*Values)[1]->AsNumber();
		Z = (*Values)[2]->AsNumber();
		return true;
	}
}

void UWorld::VeskBeginPlay(const FString& Options)
{
	// Game mode: the map's, else the project default, else the engine's.
	UClass* GameModeClass = nullptr;
	FString GameModePath;
	if (!MapAsset->TryGetStringField(TEXT("GameMode"), GameModePath) || GameModePath.IsEmpty())
	{
		GConfig->GetString(TEXT("/Script/EngineSettings.GameMapsSettings"), TEXT("GlobalDefaultGameMode"), GameModePath, FPaths::ProjectConfigDir() + TEXT("DefaultEngine.ini"));
	}
	if (!GameModePath.IsEmpty())
	{
		GameModeClass = Cast<UClass>(FVeskContent::LoadAsset(GameModePath, UClass::StaticClass()));
		if (!GameModeClass || !GameModeClass->IsChildOf(AGameModeBase::StaticClass()))
		{
			UE_LOG(LogEngine, Error, TEXT("Map %s: game mode %s is not a game mode class; using the default"), *MapName, *GameModePath);
			GameModeClass = nullptr;
		}
	}
	if (!GameModeClass)
	{
		GameModeClass = AGameModeBase::StaticClass();
	}

	// Spawned while bBegunPlay is false, so its BeginPlay waits for the loop below. If an abstract
	// class makes this null, login is skipped but the placed actors still come in.
	AuthorityGameMode = Cast<AGameModeBase>(SpawnActor(GameModeClass));
	if (AuthorityGameMode)
	{
		AuthorityGameMode->OptionsString = Options;
		FString Error;
		AuthorityGameMode->InitGame(MapName, Options, Error);
		AuthorityGameMode->InitGameState();
		APlayerController* Player = AuthorityGameMode->Login(Options, Error);
		if (Player)
		{
			AuthorityGameMode->PostLogin(Player);
		}
		else
		{
			UE_LOG(LogEngine, Error, TEXT("Map %s: login failed: %s"), *MapName, *Error);
		}
	}

	// Actors placed in the map.
	const TArray<TSharedPtr<FJsonValue>>* Placed = nullptr;
	if (MapAsset->TryGetArrayField(TEXT("Actors"), Placed))
	{
		for (const TSharedPtr<FJsonValue>& Entry : *Placed)
		{
			const TSharedPtr<FJsonObject>* ActorJson = nullptr;
			FString ClassPath;
			if (!Entry.IsValid() || !Entry->TryGetObject(ActorJson) || !(*ActorJson)->TryGetStringField(TEXT("Class"), ClassPath))
			{
				UE_LOG(LogEngine, Warning, TEXT("Map %s: an actor entry without \"Class\" is skipped"), *MapName);
				continue;
			}
			UClass* Class = Cast<UClass>(FVeskContent::LoadAsset(ClassPath, UClass::StaticClass()));
			if (!Class || !Class->IsChildOf(AActor::StaticClass()))
			{
				UE_LOG(LogEngine, Warning, TEXT("Map %s: %s is not an actor class"), *MapName, *ClassPath);
				continue;
			}
			FVector Location;
			FRotator Rotation;
			ReadVector(**ActorJson, TEXT("Location"), Location.X, Location.Y, Location.Z);
			ReadVector(**ActorJson, TEXT("Rotation"), Rotation.Pitch, Rotation.Yaw, Rotation.Roll);
			FActorSpawnParameters Params;
			FString Name;
			if ((*ActorJson)->TryGetStringField(TEXT("Name"), Name))
			{
				Params.Name = FName(*Name);
			}
			AActor* Actor = SpawnActor(Class, &Location, &Rotation, Params);
			const TSharedPtr<FJsonObject>* Properties = nullptr;
			if (Actor && (*ActorJson)->TryGetObjectField(TEXT("Properties"), Properties))
			{
				// Map values go in after the construction hooks have run, so they override what
				// those set, yet before BeginPlay, which can rely on them.
				FVeskPropertyJson::ReadStruct(Actor->GetClass(), Actor, **Properties);
			}
		}
	}

	// Set before the loop: an actor spawned by another's BeginPlay then starts inside SpawnActor,
	// and as the copy lacks it, it is not started twice.
	bBegunPlay = true;
	TArray<AActor*> Snapshot = Actors;
	for (AActor* Actor : Snapshot)
	{
		if (IsValid(Actor) && !Actor->IsActorBeingDestroyed())
		{
			Actor->VeskDispatchBeginPlay();
		}
	}
	FWorldDelegates::OnWorldBeginPlay.Broadcast(this);
	const TSharedPtr<FJsonObject>* LevelScript = nullptr;
	if (MapAsset->TryGetObjectField(TEXT("LevelScript"), LevelScript))
	{
		FWorldDelegates::OnLevelScriptBeginPlay.Broadcast(this, LevelScript->ToSharedRef());
	}
}

AActor* UWorld::SpawnActor(UClass* Class, const FVector* Location, const FRotator* Rotation, const FActorSpawnParameters& SpawnParameters)
{
	FTransform Transform;
	if (Location)
	{
		Transform.SetLocation(*Location);
	}
	if (Rotation)
	{
		Transform.SetRotation(Rotation->Quaternion());
	}
	AActor* Actor = SpawnActor(Class, &Transform, SpawnParameters);
	// A rotation given as a rotator is kept exactly (the quaternion round trip
	// would blur it).
	if (Actor && Rotation && Actor->GetRootComponent() && !Actor->GetRootComponent()->GetAttachParent())
	{
		Actor->GetRootComponent()->SetRelativeRotation(*Rotation);
	}
	return Actor;
}

// Builds the actor in a fixed order: owner, instigator and root transform first, so the
// construction hooks can read them, then the hooks, then BeginPlay if the world is already
// playing. Returns null for a missing, non-actor or abstract class and during teardown.
AActor* UWorld::SpawnActor(UClass* Class, const FTransform* Transform, const FActorSpawnParameters& SpawnParameters)
{
	check(IsInGameThread());
	if (!Class || !Class->IsChildOf(AActor::StaticClass()) || Class->HasAnyClassFlags(CLASS_Abstract))
	{
		UE_LOG(LogEngine, Warning, TEXT("SpawnActor failed: %s is not a spawnable actor class"), Class ? *Class->GetName() : TEXT("(none)"));
		return nullptr;
	}
	if (bIsTearingDown)
	{
		UE_LOG(LogEngine, Warning, TEXT("SpawnActor of %s refused: the world is being torn down"), *Class->GetName());
		return nullptr;
	}
	AActor* Actor = NewObject<AActor>(this, Class, SpawnParameters.Name);
	UBlueprintGeneratedClass::InitializeInstance(Actor);
	Actor->VeskSetWorld(this);
	Actor->VeskSetCreationTime(TimeSeconds);
	if (SpawnParameters.Owner)
	{
		Actor->SetOwner(SpawnParameters.Owner);
	}
	if (SpawnParameters.Instigator)
	{
		Actor->SetInstigator(SpawnParameters.Instigator);
	}
	if (USceneComponent* Root = Actor->GetRootComponent(); Root && Transform)
	{
		Root->SetRelativeTransform(*Transform);
	}
	// Listed before the hooks run, so a hook that destroys the actor lets DestroyActor take it out
	// again.
	Actors.Add(Actor);
	Actor->PreInitializeComponents();
	Actor->VeskGatherConstructedComponents();
	// Without a transform the root keeps its own placement, and OnConstruction receives a default
	// one.
	Actor->OnConstruction(Transform ? *Transform : FTransform());
	Actor->PostInitializeComponents();
	if (bBegunPlay && !Actor->IsActorBeingDestroyed())
	{
		Actor->VeskDispatchBeginPlay();
	}
	// A hook or BeginPlay may have destroyed the new actor; the caller then gets null rather than
	// a dead object.
	return Actor->IsActorBeingDestroyed() ? nullptr : Actor;
}

bool UWorld::DestroyActor(AActor* Actor, bool bNetForce, bool bShouldModifyLevel)
{
	if (!Actor || Actor->GetWorld() != this)
	{
		return false;
	}
	if (Actor->IsActorBeingDestroyed())
	{
		// An actor already on its way out counts as success, so a repeat call does no second
		// cleanup.
		return true;
	}
	// EndPlay runs first, while the actor is still listed and its controller not yet released, so
	// handlers see the state it had in play.
	Actor->VeskDispatchEndPlay(EEndPlayReason::Destroyed);
	if (APawn* Pawn = Cast<APawn>(Actor); Pawn && Pawn->GetController())
	{
		Pawn->GetController()->UnPossess();
	}
	if (AController* Controller = Cast<AController>(Actor))
	{
		Controller->UnPossess();
	}
	Actors.Remove(Actor);
	// The cast gives null for other actors, which leaves the real entries alone.
	PlayerControllers.Remove(Cast<APlayerController>(Actor));
	if (AuthorityGameMode == Actor)
	{
		AuthorityGameMode = nullptr;
	}
	if (GameState == Actor)
	{
		GameState = nullptr;
	}
	TimerManager->ClearAllTimersForObject(Actor);
	for (UActorComponent* Component : Actor->GetComponents())
	{
		if (Component && !Component->IsGarbage())
		{
			Component->MarkAsGarbage();
		}
	}
	// Like a pending-kill actor: IsValid is false from now on and registered
	// references to it are cleared by the next collection.
	Actor->MarkAsGarbage();
	return true;
}

UGameViewportClient* UWorld::GetGameViewport() const
{
	return GEngine && GEngine->VeskGetCurrentWorld() == this ? GEngine->GameViewport : nullptr;
}

APlayerController* UWorld::GetFirstPlayerController() const
{
	for (APlayerController* Controller : PlayerControllers)
	{
		if (IsValid(Controller))
		{
			return Controller;
		}
	}
	return nullptr;
}

void UWorld::VeskRegisterPlayerController(APlayerController* Controller)
{
	if (Controller && !PlayerControllers.Contains(Controller))
	{
		PlayerControllers.Add(Controller);
	}
}

void UWorld::Tick(ELevelTick TickType, float DeltaSeconds)
{
	TimeSeconds += DeltaSeconds;
	DeltaTimeSeconds = DeltaSeconds;
	if (bBegunPlay)
	{
		// A snapshot: actors spawned during the pass tick from the next frame,
		// destroyed ones are skipped.
		TArray<AActor*> Snapshot = Actors;
		for (AActor* Actor : Snapshot)
		{
			if (IsValid(Actor) && !Actor->IsActorBeingDestroyed() && Actor->HasActorBegunPlay())
			{
				Actor->VeskTickActorAndComponents(DeltaSeconds);
			}
		}
	}
	LatentActionManager->ProcessLatentActions(nullptr, DeltaSeconds);
	// Timers run after the actors on the same step, so a 0.01 second timer set by an actor's tick
	// fires within the same 0.016 second frame. Latent actions and timers advance even before play
	// begins.
	TimerManager->Tick(DeltaSeconds);
}

void UWorld::VeskTearDown(bool bSessionEnded)
{
	if (bIsTearingDown)
	{
		return;
	}
	// Raised before any handler runs: a nested call returns at once, and EndPlay code cannot spawn
	// actors into a dying world. It is not lowered again here.
	bIsTearingDown = true;
	const EEndPlayReason::Type Reason = bSessionEnded ? EEndPlayReason::Quit : EEndPlayReason::LevelTransition;
	TArray<AActor*> Snapshot = Actors;
	for (AActor* Actor : Snapshot)
	{
		if (IsValid(Actor))
		{
			Actor->VeskDispatchEndPlay(Reason);
		}
	}
	// All valid actors get EndPlay before listeners are told and before this function marks
	// anything as garbage, so handlers can still reach one another.
	FWorldDelegates::OnWorldCleanup.Broadcast(this, bSessionEnded, true);
	// As in the engine, the old level's actors are pending kill: references to
	// them held elsewhere are cleared by the next collection instead of keeping
	// a dead level alive.
	for (AActor* Actor : Snapshot)
	{
		if (!Actor || Actor->IsGarbage())
		{
			continue;
		}
		for (UActorComponent* Component : Actor->GetComponents())
		{
			if (Component && !Component->IsGarbage())
			{
				Component->MarkAsGarbage();
			}
		}
		Actor->MarkAsGarbage();
	}
	// Fresh managers drop what was pending while keeping both pointers usable until BeginDestroy.
	TimerManager = MakeUnique<FTimerManager>();
	LatentActionManager = MakeUnique<FLatentActionManager>();
	Actors.Empty();
	PlayerControllers.Empty();
	AuthorityGameMode = nullptr;
	GameState = nullptr;
	bBegunPlay = false;
}

void UWorld::VeskAddReferencedRoots(TArray<UObject*>& OutRoots) const
{
	OutRoots.Add(const_cast<UWorld*>(this));
	// Rooting the listed actors keeps them alive even if nothing else refers to them; DestroyActor
	// ends that by taking an actor off the list.
	for (AActor* Actor : Actors)
	{
		if (Actor)
		{
			OutRoots.Add(Actor);
		}
	}
}

void UWorld::BeginDestroy()
{
	// No Tick or DestroyActor may follow, as both use the timer manager without a null check.
	TimerManager.Reset();
	LatentActionManager.Reset();
	Super::BeginDestroy();
}

IMPLEMENT_VESK_CLASS(UWorld, "/Script/Engine")
{
	VESK_PROPERTY(Actors);
	VESK_PROPERTY(PlayerControllers);
	VESK_PROPERTY(AuthorityGameMode);
	VESK_PROPERTY(GameState);
	VESK_PROPERTY(OwningGameInstance);
}
