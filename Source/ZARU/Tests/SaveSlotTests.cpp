// The chat history's save slots in a real project folder: first start, free
// names, the newest date, deleting, clearing, context messages and pictures.
#include "ZARUTestSupport.h"

#include "Engine/Texture2D.h"
#include "Engine/World.h"
#include "Game/ZARUGameStateBase.h"
#include "HAL/FileManager.h"
#include "Kismet/GameplayStatics.h"
#include "Misc/Paths.h"
#include "UObject/GarbageCollection.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
	class ZARUSaveSlots : public ::testing::Test
	{
	protected:
		void SetUp() override { Start(); }
		void Start()
		{
			Harness = MakeUnique<FVeskEngineTestHarness>(Project.Get(), TEXT("-Map=/Game/Maps/TestHallMap"));
			ASSERT_TRUE(Harness->Start());
			Harness->Frame(TestFrame);
			State = Cast<AZARUGameStateBase>(Harness->GetWorld()->GetGameState());
			ASSERT_NE(State, nullptr);
		}
		// A new game state over the same files, as after a restart.
		void Restart()
		{
			State = nullptr;
			Harness.Reset();
			Start();
		}
		std::vector<FString> Names()
		{
			std::vector<FString> Out;
			for (const FSaveSlot& Slot : State->GetSaveSlotList()->Slots)
			{
				Out.push_back(Slot.SlotName.ToString());
			}
			return Out;
		}
		void SetDates(const TArray<FString>& Dates)
		{
			TArray<FSaveSlot>& Slots = State->GetSaveSlotList()->Slots;
			for (int32 i = 0; i < Dates.Num(); ++i)
			{
				Slots[i].DateText = Dates[i];
			}
			ASSERT_TRUE(UGameplayStatics::SaveGameToSlot(State->SaveSlotList, TEXT("SlotList"), 0));
		}

		FZARUTestProject Project;
		TUniquePtr<FVeskEngineTestHarness> Harness;
		AZARUGameStateBase* State = nullptr;
	};
}

TEST_F(ZARUSaveSlots, FirstStartMakesNewSlotAndLinesSurviveARestart)
{
	EXPECT_TRUE(State->CurrentSlotName.IsEmpty());
	ASSERT_NE(State->GetSaveSlotList(), nullptr);
	EXPECT_EQ(Names(), std::vector<FString>({TEXT("NewSlot")}));
	EXPECT_EQ(State->CurrentSlotName, TEXT("NewSlot"));
	EXPECT_TRUE(UGameplayStatics::DoesSaveGameExist(TEXT("SlotList"), 0));
	EXPECT_TRUE(UGameplayStatics::DoesSaveGameExist(TEXT("NewSlot"), 0));
	FDateTime Date;
	EXPECT_TRUE(FDateTime::Parse(State->SaveSlotList->Slots[0].DateText, Date)) << TCHAR_TO_UTF8(*State->SaveSlotList->Slots[0].DateText);

	EXPECT_TRUE(State->AddChatData(1, TEXT("What is a cat?")));
	EXPECT_TRUE(State->AddChatData(2, TEXT("A small animal.")));
	CollectGarbage();
	Restart();
	ASSERT_NE(State->GetSaveSlotList(), nullptr);
	EXPECT_EQ(State->CurrentSlotName, TEXT("NewSlot"));
	UGameSaveData* Data = State->GetCurrentSaveData();
	ASSERT_NE(Data, nullptr);
	ASSERT_EQ(Data->ChatDatas.Num(), 2);
	EXPECT_EQ(Data->ChatDatas[0].ID, 1);
	EXPECT_EQ(Data->ChatDatas[1].InContent, TEXT("A small animal."));

	// Context: stored lines in order, questions as user, everything else as assistant; earlier entries stay in front.
	TArray<FChatGPTContextMessages> Messages;
	Messages.AddDefaulted();
	Messages[0].Conent = TEXT("system text");
	State->BuildContextMessages(Messages);
	ASSERT_EQ(Messages.Num(), 3);
	EXPECT_EQ(Messages[0].Conent, TEXT("system text"));
	EXPECT_EQ(Messages[1].Role, EChatGPTRole::USER);
	EXPECT_EQ(Messages[2].Role, EChatGPTRole::ASSISTANT);
	EXPECT_EQ(Messages[2].Conent, TEXT("A small animal."));
}

TEST_F(ZARUSaveSlots, FreeNamesCountUpAndTheNewestDateWins)
{
	ASSERT_NE(State->GetSaveSlotList(), nullptr);
	EXPECT_EQ(State->AddSaveSlot(), TEXT("NewSlot_2"));
	EXPECT_EQ(State->CurrentSlotName, TEXT("NewSlot_2"));
	// Case matters for a taken name; NewSlot_3 taken makes the next NewSlot_4.
	State->SaveSlotList->Slots[1].SlotName = FText::FromString(TEXT("newslot_2"));
	EXPECT_EQ(State->MakeSlotName(TEXT("NewSlot"), 1), TEXT("NewSlot_2"));
	State->SaveSlotList->Slots[1].SlotName = FText::FromString(TEXT("NewSlot_3"));
	EXPECT_EQ(State->MakeSlotName(TEXT("NewSlot"), 2), TEXT("NewSlot_4"));
	State->SaveSlotList->Slots[1].SlotName = FText::FromString(TEXT("NewSlot_2"));
	EXPECT_EQ(State->AddSaveSlot(), TEXT("NewSlot_3"));

	struct FCase
	{
		TArray<FString> Dates;
		const TCHAR* Current;
	};
	const FCase Cases[] = {
		{{TEXT("2026.01.01-10.00.00"), TEXT("2026.03.01-10.00.00"), TEXT("2026.02.01-10.00.00")}, TEXT("NewSlot_2")},
		// Equal dates: the earlier in the list.
		{{TEXT("2026.05.01-10.00.00"), TEXT("2026.05.01-10.00.00"), TEXT("2026.01.01-10.00.00")}, TEXT("NewSlot")},
		{{TEXT("garbage"), TEXT("2025.12.31-23.59.59"), TEXT("")}, TEXT("NewSlot_2")},
		// No date parses: the first slot, so lines still have a home.
		{{TEXT("x"), TEXT("y"), TEXT("z")}, TEXT("NewSlot")},
	};
	for (const FCase& Case : Cases)
	{
		SetDates(Case.Dates);
		Restart();
		ASSERT_NE(State->GetSaveSlotList(), nullptr);
		EXPECT_EQ(State->CurrentSlotName, Case.Current) << TCHAR_TO_UTF8(*Case.Dates[0]);
	}
	EXPECT_TRUE(State->AddChatData(1, TEXT("kept")));
}

TEST_F(ZARUSaveSlots, DeleteKeepsTheLastSlotAndClearStartsOver)
{
	ASSERT_NE(State->GetSaveSlotList(), nullptr);
	EXPECT_FALSE(State->DeleteCurrentSlot());
	EXPECT_EQ(State->AddSaveSlot(), TEXT("NewSlot_2"));
	EXPECT_TRUE(State->AddChatData(1, TEXT("in two")));
	SetDates({TEXT("2026.01.01-10.00.00"), TEXT("2026.02.01-10.00.00")});
	EXPECT_TRUE(State->DeleteCurrentSlot());
	EXPECT_EQ(Names(), std::vector<FString>({TEXT("NewSlot")}));
	EXPECT_EQ(State->CurrentSlotName, TEXT("NewSlot"));
	EXPECT_FALSE(UGameplayStatics::DoesSaveGameExist(TEXT("NewSlot_2"), 0));
	// A name without save game fails without effect; one that leaves the folder is refused.
	EXPECT_FALSE(State->DeleteSaveSlot(TEXT("Nothing")));
	EXPECT_FALSE(State->DeleteSaveSlot(TEXT("../SlotList")));
	EXPECT_FALSE(State->DeleteSaveSlot(TEXT("SlotList")));
	EXPECT_EQ(State->LoadSaveData(TEXT("../../Config/DefaultZARUSettings")), nullptr);
	EXPECT_TRUE(UGameplayStatics::DoesSaveGameExist(TEXT("SlotList"), 0));

	EXPECT_EQ(State->AddSaveSlot(), TEXT("NewSlot_2"));
	EXPECT_EQ(State->AddSaveSlot(), TEXT("NewSlot_3"));
	State->AddChatData(1, TEXT("in three"));
	State->ClearSaveSlots();
	EXPECT_EQ(Names(), std::vector<FString>({TEXT("NewSlot")}));
	EXPECT_EQ(State->CurrentSlotName, TEXT("NewSlot"));
	ASSERT_NE(State->GetCurrentSaveData(), nullptr);
	EXPECT_TRUE(State->GetCurrentSaveData()->ChatDatas.IsEmpty());
	EXPECT_FALSE(UGameplayStatics::DoesSaveGameExist(TEXT("NewSlot_3"), 0));
}

TEST_F(ZARUSaveSlots, PicturesAreWrittenAsPngBelowSavedAndComeBackOnLoad)
{
	ASSERT_NE(State->GetSaveSlotList(), nullptr);
	auto MakeTexture = [](uint8) { return UTexture2D::CreateTransient(2, 2, PF_B8G8R8A8); };
	State->SaveChatImages(2, {MakeTexture(200), MakeTexture(100)});
	// A second answer within the same second gets files of its own.
	State->SaveChatImages(2, {MakeTexture(50)});
	UGameSaveData* Data = State->GetCurrentSaveData();
	ASSERT_EQ(Data->ChatDatas.Num(), 2);
	const TArray<FString> First = Data->ChatDatas[0].TexturesPaths;
	const TArray<FString> Second = Data->ChatDatas[1].TexturesPaths;
	ASSERT_EQ(First.Num(), 2);
	ASSERT_EQ(Second.Num(), 1);
	for (const FString& Path : {First[0], First[1], Second[0]})
	{
		EXPECT_TRUE(Path.StartsWith(TEXT("SaveGames/Textures/"))) << TCHAR_TO_UTF8(*Path);
		EXPECT_TRUE(Path.EndsWith(TEXT(".png")));
		EXPECT_TRUE(IFileManager::Get().FileExists(*(FPaths::ProjectSavedDir() + Path))) << TCHAR_TO_UTF8(*Path);
	}
	EXPECT_NE(First[0], Second[0]);
	EXPECT_NE(First[0], First[1]);

	CollectGarbage();
	Restart();
	ASSERT_NE(State->GetSaveSlotList(), nullptr);
	Data = State->GetCurrentSaveData();
	ASSERT_NE(Data, nullptr);
	ASSERT_EQ(Data->ChatDatas.Num(), 2);
	ASSERT_EQ(Data->ChatDatas[0].Textures.Num(), 2);
	EXPECT_EQ(Data->ChatDatas[0].Textures[0]->GetSizeX(), 2);
	EXPECT_EQ(Data->ChatDatas[0].InContent, TEXT(""));
	// A picture file that went missing is skipped.
	std::filesystem::remove(std::filesystem::path(TCHAR_TO_UTF8(*(FPaths::ProjectSavedDir() + Second[0]))));
	Data->InitSaveGame(Harness->GetWorld());
	EXPECT_EQ(Data->ChatDatas[1].Textures.Num(), 0);
}
