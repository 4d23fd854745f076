/*
 * Shows the saved chat slots as a list of entries and lets the user select, add and delete them.
 * The game state owns the slots and the current slot name; an entry knows its slot only by the
 * text of its label. Handlers change the game state first, then bring the check marks and the chat
 * list in line with it. Entries and panel reach each other by searching the world's widgets, so
 * either may find nothing.
 */
#include "UI/History/UI_ChatHistoryList.h"
#include "UI/Chat/UI_ChatList.h"
#include "Blueprint/UserWidget.h"
#include "Blueprint/WidgetBlueprintLibrary.h"
#include "Components/Button.h"
#include "Components/CheckBox.h"
#include "Components/MultiLineEditableText.h"
#include "Components/ScrollBox.h"
#include "Engine/World.h"
#include "Game/ZARUGameStateBase.h"
#include "Kismet/GameplayStatics.h"
#include "SaveGame/ZARUSaveGame.h"

namespace
{
	// Null when the widget has no world or the world runs another game state class; the handlers
	// below then do nothing.
	AZARUGameStateBase* GetZARUGameState(const UWidget* Widget)
	{
		UWorld* World = Widget->GetWorld();
		return World ? Cast<AZARUGameStateBase>(World->GetGameState()) : nullptr;
	}

	// The first widget of the class among all of the world's widgets, on
	// screen or not (the panel and the chat list sit inside the chat screen).
	template <typename T>
	T* FindFirstWidget(UWidget* Context)
	{
		if (!Context->GetWorld())
		{
			return nullptr;
		}
		TArray<UUserWidget*> Found;
		UWidgetBlueprintLibrary::GetAllWidgetsOfClass(Context, Found, T::StaticClass(), false);
		return Found.Num() > 0 ? Cast<T>(Found[0]) : nullptr;
	}

	void RebuildChatList(UWidget* Context)
	{
		if (UUI_ChatList* ChatList = FindFirstWidget<UUI_ChatList>(Context))
		{
			// The old rows go first, so that the refresh fills an empty box.
			ChatList->ListBox->ClearChildren();
			ChatList->RefreshChatList();
		}
	}

	// The slot of the list named exactly Name, or null.
	FSaveSlot* FindSlot(UGameSaveSlotList* List, const FString& Name)
	{
		if (!List)
		{
			return nullptr;
		}
		// The result points into the Slots array. Use it before anything adds or removes slots,
		// since that can move or destroy the element.
		return List->Slots.FindByPredicate([&](const FSaveSlot& Slot) { return Slot.SlotName.ToString().Equals(Name, ESearchCase::CaseSensitive); });
	}
}

void UUI_ChatHistory::NativeConstruct()
{
	Super::NativeConstruct();
	// Construct runs again whenever the entry comes back on screen.
	CheckBoxButton->OnCheckStateChanged.AddUniqueDynamic(this, &UUI_ChatHistory::OnCheckStateChanged);
	DeleteButton->OnClicked.AddUniqueDynamic(this, &UUI_ChatHistory::OnDelete);
	RenameButton->OnClicked.AddUniqueDynamic(this, &UUI_ChatHistory::OnRename);
}

void UUI_ChatHistory::OnCheckStateChanged(bool bIsChecked)
{
	// The new state does not matter: a click that takes the mark off the
	// current entry selects it again.
	AZARUGameStateBase* GameState = GetZARUGameState(this);
	if (!GameState)
	{
		return;
	}
	// The label is the key to the slot, so its text has to stay identical to the slot name,
	// including case.
	const FString Name = HistoryName->GetText().ToString();
	UUI_ChatHistoryList* HistoryList = FindFirstWidget<UUI_ChatHistoryList>(this);
	FSaveSlot* Slot = FindSlot(GameState->SaveSlotList, Name);
	if (!Slot)
	{
		// No slot of that name: lines would go nowhere, so the current slot stays.
		if (HistoryList)
		{
			// The click has already changed this entry's box, so the marks are set back to the
			// slot that is still current.
			HistoryList->SelectHistory(GameState->CurrentSlotName);
		}
		return;
	}
	GameState->CurrentSlotName = Name;
	// The time is written into the list's own slot before the list is saved, so the file gets the
	// new value.
	Slot->DateText = AZARUGameStateBase::GetTimeText();
	GameState->SaveSlotListFile();
	if (HistoryList)
	{
		HistoryList->SelectHistory(Name);
	}
	// Runs after CurrentSlotName has changed, so the chat list is rebuilt with the new slot
	// already current.
	RebuildChatList(this);
}

void UUI_ChatHistory::OnDelete()
{
	AZARUGameStateBase* GameState = GetZARUGameState(this);
	if (!GameState || !GameState->SaveSlotList)
	{
		return;
	}
	const FString Name = HistoryName->GetText().ToString();
	// Only a slot of the list, and never the last one.
	if (GameState->SaveSlotList->Slots.Num() == 1 || !FindSlot(GameState->SaveSlotList, Name) || !GameState->DeleteSaveSlot(Name))
	{
		return;
	}
	// A new current slot has to be chosen before LoadHistory, which marks the entry named by
	// CurrentSlotName.
	GameState->SelectNewestSlot();
	if (UUI_ChatHistoryList* HistoryList = FindFirstWidget<UUI_ChatHistoryList>(this))
	{
		HistoryList->ListBox->ClearChildren();
		HistoryList->LoadHistory();
	}
	RemoveFromParent();
}

void UUI_ChatHistory::OnRename()
{
}

void UUI_ChatHistoryList::NativeConstruct()
{
	Super::NativeConstruct();
	// Construct runs again whenever the panel comes back on screen.
	AddSlotButton->OnClicked.AddUniqueDynamic(this, &UUI_ChatHistoryList::OnAddSlot);
	DeleteSlotButton->OnClicked.AddUniqueDynamic(this, &UUI_ChatHistoryList::OnDeleteSlot);
	LoadHistory();
}

// Appends one entry for the slot and returns it, or returns null and leaves the list as it was. It
// neither creates a slot nor changes the selection.
UUI_ChatHistory* UUI_ChatHistoryList::AddHistoryEntry(const FString& SlotName)
{
	UClass* EntryClass = ChatHistoryClass.Get();
	// The class is set from outside this code, so an unset class or one of another kind is refused
	// before a widget is made.
	if (!EntryClass || !EntryClass->IsChildOf(UUI_ChatHistory::StaticClass()))
	{
		return nullptr;
	}
	UUI_ChatHistory* Entry = Cast<UUI_ChatHistory>(VeskCreateWidget(this, EntryClass, NAME_None, UUI_ChatHistory::StaticClass()));
	if (!Entry)
	{
		return nullptr;
	}
	// This text is what the entry later uses to find its slot.
	Entry->HistoryName->SetText(FText::FromString(SlotName));
	ListBox->AddChild(Entry);
	return Entry;
}

// Calls Fn for the entries in list order until it returns 1; any other value goes on. Children
// that are not history entries are skipped.
void UUI_ChatHistoryList::ForEachHistory(TFunction<int32(UUI_ChatHistory*)> Fn)
{
	// A copy: the callable may change the list.
	for (UWidget* Child : ListBox->GetAllChildren())
	{
		if (UUI_ChatHistory* Entry = Cast<UUI_ChatHistory>(Child))
		{
			if (Fn(Entry) == 1)
			{
				return;
			}
		}
	}
}

void UUI_ChatHistoryList::SelectHistory(const FString& SlotName)
{
	ForEachHistory([&SlotName](UUI_ChatHistory* Entry) {
		// Every entry is set, not just the match, so the previous mark goes away in the same pass.
		// A name that matches no entry clears all marks.
		Entry->CheckBoxButton->SetIsChecked(Entry->HistoryName->GetText().ToString().Equals(SlotName, ESearchCase::CaseSensitive));
		return 0;
	});
}

void UUI_ChatHistoryList::UncheckAllHistory()
{
	ForEachHistory([](UUI_ChatHistory* Entry) {
		Entry->CheckBoxButton->SetIsChecked(false);
		return 0;
	});
}

// Brings the marks and the chat list in line with the current slot. Without a game state the marks
// stay, but the chat list is still rebuilt.
void UUI_ChatHistoryList::RefreshSelection()
{
	if (AZARUGameStateBase* GameState = GetZARUGameState(this))
	{
		SelectHistory(GameState->CurrentSlotName);
	}
	RebuildChatList(this);
}

void UUI_ChatHistoryList::LoadHistory()
{
	AZARUGameStateBase* GameState = GetZARUGameState(this);
	if (!GameState)
	{
		return;
	}
	// The entries are the list's slots, however often the panel loads them.
	ListBox->ClearChildren();
	UGameSaveSlotList* List = GameState->GetSaveSlotList();
	if (!List)
	{
		return;
	}
	// A copy, so the loop does not depend on the game state's array while widgets are being
	// created.
	const TArray<FSaveSlot> Slots = List->Slots;
	for (const FSaveSlot& Slot : Slots)
	{
		AddHistoryEntry(Slot.SlotName.ToString());
	}
	// The entries have to exist by now, because the marks are set on the widgets in the list.
	RefreshSelection();
	ListBox->ScrollToEnd();
}

void UUI_ChatHistoryList::SetListEnabled(bool bEnabled)
{
	ListBox->SetIsEnabled(bEnabled);
}

void UUI_ChatHistoryList::OnAddSlot()
{
	AZARUGameStateBase* GameState = GetZARUGameState(this);
	if (!GameState)
	{
		return;
	}
	const FString Name = GameState->AddSaveSlot();
	// An empty name means no slot to show, so no entry is added; the selection is refreshed either
	// way.
	if (!Name.IsEmpty())
	{
		AddHistoryEntry(Name);
	}
	RefreshSelection();
	ListBox->ScrollToEnd();
}

void UUI_ChatHistoryList::OnDeleteSlot()
{
	AZARUGameStateBase* GameState = GetZARUGameState(this);
	if (!GameState)
	{
		return;
	}
	// The slots are cleared before the reload, so LoadHistory shows what the game state holds
	// afterwards.
	GameState->ClearSaveSlots();
	ListBox->ClearChildren();
	LoadHistory();
}

IMPLEMENT_VESK_CLASS(UUI_ChatHistory, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_BIND_WIDGET(CheckBoxButton);
	VESK_BIND_WIDGET(HistoryName);
	VESK_BIND_WIDGET(RenameButton);
	VESK_BIND_WIDGET(DeleteButton);
	VESK_FUNCTION(OnCheckStateChanged);
	VESK_FUNCTION(OnDelete);
	VESK_FUNCTION(OnRename);
}

IMPLEMENT_VESK_CLASS(UUI_ChatHistoryList, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
	VESK_BIND_WIDGET(AddSlotButton);
	VESK_BIND_WIDGET(DeleteSlotButton);
	VESK_PROPERTY(DisclaimerButton);
	VESK_PROPERTY(LanguageButton);
	VESK_BIND_WIDGET(ListBox);
	VESK_PROPERTY(CheckVirtualAvatar);
	VESK_PROPERTY(CheckMoreSettings);
	VESK_PROPERTY(ChatHistoryClass);
	VESK_FUNCTION(OnAddSlot);
	VESK_FUNCTION(OnDeleteSlot);
}

// This panel and the mobile one below register no members of their own here.
IMPLEMENT_VESK_CLASS(UUI_PCChatHistoryList, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
}

IMPLEMENT_VESK_CLASS(UUI_MobileChatHistoryList, "/Script/ZARU")
{
	VESK_CONFIG("Engine");
}
