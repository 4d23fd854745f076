#pragma once

#include "CoreMinimal.h"
#include "UI/Core/UI_Base.h"
#include "Templates/Function.h"
#include "Templates/SubclassOf.h"

class UButton;
class UCheckBox;
class UMultiLineEditableText;
class UScrollBox;

// One entry of the history panel: one save slot, marked when it is the
// current one.
UCLASS()
class UUI_ChatHistory : public UUI_Base
{
	GENERATED_BODY()
	VESK_CLASS(UUI_ChatHistory, UUI_Base)

public:
	UFUNCTION() void OnCheckStateChanged(bool bIsChecked);
	UFUNCTION() void OnDelete();
	UFUNCTION() void OnRename();

	UPROPERTY() UCheckBox* CheckBoxButton = nullptr;
	UPROPERTY() UMultiLineEditableText* HistoryName = nullptr;
	UPROPERTY() UButton* RenameButton = nullptr;
	UPROPERTY() UButton* DeleteButton = nullptr;

protected:
	virtual void NativeConstruct() override;
};

// The history panel of the chat screen: one entry per save slot, adding,
// switching, deleting and clearing slots.
UCLASS()
class UUI_ChatHistoryList : public UUI_Base
{
	GENERATED_BODY()
	VESK_CLASS(UUI_ChatHistoryList, UUI_Base)

public:
	UUI_ChatHistory* AddHistoryEntry(const FString& SlotName);
	// Stops after the first call that returns 1.
	void ForEachHistory(TFunction<int32(UUI_ChatHistory*)> Fn);
	void RefreshSelection();
	void LoadHistory();
	void SelectHistory(const FString& SlotName);
	void UncheckAllHistory();
	// The chat screen disables the slot list while a request runs.
	void SetListEnabled(bool bEnabled);

	UFUNCTION() void OnAddSlot();
	UFUNCTION() void OnDeleteSlot();

	UPROPERTY() UButton* AddSlotButton = nullptr;
	UPROPERTY() UButton* DeleteSlotButton = nullptr;
	UPROPERTY() UButton* DisclaimerButton = nullptr;
	UPROPERTY() UButton* LanguageButton = nullptr;
	UPROPERTY() UScrollBox* ListBox = nullptr;
	UPROPERTY() UCheckBox* CheckVirtualAvatar = nullptr;
	UPROPERTY() UCheckBox* CheckMoreSettings = nullptr;
	UPROPERTY(EditDefaultsOnly) TSubclassOf<UUI_ChatHistory> ChatHistoryClass;

protected:
	virtual void NativeConstruct() override;
};

UCLASS()
class UUI_PCChatHistoryList : public UUI_ChatHistoryList
{
	GENERATED_BODY()
	VESK_CLASS(UUI_PCChatHistoryList, UUI_ChatHistoryList)
};

UCLASS()
class UUI_MobileChatHistoryList : public UUI_ChatHistoryList
{
	GENERATED_BODY()
	VESK_CLASS(UUI_MobileChatHistoryList, UUI_ChatHistoryList)
};
