// The game mode names the classes the world makes when play begins: the game
// state, then the player controller with its player state, its HUD and its
// default pawn, which the controller possesses. All of them exist before any BeginPlay runs.
#pragma once

#include "GameFramework/Info.h"
#include "GameFramework/GameStateBase.h"

class AGameStateBase;
class APlayerController;
class AHUD;
class APawn;
class AController;
class APlayerState;

UCLASS()
class AGameModeBase : public AInfo
{
	GENERATED_BODY()
	VESK_CLASS(AGameModeBase, AInfo)

public:
	AGameModeBase();

	UPROPERTY() TSubclassOf<AGameStateBase> GameStateClass;
	UPROPERTY() TSubclassOf<APlayerController> PlayerControllerClass;
	UPROPERTY() TSubclassOf<AHUD> HUDClass;
	UPROPERTY() TSubclassOf<APawn> DefaultPawnClass;
	UPROPERTY() TSubclassOf<APlayerState> PlayerStateClass;
	UPROPERTY() AGameStateBase* GameState = nullptr;

	template <typename T>
	T* GetGameState() const
	{
		return Cast<T>(GameState);
	}
	// Options of the URL the level was opened with ("?A=B").
	FString OptionsString;

	// Called by the world once the map is loaded, in this order.
	virtual void InitGame(const FString& MapName, const FString& Options, FString& ErrorMessage) {}
	virtual void InitGameState();
	virtual APlayerController* Login(const FString& Options, FString& ErrorMessage);
	virtual void PostLogin(APlayerController* NewPlayer);
	// Spawns DefaultPawnClass at the world origin (or the first player start
	// actor's place) and has NewPlayer possess it.
	virtual void RestartPlayer(AController* NewPlayer);
	virtual APawn* SpawnDefaultPawnFor(AController* NewPlayer, const FTransform& SpawnTransform);
};
