// The save objects of the chat history: the list of conversation slots and
// the lines of one conversation with the paths of its pictures.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/SaveGame.h"
#include "Internationalization/Text.h"

class UTexture2D;
class UWorld;

USTRUCT(BlueprintType)
struct FChatSaveData
{
	VESK_STRUCT(FChatSaveData)

	// 1 a question of the user, 2 an answer.
	UPROPERTY(SaveGame) int32 ID = -1;
	UPROPERTY(SaveGame) FString Name;
	UPROPERTY(SaveGame) FString InContent;
	// "%Y.%m.%d-%H.%M.%S" local time.
	UPROPERTY(SaveGame) FString Time;
	// Rebuilt from TexturesPaths whenever the slot is loaded.
	UPROPERTY() TArray<UTexture2D*> Textures;
	// Relative to the project's Saved folder, in picture order.
	UPROPERTY() TArray<FString> TexturesPaths;
};

USTRUCT(BlueprintType)
struct FSaveSlot
{
	VESK_STRUCT(FSaveSlot)

	UPROPERTY(SaveGame) FString DateText;
	UPROPERTY(SaveGame) FText SlotName;
};

UCLASS()
class USaveGameCore : public USaveGame
{
	GENERATED_BODY()
	VESK_CLASS(USaveGameCore, USaveGame)

public:
	// Called with the game state's world once the object is loaded or first made.
	virtual void InitSaveGame(UWorld* World) {}
	virtual void ReleaseSaveGame() {}
};

UCLASS()
class UGameSaveData : public USaveGameCore
{
	GENERATED_BODY()
	VESK_CLASS(UGameSaveData, USaveGameCore)

public:
	virtual void InitSaveGame(UWorld* World) override;

	UPROPERTY(SaveGame) TArray<FChatSaveData> ChatDatas;
};

UCLASS()
class UGameSaveSlotList : public USaveGameCore
{
	GENERATED_BODY()
	VESK_CLASS(UGameSaveSlotList, USaveGameCore)

public:
	UPROPERTY(SaveGame) TArray<FSaveSlot> Slots;
};
