// Static helpers over the current world, level travel and save-game slots.
//
// Save games: one file per slot, FPaths::ProjectSavedDir()/SaveGames/<Slot>.sav,
// whatever the user index. The file is JSON (docs/Content.md, "Save games"):
// the object's class path and every registered property of its class that is
// not CPF_Transient, written with FVeskPropertyJson. A slot name that is
// empty, "." or "..", or holds '/', '\', ':' or a control character is
// refused (false, nullptr), so no slot can leave the folder.
#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "GameFramework/SaveGame.h"

class UWorld;
class AActor;
class APlayerController;
class APawn;
class ACharacter;
class UGameInstance;
class AGameModeBase;
class AGameStateBase;

UCLASS()
class UGameplayStatics : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	VESK_CLASS(UGameplayStatics, UBlueprintFunctionLibrary)

public:
	static UGameInstance* GetGameInstance(const UObject* WorldContextObject);
	static APlayerController* GetPlayerController(const UObject* WorldContextObject, int32 PlayerIndex);
	static AGameStateBase* GetGameState(const UObject* WorldContextObject);
	static double GetTimeSeconds(const UObject* WorldContextObject);

	// Travel to LevelName (a map name such as "HallMap" or an asset path) at
	// the end of the current frame; the game instance stays. Options are
	// appended to the URL ("?Key=Value").
	static void OpenLevel(const UObject* WorldContextObject, FName LevelName, bool bAbsolute = true, FString Options = FString());

	static USaveGame* CreateSaveGameObject(TSubclassOf<USaveGame> SaveGameClass);
	static bool SaveGameToSlot(USaveGame* SaveGameObject, const FString& SlotName, const int32 UserIndex);
	static USaveGame* LoadGameFromSlot(const FString& SlotName, const int32 UserIndex);
	static bool DoesSaveGameExist(const FString& SlotName, const int32 UserIndex);
	static bool DeleteGameInSlot(const FString& SlotName, const int32 UserIndex);
	// The slot file's path; empty for a refused slot name.
	static FString VeskGetSaveGamePath(const FString& SlotName);
	static bool VeskIsValidSlotName(const FString& SlotName);
};
