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
	// Writes the slot list; a failed write is reported to the user.
	bool SaveSlotListFile();
	// The slot new lines of SlotName go to: SlotName when it reads, else a new
	// slot beside it, made once and told to the user (the old file is kept as
	// it is); empty when no slot could be made.
	FString GetWritableSlotName(const FString& SlotName);

	// The time text of lines and slots: "%Y.%m.%d-%H.%M.%S" of local time.
	static FString GetTimeText();

	UPROPERTY() TMap<FString, UGameSaveData*> SaveData;
	UPROPERTY() UGameSaveSlotList* SaveSlotList = nullptr;
	UPROPERTY() FString CurrentSlotName;
	// Conversations that did not read, and the slot that took their new lines.
	TMap<FString, FString> ReplacedSlots;

private:
	// A slot list that did not read is renamed with a suffix; the conversations
	// beside it that read are listed again.
	void StartNewSlotList();
	// False while the list on disk did not read and could not be moved aside:
	// it is then never overwritten.
	bool bSlotListWritable = true;
};
