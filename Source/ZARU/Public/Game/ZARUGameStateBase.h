#pragma once

#include "CoreMinimal.h"
#include "GameFramework/GameStateBase.h"
#include "SaveGame/ZARUSaveGame.h"
#include "VeskChatGPTType.h"

// The hall level's game state: it owns the save slots of the chat history.
UCLASS(config = Game)
class AZARUGameStateBase : public AGameStateBase
{
	GENERATED_BODY()
	VESK_CLASS(AZARUGameStateBase, AGameStateBase)

public:
	void LoadSaveSlots();
	UGameSaveSlotList* GetSaveSlotList();
	UGameSaveData* GetSaveData(const FString& SlotName);
	UGameSaveData* GetCurrentSaveData() { return GetSaveData(CurrentSlotName); }
	UGameSaveData* LoadSaveData(const FString& SlotName);
	bool SaveSlot(const FString& SlotName);
	FString MakeSlotName(const FString& BaseName, int32 Count) const;
	// The new slot's name, empty when it could not be saved.
	FString AddSaveSlot();
	bool DeleteSaveSlot(const FString& SlotName);
	bool DeleteCurrentSlot();
	void SelectNewestSlot();
	void ClearSaveSlots();
	bool AddChatData(int32 ID, const FString& Content);
	void SaveChatImages(int32 ID, const TArray<UTexture2D*>& Textures);
	// The same into the slot SlotName, which need not be the current one (an
	// answer that arrives after the user switched slots goes to its question's).
	bool AddChatDataToSlot(const FString& SlotName, int32 ID, const FString& Content);
	void SaveChatImagesToSlot(const FString& SlotName, int32 ID, const TArray<UTexture2D*>& Textures);
	void BuildContextMessages(TArray<FChatGPTContextMessages>& Messages);

	// The time text of lines and slots: "%Y.%m.%d-%H.%M.%S" of local time.
	static FString GetTimeText();

	UPROPERTY() TMap<FString, UGameSaveData*> SaveData;
	UPROPERTY() UGameSaveSlotList* SaveSlotList = nullptr;
	UPROPERTY() FString CurrentSlotName;
};
