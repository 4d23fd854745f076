// A world is one loaded map: its actors (in spawn order), game mode, game
// state, player controller, timers and clocks. The engine loop makes it from
// a map asset (docs/Content.md), begins play and ticks it; OpenLevel replaces
// it at the end of a frame.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Engine/EngineTypes.h"
#include "TimerManager.h"
#include "Engine/LatentActionManager.h"
#include "GameFramework/Actor.h"
#include "Dom/JsonObject.h"

class UGameInstance;
class AGameModeBase;
class AGameStateBase;
class APlayerController;
class APawn;
class UWorld;
class UGameViewportClient;

struct FActorSpawnParameters
{
	FName Name;
	AActor* Template = nullptr;
	AActor* Owner = nullptr;
	APawn* Instigator = nullptr;
	ESpawnActorCollisionHandlingMethod SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::Undefined;
	bool bNoFail = false;
	bool bDeferConstruction = false;
	EObjectFlags ObjectFlags = RF_Transactional;
};

namespace EWorldType
{
	enum Type
	{
		None,
		Game,
		Editor,
		PIE,
		EditorPreview,
		GamePreview,
		GameRPC,
		Inactive,
	};
}

DECLARE_MULTICAST_DELEGATE_OneParam(FOnVeskWorldEvent, UWorld*);
DECLARE_MULTICAST_DELEGATE_ThreeParams(FOnVeskWorldCleanup, UWorld*, bool, bool);
DECLARE_MULTICAST_DELEGATE_TwoParams(FOnVeskLevelScript, UWorld*, const TSharedRef<FJsonObject>&);

struct FWorldDelegates
{
	// A world was made, before its actors are spawned.
	static FOnVeskWorldEvent OnPostWorldInitialization;
	// Every actor of a newly loaded map has begun play.
	static FOnVeskWorldEvent OnWorldBeginPlay;
	// (World, bSessionEnded, bCleanupResources): the world is being torn down
	// (level change or shutdown); its actors have ended play.
	static FOnVeskWorldCleanup OnWorldCleanup;
	// The map's level script runs: the "LevelScript" object of the map asset,
	// right after OnWorldBeginPlay. The widget system adds the widgets it names.
	static FOnVeskLevelScript OnLevelScriptBeginPlay;
};

UCLASS()
class UWorld : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UWorld, UObject)

public:
	virtual UWorld* GetWorld() const override { return const_cast<UWorld*>(this); }
	// The engine loop makes game worlds; tools and tests may make others
	// (an editor preview) by setting WorldType before play begins.
	bool IsGameWorld() const { return WorldType == EWorldType::Game || WorldType == EWorldType::PIE || WorldType == EWorldType::GamePreview || WorldType == EWorldType::GameRPC; }
	EWorldType::Type WorldType = EWorldType::Game;

	// Makes the actor, its components and (when play has begun) begins its
	// play. Nothing collides, so every collision handling spawns. nullptr for
	// a null, abstract or non-actor class, or while the world is torn down.
	AActor* SpawnActor(UClass* Class, const FVector* Location = nullptr, const FRotator* Rotation = nullptr, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters());
	AActor* SpawnActor(UClass* Class, const FTransform* Transform, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters());

	template <class T>
	T* SpawnActor(const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(T::StaticClass(), (const FVector*)nullptr, (const FRotator*)nullptr, SpawnParameters));
	}
	template <class T>
	T* SpawnActor(UClass* Class, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(Class, (const FVector*)nullptr, (const FRotator*)nullptr, SpawnParameters));
	}
	template <class T>
	T* SpawnActor(FVector const& Location, FRotator const& Rotation, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(T::StaticClass(), &Location, &Rotation, SpawnParameters));
	}
	template <class T>
	T* SpawnActor(UClass* Class, FVector const& Location, FRotator const& Rotation, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(Class, &Location, &Rotation, SpawnParameters));
	}
	template <class T>
	T* SpawnActor(UClass* Class, FTransform const& Transform, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(Class, &Transform, SpawnParameters));
	}
	template <class T>
	T* SpawnActor(UClass* Class, FVector const* Location, FRotator const* Rotation, const FActorSpawnParameters& SpawnParameters = FActorSpawnParameters())
	{
		return Cast<T>(SpawnActor(Class, Location, Rotation, SpawnParameters));
	}
	bool DestroyActor(AActor* Actor, bool bNetForce = false, bool bShouldModifyLevel = true);

	// Live actors in spawn order.
	const TArray<AActor*>& GetActors() const { return Actors; }

	FTimerManager& GetTimerManager() const { return *TimerManager; }
	FLatentActionManager& GetLatentActionManager() const { return *LatentActionManager; }
	UGameInstance* GetGameInstance() const { return OwningGameInstance; }
	template <class T>
	T* GetGameInstance() const
	{
		return Cast<T>(OwningGameInstance);
	}
	AGameModeBase* GetAuthGameMode() const { return AuthorityGameMode; }
	template <class T>
	T* GetAuthGameMode() const
	{
		return Cast<T>(AuthorityGameMode);
	}
	AGameStateBase* GetGameState() const { return GameState; }
	template <class T>
	T* GetGameState() const
	{
		return Cast<T>(GameState);
	}
	void SetGameState(AGameStateBase* NewGameState) { GameState = NewGameState; }
	APlayerController* GetFirstPlayerController() const;
	template <class T>
	T* GetFirstPlayerController() const
	{
		return Cast<T>(GetFirstPlayerController());
	}
	const TArray<APlayerController*>& VeskGetPlayerControllers() const { return PlayerControllers; }

	// Seconds of summed DeltaTime since play began, and the last DeltaTime.
	double GetTimeSeconds() const { return TimeSeconds; }
	float GetDeltaSeconds() const { return DeltaTimeSeconds; }
	bool HasBegunPlay() const { return bBegunPlay; }
	// The engine's game viewport while this is the current world, else nullptr.
	UGameViewportClient* GetGameViewport() const;

	// Short map name ("HallMap").
	FString GetMapName() const { return MapName; }

	// Engine-loop entry points.
	// A world for MapPath (a loaded map asset or none) owned by GameInstance.
	static UWorld* VeskCreateWorld(UGameInstance* GameInstance, const FString& InMapName, const FString& InMapPath, TSharedPtr<FJsonObject> InMapAsset);
	// Spawns the game mode (the map's, else the config default, else
	// AGameModeBase) and its classes, then the map's actors, then begins play
	// and runs the level script.
	void VeskBeginPlay(const FString& Options);
	// Actors and components, then the latent actions, then the timers.
	void Tick(ELevelTick TickType, float DeltaSeconds);
	// Ends play of every actor, marks them (and their components) as garbage
	// and forgets them; the next garbage collection frees them and clears
	// references to them.
	void VeskTearDown(bool bSessionEnded);
	void VeskRegisterPlayerController(APlayerController* Controller);
	void VeskAddReferencedRoots(TArray<UObject*>& OutRoots) const;

	virtual void BeginDestroy() override;

private:
	UPROPERTY() TArray<AActor*> Actors;
	UPROPERTY() TArray<APlayerController*> PlayerControllers;
	UPROPERTY() AGameModeBase* AuthorityGameMode = nullptr;
	UPROPERTY() AGameStateBase* GameState = nullptr;
	UPROPERTY() UGameInstance* OwningGameInstance = nullptr;
	TUniquePtr<FTimerManager> TimerManager = MakeUnique<FTimerManager>();
	TUniquePtr<FLatentActionManager> LatentActionManager = MakeUnique<FLatentActionManager>();
	TSharedPtr<FJsonObject> MapAsset;
	FString MapName;
	FString MapPath;
	double TimeSeconds = 0;
	float DeltaTimeSeconds = 0;
	bool bBegunPlay = false;
	bool bIsTearingDown = false;
};
