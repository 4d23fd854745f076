// The history panel of the chat screen beside the chat list, driven by user
// input on the real save slots of a project folder: loading, switching,
// adding, deleting one slot and clearing all of them.
#include "ZARUTestSupport.h"
#include "UI/Chat/UI_Chat.h"
#include "UI/Chat/UI_ChatList.h"
#include "UI/History/UI_ChatHistoryList.h"
#include "Game/ZARUGameStateBase.h"
#include "SaveGame/ZARUSaveGame.h"
#include "Automation/VeskWidgetAutomation.h"
#include "Blueprint/UserWidget.h"
#include "Components/CheckBox.h"
#include "Components/MultiLineEditableText.h"
#include "Components/ScrollBox.h"
#include "Kismet/GameplayStatics.h"
#include "Misc/Paths.h"
#include "UObject/GarbageCollection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace
{
	using FAuto = FVeskWidgetAutomation;

	class ZARUChatHistory : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The panel and the chat list side by side, as on the chat screen.
			Project.WriteFile(TEXT("Content/UI/Test/W_TestHistoryScreen.json"), R"({
				"Type": "WidgetBlueprint",
				"ParentClass": "/Script/ZARU.UI_Base",
				"WidgetTree": { "Class": "CanvasPanel", "Name": "Root", "Children": [
					{ "Class": "/Game/UI/Chat/UI_PCChatHistoryList_BP.UI_PCChatHistoryList_BP_C", "Name": "ChatHistoryList" },
					{ "Class": "/Game/UI/Chat/UI_PCChatList_BP.UI_PCChatList_BP_C", "Name": "ChatList" } ] }
			})");
			Start();
		}
		void TearDown() override
		{
			Screen = nullptr;
			Harness.Reset();
		}
		void Start()
		{
			Harness = MakeUnique<FVeskEngineTestHarness>(Project.Get(), TEXT("-Map=/Game/Maps/TestHallMap"));
			ASSERT_TRUE(Harness->Start());
			GameState = Harness->GetWorld()->GetGameState<AZARUGameStateBase>();
			ASSERT_NE(GameState, nullptr);
		}
		// A new game state over the same files, as after a restart.
		void Restart()
		{
			Screen = nullptr;
			Panel = nullptr;
			ChatList = nullptr;
			GameState = nullptr;
			CollectGarbage();
			Harness.Reset();
			Start();
		}

		void ShowScreen()
		{
			UClass* Class = LoadClass<UUI_Base>(nullptr, TEXT("/Game/UI/Test/W_TestHistoryScreen.W_TestHistoryScreen_C"));
			ASSERT_NE(Class, nullptr);
			Screen = CreateWidget<UUI_Base>(Harness->GetWorld(), Class);
			ASSERT_NE(Screen, nullptr);
			Screen->AddToViewport(0);
			Panel = Cast<UUI_ChatHistoryList>(FAuto::FindIn(Screen, TEXT("ChatHistoryList")));
			ChatList = Cast<UUI_ChatList>(FAuto::FindIn(Screen, TEXT("ChatList")));
			ASSERT_NE(Panel, nullptr);
			ASSERT_NE(ChatList, nullptr);
		}

		// Slots NewSlot, NewSlot_2, ... (Count of them) with the given lines
		// (questions), dated in the past in list order unless Dates says otherwise.
		void MakeSlots(const std::vector<std::vector<FString>>& Lines, const TArray<FString>& Dates = {})
		{
			GameState->LoadSaveSlots();
			ASSERT_NE(GameState->SaveSlotList, nullptr);
			for (size_t i = 1; i < Lines.size(); ++i)
			{
				ASSERT_FALSE(GameState->AddSaveSlot().IsEmpty());
			}
			for (size_t i = 0; i < Lines.size(); ++i)
			{
				const FString Name = GameState->SaveSlotList->Slots[(int32)i].SlotName.ToString();
				for (const FString& Line : Lines[i])
				{
					ASSERT_TRUE(GameState->AddChatDataToSlot(Name, 1, Line));
				}
				GameState->SaveSlotList->Slots[(int32)i].DateText = i < (size_t)Dates.Num() ? Dates[(int32)i] : FString::Printf(TEXT("2020.01.%02d-10.00.00"), (int32)i + 1);
			}
			ASSERT_TRUE(UGameplayStatics::SaveGameToSlot(GameState->SaveSlotList, TEXT("SlotList"), 0));
		}

		UUI_ChatHistory* Entry(int32 Index) const { return Cast<UUI_ChatHistory>(Panel->ListBox->GetChildAt(Index)); }
		UUI_ChatHistory* EntryOf(const FString& Name) const
		{
			for (int32 i = 0; i < Panel->ListBox->GetChildrenCount(); ++i)
			{
				if (Entry(i) && Entry(i)->HistoryName->GetText().ToString() == Name)
				{
					return Entry(i);
				}
			}
			return nullptr;
		}
		std::vector<FString> EntryNames() const
		{
			std::vector<FString> Out;
			for (int32 i = 0; i < Panel->ListBox->GetChildrenCount(); ++i)
			{
				Out.push_back(Entry(i) ? Entry(i)->HistoryName->GetText().ToString() : FString(TEXT("<not an entry>")));
			}
			return Out;
		}
		// The names of the marked entries.
		std::vector<FString> Marked() const
		{
			std::vector<FString> Out;
			for (int32 i = 0; i < Panel->ListBox->GetChildrenCount(); ++i)
			{
				if (Entry(i) && Entry(i)->CheckBoxButton->IsChecked())
				{
					Out.push_back(Entry(i)->HistoryName->GetText().ToString());
				}
			}
			return Out;
		}
		std::vector<FString> SlotNames() const
		{
			std::vector<FString> Out;
			for (const FSaveSlot& Slot : GameState->SaveSlotList->Slots)
			{
				Out.push_back(Slot.SlotName.ToString());
			}
			return Out;
		}
		std::vector<FString> Bubbles() const
		{
			std::vector<FString> Out;
			for (int32 i = 0; i < ChatList->ListBox->GetChildrenCount(); ++i)
			{
				const UUI_Chat* Bubble = Cast<UUI_Chat>(ChatList->ListBox->GetChildAt(i));
				Out.push_back(Bubble ? Bubble->GetContentString() : FString());
			}
			return Out;
		}
		static bool ClickIn(UWidget* Root, const TCHAR* Name) { return FAuto::Click(FAuto::FindIn(Root, Name)); }
		static bool HasSaveGame(const TCHAR* Name) { return UGameplayStatics::DoesSaveGameExist(Name, 0); }

		FZARUTestProject Project;
		TUniquePtr<FVeskEngineTestHarness> Harness;
		AZARUGameStateBase* GameState = nullptr;
		UUI_Base* Screen = nullptr;
		UUI_ChatHistoryList* Panel = nullptr;
		UUI_ChatList* ChatList = nullptr;
	};
}

TEST_F(ZARUChatHistory, FirstStartShowsTheOneNewSlotMarkedAndSaved)
{
	ASSERT_EQ(GameState->SaveSlotList, nullptr);
	ShowScreen();
	// The panel's construction loaded (and made) the slot list.
	ASSERT_NE(GameState->SaveSlotList, nullptr);
	EXPECT_EQ(EntryNames(), std::vector<FString>({TEXT("NewSlot")}));
	EXPECT_EQ(Marked(), std::vector<FString>({TEXT("NewSlot")}));
	EXPECT_EQ(GameState->CurrentSlotName, TEXT("NewSlot"));
	EXPECT_TRUE(HasSaveGame(TEXT("SlotList")));
	EXPECT_TRUE(HasSaveGame(TEXT("NewSlot")));
	EXPECT_TRUE(Panel->ListBox->VeskIsScrolledToEnd());
	EXPECT_TRUE(Bubbles().empty());
	// The entry's name is shown, not edited.
	EXPECT_FALSE(FAuto::TypeText(FAuto::FindIn(Entry(0), TEXT("HistoryName")), TEXT("Elsewhere")));
	// The avatar and settings check boxes are the chat screen's to bind.
	EXPECT_NE(Panel->CheckVirtualAvatar, nullptr);
	EXPECT_NE(Panel->CheckMoreSettings, nullptr);
	EXPECT_NE(Panel->DisclaimerButton, nullptr);
	EXPECT_NE(Panel->LanguageButton, nullptr);

	// The mobile layout is a panel over the same class with the same parts.
	UClass* Mobile = LoadClass<UUI_MobileChatHistoryList>(nullptr, TEXT("/Game/UI/Chat/UI_MobileChatHistoryList_BP.UI_MobileChatHistoryList_BP_C"));
	ASSERT_NE(Mobile, nullptr);
	UUI_ChatHistoryList* MobilePanel = CreateWidget<UUI_ChatHistoryList>(Harness->GetWorld(), Mobile);
	ASSERT_NE(MobilePanel, nullptr);
	EXPECT_NE(MobilePanel->CheckVirtualAvatar, nullptr);
	EXPECT_NE(MobilePanel->ChatHistoryClass.Get(), nullptr);
}

TEST_F(ZARUChatHistory, LoadingShowsOneEntryPerSlotInOrderAndMarksTheCurrentOne)
{
	MakeSlots({{TEXT("first")}, {TEXT("second"), TEXT("again")}, {}}, {TEXT("2020.01.01-10.00.00"), TEXT("2020.03.01-10.00.00"), TEXT("2020.02.01-10.00.00")});
	GameState->SelectNewestSlot();
	ASSERT_EQ(GameState->CurrentSlotName, TEXT("NewSlot_2"));
	ShowScreen();
	EXPECT_EQ(EntryNames(), std::vector<FString>({TEXT("NewSlot"), TEXT("NewSlot_2"), TEXT("NewSlot_3")}));
	EXPECT_EQ(Marked(), std::vector<FString>({TEXT("NewSlot_2")}));
	EXPECT_EQ(Bubbles(), std::vector<FString>({TEXT("second"), TEXT("again")}));
	EXPECT_TRUE(Panel->ListBox->VeskIsScrolledToEnd());

	// Coming back on screen builds the same entries once, and a click adds one slot.
	Screen->RemoveFromParent();
	Screen->AddToViewport(0);
	EXPECT_EQ(EntryNames(), std::vector<FString>({TEXT("NewSlot"), TEXT("NewSlot_2"), TEXT("NewSlot_3")}));
	EXPECT_TRUE(ClickIn(Panel, TEXT("AddSlotButton")));
	EXPECT_EQ(SlotNames().size(), 4u);
	EXPECT_EQ(EntryNames().size(), 4u);
	// Deleting through an entry that has been back on screen deletes once.
	EXPECT_TRUE(ClickIn(EntryOf(TEXT("NewSlot")), TEXT("DeleteButton")));
	EXPECT_EQ(SlotNames(), std::vector<FString>({TEXT("NewSlot_2"), TEXT("NewSlot_3"), TEXT("NewSlot_4")}));

	// Entries come only from an entry class; marks compare names exactly.
	UClass* EntryClass = Panel->ChatHistoryClass.Get();
	Panel->ChatHistoryClass = nullptr;
	EXPECT_EQ(Panel->AddHistoryEntry(TEXT("X")), nullptr);
	Panel->ChatHistoryClass = ChatList->ChatLeftClass.Get();
	EXPECT_EQ(Panel->AddHistoryEntry(TEXT("X")), nullptr);
	Panel->ChatHistoryClass = EntryClass;
	UUI_ChatHistory* Added = Panel->AddHistoryEntry(TEXT("newslot_2"));
	ASSERT_NE(Added, nullptr);
	EXPECT_EQ(Panel->ListBox->GetChildAt(Panel->ListBox->GetChildrenCount() - 1), Added);
	Panel->SelectHistory(TEXT("NewSlot_2"));
	EXPECT_EQ(Marked(), std::vector<FString>({TEXT("NewSlot_2")}));
	Panel->UncheckAllHistory();
	EXPECT_TRUE(Marked().empty());
	Panel->RefreshSelection();
	EXPECT_EQ(Marked(), std::vector<FString>({GameState->CurrentSlotName}));

	// The walk over the entries stops after the first call that returns 1.
	int32 Visits = 0;
	Panel->ForEachHistory([&Visits](UUI_ChatHistory* Visited) { return ++Visits == 2 ? 1 : 0; });
	EXPECT_EQ(Visits, 2);
}

TEST_F(ZARUChatHistory, ClickingAnEntrySwitchesTheSlotRebuildsTheChatAndSurvivesARestart)
{
	MakeSlots({{TEXT("cats")}, {TEXT("dogs")}});
	GameState->CurrentSlotName = TEXT("NewSlot_2");
	ShowScreen();
	ASSERT_EQ(Bubbles(), std::vector<FString>({TEXT("dogs")}));

	EXPECT_TRUE(ClickIn(EntryOf(TEXT("NewSlot")), TEXT("CheckBoxButton")));
	EXPECT_EQ(GameState->CurrentSlotName, TEXT("NewSlot"));
	EXPECT_EQ(Marked(), std::vector<FString>({TEXT("NewSlot")}));
	EXPECT_EQ(Bubbles(), std::vector<FString>({TEXT("cats")}));
	// New lines go to the selected slot.
	EXPECT_TRUE(GameState->AddChatData(1, TEXT("more cats")));

	// Taking the mark off the current entry selects it again.
	EXPECT_TRUE(ClickIn(EntryOf(TEXT("NewSlot")), TEXT("CheckBoxButton")));
	EXPECT_EQ(Marked(), std::vector<FString>({TEXT("NewSlot")}));
	EXPECT_EQ(GameState->CurrentSlotName, TEXT("NewSlot"));
	EXPECT_EQ(Bubbles(), std::vector<FString>({TEXT("cats"), TEXT("more cats")}));

	// The selected slot is now the newest, in the file too.
	UGameSaveSlotList* Stored = Cast<UGameSaveSlotList>(UGameplayStatics::LoadGameFromSlot(TEXT("SlotList"), 0));
	ASSERT_NE(Stored, nullptr);
	ASSERT_EQ(Stored->Slots.Num(), 2);
	EXPECT_GT(Stored->Slots[0].DateText.Compare(Stored->Slots[1].DateText), 0);
	Restart();
	ShowScreen();
	EXPECT_EQ(GameState->CurrentSlotName, TEXT("NewSlot"));
	EXPECT_EQ(Marked(), std::vector<FString>({TEXT("NewSlot")}));
	EXPECT_EQ(Bubbles(), std::vector<FString>({TEXT("cats"), TEXT("more cats")}));
}

TEST_F(ZARUChatHistory, AnEntryWhoseNameIsNoSlotNeitherSwitchesNorDeletes)
{
	MakeSlots({{TEXT("kept")}, {}});
	GameState->CurrentSlotName = TEXT("NewSlot");
	ShowScreen();
	// A save game that is not in the list, and entries naming it, nothing,
	// the list file and a path out of the save folder.
	UGameSaveData* Orphan = Cast<UGameSaveData>(UGameplayStatics::CreateSaveGameObject(UGameSaveData::StaticClass()));
	ASSERT_TRUE(UGameplayStatics::SaveGameToSlot(Orphan, TEXT("Orphan"), 0));
	UUI_ChatHistory* Entry2 = EntryOf(TEXT("NewSlot_2"));
	ASSERT_NE(Entry2, nullptr);
	for (const TCHAR* Name : {TEXT("Orphan"), TEXT("Nothing"), TEXT("SlotList"), TEXT("../Saved/SaveGames/NewSlot"), TEXT("newslot")})
	{
		Entry2->HistoryName->SetText(FText::FromString(Name));
		EXPECT_TRUE(ClickIn(Entry2, TEXT("CheckBoxButton"))) << TCHAR_TO_UTF8(Name);
		EXPECT_EQ(GameState->CurrentSlotName, TEXT("NewSlot")) << TCHAR_TO_UTF8(Name);
		EXPECT_EQ(Marked(), std::vector<FString>({TEXT("NewSlot")})) << TCHAR_TO_UTF8(Name);
		EXPECT_TRUE(ClickIn(Entry2, TEXT("DeleteButton"))) << TCHAR_TO_UTF8(Name);
		EXPECT_EQ(SlotNames(), std::vector<FString>({TEXT("NewSlot"), TEXT("NewSlot_2")})) << TCHAR_TO_UTF8(Name);
		EXPECT_EQ(Panel->ListBox->GetChildrenCount(), 2);
	}
	EXPECT_TRUE(HasSaveGame(TEXT("Orphan")));
	EXPECT_TRUE(HasSaveGame(TEXT("SlotList")));
	EXPECT_TRUE(HasSaveGame(TEXT("NewSlot")));
	EXPECT_TRUE(HasSaveGame(TEXT("NewSlot_2")));
	EXPECT_EQ(Bubbles(), std::vector<FString>({TEXT("kept")}));
	EXPECT_TRUE(GameState->AddChatData(1, TEXT("still stored")));
}

TEST_F(ZARUChatHistory, AddingMakesSelectsAndShowsANewEmptySlot)
{
	MakeSlots({{TEXT("old")}, {}, {}});
	// NewSlot_2 gone: the next free name counts on past it.
	GameState->CurrentSlotName = TEXT("NewSlot_2");
	ASSERT_TRUE(GameState->DeleteCurrentSlot());
	GameState->CurrentSlotName = TEXT("NewSlot");
	ShowScreen();
	ASSERT_EQ(EntryNames(), std::vector<FString>({TEXT("NewSlot"), TEXT("NewSlot_3")}));
	ASSERT_EQ(Bubbles(), std::vector<FString>({TEXT("old")}));

	EXPECT_TRUE(ClickIn(Panel, TEXT("AddSlotButton")));
	EXPECT_EQ(GameState->CurrentSlotName, TEXT("NewSlot_4"));
	EXPECT_EQ(EntryNames(), std::vector<FString>({TEXT("NewSlot"), TEXT("NewSlot_3"), TEXT("NewSlot_4")}));
	EXPECT_EQ(Marked(), std::vector<FString>({TEXT("NewSlot_4")}));
	EXPECT_TRUE(Bubbles().empty());
	EXPECT_TRUE(HasSaveGame(TEXT("NewSlot_4")));
	EXPECT_TRUE(Panel->ListBox->VeskIsScrolledToEnd());

	// A slot that cannot be saved gets no entry; the marks stay on the current slot.
	// (Its file is written beside the slot and renamed over it: a folder in the way
	// of that temporary file fails the write, while a name whose file exists is never taken.)
	const std::filesystem::path Blocked = std::filesystem::path(TCHAR_TO_UTF8(*FPaths::ProjectSavedDir())) / "SaveGames" / "NewSlot_5.sav.tmp";
	std::filesystem::create_directories(Blocked / "in-the-way");
	EXPECT_TRUE(ClickIn(Panel, TEXT("AddSlotButton")));
	EXPECT_EQ(GameState->CurrentSlotName, TEXT("NewSlot_4"));
	EXPECT_EQ(EntryNames().size(), 3u);
	EXPECT_EQ(Marked(), std::vector<FString>({TEXT("NewSlot_4")}));
}

TEST_F(ZARUChatHistory, DeletingAnEntryKeepsTheLastSlotAndOtherwiseSelectsTheNewest)
{
	ShowScreen();
	// The only slot stays.
	EXPECT_TRUE(ClickIn(Entry(0), TEXT("DeleteButton")));
	EXPECT_EQ(EntryNames(), std::vector<FString>({TEXT("NewSlot")}));
	EXPECT_TRUE(HasSaveGame(TEXT("NewSlot")));

	Screen->RemoveFromParent();
	MakeSlots({{TEXT("one")}, {TEXT("two")}, {TEXT("three")}}, {TEXT("2020.01.01-10.00.00"), TEXT("2020.03.01-10.00.00"), TEXT("2020.05.01-10.00.00")});
	GameState->SelectNewestSlot();
	Screen->AddToViewport(0);
	ASSERT_EQ(Marked(), std::vector<FString>({TEXT("NewSlot_3")}));
	ASSERT_EQ(Bubbles(), std::vector<FString>({TEXT("three")}));

	EXPECT_TRUE(ClickIn(EntryOf(TEXT("NewSlot_3")), TEXT("DeleteButton")));
	EXPECT_FALSE(HasSaveGame(TEXT("NewSlot_3")));
	EXPECT_EQ(SlotNames(), std::vector<FString>({TEXT("NewSlot"), TEXT("NewSlot_2")}));
	EXPECT_EQ(EntryNames(), std::vector<FString>({TEXT("NewSlot"), TEXT("NewSlot_2")}));
	EXPECT_EQ(GameState->CurrentSlotName, TEXT("NewSlot_2"));
	EXPECT_EQ(Marked(), std::vector<FString>({TEXT("NewSlot_2")}));
	EXPECT_EQ(Bubbles(), std::vector<FString>({TEXT("two")}));
	UGameSaveSlotList* Stored = Cast<UGameSaveSlotList>(UGameplayStatics::LoadGameFromSlot(TEXT("SlotList"), 0));
	ASSERT_NE(Stored, nullptr);
	EXPECT_EQ(Stored->Slots.Num(), 2);

	// Without a loaded slot list nothing is deleted.
	UGameSaveSlotList* Loaded = GameState->SaveSlotList;
	GameState->SaveSlotList = nullptr;
	EXPECT_TRUE(ClickIn(EntryOf(TEXT("NewSlot")), TEXT("DeleteButton")));
	EXPECT_TRUE(HasSaveGame(TEXT("NewSlot")));
	EXPECT_EQ(EntryNames().size(), 2u);
	GameState->SaveSlotList = Loaded;
}

TEST_F(ZARUChatHistory, ClearingDeletesEveryConversationAndLeavesOneEmptyNewSlot)
{
	MakeSlots({{TEXT("a")}, {TEXT("b")}, {TEXT("c")}});
	GameState->CurrentSlotName = TEXT("NewSlot_3");
	ShowScreen();
	ASSERT_EQ(EntryNames().size(), 3u);

	// Without a loaded slot list nothing is deleted; the panel shows the stored slots again.
	GameState->SaveSlotList = nullptr;
	EXPECT_TRUE(ClickIn(Panel, TEXT("DeleteSlotButton")));
	EXPECT_TRUE(HasSaveGame(TEXT("NewSlot_2")));
	EXPECT_TRUE(HasSaveGame(TEXT("NewSlot_3")));
	ASSERT_NE(GameState->SaveSlotList, nullptr);
	EXPECT_EQ(EntryNames(), std::vector<FString>({TEXT("NewSlot"), TEXT("NewSlot_2"), TEXT("NewSlot_3")}));

	EXPECT_TRUE(ClickIn(Panel, TEXT("DeleteSlotButton")));
	EXPECT_EQ(SlotNames(), std::vector<FString>({TEXT("NewSlot")}));
	EXPECT_EQ(EntryNames(), std::vector<FString>({TEXT("NewSlot")}));
	EXPECT_EQ(Marked(), std::vector<FString>({TEXT("NewSlot")}));
	EXPECT_EQ(GameState->CurrentSlotName, TEXT("NewSlot"));
	ASSERT_NE(GameState->GetCurrentSaveData(), nullptr);
	EXPECT_TRUE(GameState->GetCurrentSaveData()->ChatDatas.IsEmpty());
	EXPECT_TRUE(Bubbles().empty());
	EXPECT_FALSE(HasSaveGame(TEXT("NewSlot_2")));
	EXPECT_FALSE(HasSaveGame(TEXT("NewSlot_3")));
	UGameSaveData* Stored = Cast<UGameSaveData>(UGameplayStatics::LoadGameFromSlot(TEXT("NewSlot"), 0));
	ASSERT_NE(Stored, nullptr);
	EXPECT_TRUE(Stored->ChatDatas.IsEmpty());
	EXPECT_TRUE(Panel->ListBox->VeskIsScrolledToEnd());
}

TEST_F(ZARUChatHistory, ADisabledListTakesNoClicksOnItsEntries)
{
	MakeSlots({{TEXT("a")}, {TEXT("b")}});
	GameState->CurrentSlotName = TEXT("NewSlot");
	ShowScreen();
	Panel->SetListEnabled(false);
	EXPECT_FALSE(FAuto::IsEnabled(Panel->ListBox));
	UUI_ChatHistory* Second = EntryOf(TEXT("NewSlot_2"));
	ASSERT_NE(Second, nullptr);
	EXPECT_FALSE(FAuto::AcceptsInput(Second->CheckBoxButton));
	EXPECT_FALSE(ClickIn(Second, TEXT("CheckBoxButton")));
	EXPECT_FALSE(ClickIn(Second, TEXT("DeleteButton")));
	EXPECT_EQ(GameState->CurrentSlotName, TEXT("NewSlot"));
	EXPECT_EQ(SlotNames().size(), 2u);
	// The panel's own buttons are not part of the list.
	EXPECT_TRUE(FAuto::AcceptsInput(Panel->AddSlotButton));

	Panel->SetListEnabled(true);
	EXPECT_TRUE(ClickIn(Second, TEXT("CheckBoxButton")));
	EXPECT_EQ(GameState->CurrentSlotName, TEXT("NewSlot_2"));
	EXPECT_EQ(Bubbles(), std::vector<FString>({TEXT("b")}));
}
