// The chat history's save slots in a real project folder: first start, free
// names, the newest date, deleting, clearing, context messages and pictures.
#include "ZARUTestSupport.h"

#include "Engine/Texture2D.h"
#include "Engine/World.h"
#include "Game/ZARUGameStateBase.h"
#include "Game/ZARUWriteFailure.h"
#include "Logging/LogCapture.h"
#include "HAL/FileManager.h"
#include "Kismet/GameplayStatics.h"
#include "Misc/Paths.h"
#include "UObject/GarbageCollection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace
{
	// Runs the real game state over a project folder of its own and compares what it holds in
	// memory with the files and the log. SetUp starts an engine, but no slot is loaded until a
	// test calls GetSaveSlotList(), which reads or creates the list and picks the current slot.
	// Tests then change slots, call Restart() and ask for the list again, so later checks see what
	// reached the disk. State and any save data taken from it belong to one engine run and must be
	// fetched again after Restart().
	class ZARUSaveSlots : public ::testing::Test
	{
	protected:
		void SetUp() override { Start(); }
		// Kept apart from SetUp so that Restart() can run the same steps again. An ASSERT in here
		// leaves only this function, not the test that called Restart().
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
			// Cleared first, so a Start() that fails halfway leaves null instead of a pointer into
			// the world that is gone.
			State = nullptr;
			// The old engine has to end before Start() builds the next: assigning the new harness
			// directly would construct it while the old one still ran.
			Harness.Reset();
			Start();
		}
		// Copies the names in list order, so comparing the result checks the order of the slots as
		// well as their number.
		std::vector<FString> Names()
		{
			std::vector<FString> Out;
			for (const FSaveSlot& Slot : State->GetSaveSlotList()->Slots)
			{
				Out.push_back(Slot.SlotName.ToString());
			}
			return Out;
		}
		// Dates go to the slots by position, so the list needs at least as many slots as there are
		// dates. The list is saved as well, because Restart() drops what is only in memory.
		void SetDates(const TArray<FString>& Dates)
		{
			TArray<FSaveSlot>& Slots = State->GetSaveSlotList()->Slots;
			for (int32 i = 0; i < Dates.Num(); ++i)
			{
				Slots[i].DateText = Dates[i];
			}
			ASSERT_TRUE(UGameplayStatics::SaveGameToSlot(State->SaveSlotList, TEXT("SlotList"), 0));
		}

		// Declared before Harness, so it is destroyed after it: the engine shuts down while its
		// project folder object still exists.
		FZARUTestProject Project;
		TUniquePtr<FVeskEngineTestHarness> Harness;
		AZARUGameStateBase* State = nullptr;
	};
}

TEST_F(ZARUSaveSlots, FirstStartMakesNewSlotAndLinesSurviveARestart)
{
	// Still empty here: starting the engine alone chooses no slot, the first GetSaveSlotList()
	// does.
	EXPECT_TRUE(State->CurrentSlotName.IsEmpty());
	ASSERT_NE(State->GetSaveSlotList(), nullptr);
	EXPECT_EQ(Names(), std::vector<FString>({TEXT("NewSlot")}));
	EXPECT_EQ(State->CurrentSlotName, TEXT("NewSlot"));
	EXPECT_TRUE(UGameplayStatics::DoesSaveGameExist(TEXT("SlotList"), 0));
	EXPECT_TRUE(UGameplayStatics::DoesSaveGameExist(TEXT("NewSlot"), 0));
	// The newest slot is found by its date, so the text written for a new slot has to parse.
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
	// One entry was there before and two lines are stored, which gives 3. The line with ID 1 comes
	// out as USER, the one with ID 2 as ASSISTANT.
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
	// Case matters for a taken name; NewSlot_3 taken makes the next NewSlot_4
	// (the slot's file is renamed with it: a name whose file exists is taken too).
	auto RenameSlot = [&](const TCHAR* From, const TCHAR* To) {
		// Entry 1 is renamed whatever From says, so From must be the name that entry has at the
		// moment; otherwise the list and the files no longer match.
		State->SaveSlotList->Slots[1].SlotName = FText::FromString(To);
		std::filesystem::rename(TCHAR_TO_UTF8(*UGameplayStatics::VeskGetSaveGamePath(From)), TCHAR_TO_UTF8(*UGameplayStatics::VeskGetSaveGamePath(To)));
	};
	RenameSlot(TEXT("NewSlot_2"), TEXT("newslot_2"));
	// Counting starts above the number passed in. With 1, NewSlot_2 is tried first and is free,
	// since only newslot_2 is taken. With 2 below, NewSlot_3 is tried first and is taken, so
	// NewSlot_4 comes back although NewSlot_2 is free by then.
	EXPECT_EQ(State->MakeSlotName(TEXT("NewSlot"), 1), TEXT("NewSlot_2"));
	RenameSlot(TEXT("newslot_2"), TEXT("NewSlot_3"));
	EXPECT_EQ(State->MakeSlotName(TEXT("NewSlot"), 2), TEXT("NewSlot_4"));
	RenameSlot(TEXT("NewSlot_3"), TEXT("NewSlot_2"));
	// This third slot is also needed by the cases below, which set three dates each.
	EXPECT_EQ(State->AddSaveSlot(), TEXT("NewSlot_3"));

	// Dates are in slot order: NewSlot, NewSlot_2, NewSlot_3. Current is the slot expected to be
	// chosen after a restart.
	struct FCase
	{
		TArray<FString> Dates;
		const TCHAR* Current;
	};
	// In the first case March, at index 1, is later than January and February, so NewSlot_2 is
	// current although it is neither first nor last in the list.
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
	// With one slot left the call returns false and the slot stays, so there is still a place for
	// new lines.
	EXPECT_FALSE(State->DeleteCurrentSlot());
	EXPECT_EQ(State->AddSaveSlot(), TEXT("NewSlot_2"));
	EXPECT_TRUE(State->AddChatData(1, TEXT("in two")));
	SetDates({TEXT("2026.01.01-10.00.00"), TEXT("2026.02.01-10.00.00")});
	// AddSaveSlot() made NewSlot_2 current, so that is the one deleted: its list entry and its
	// file go, and NewSlot becomes current.
	EXPECT_TRUE(State->DeleteCurrentSlot());
	EXPECT_EQ(Names(), std::vector<FString>({TEXT("NewSlot")}));
	EXPECT_EQ(State->CurrentSlotName, TEXT("NewSlot"));
	EXPECT_FALSE(UGameplayStatics::DoesSaveGameExist(TEXT("NewSlot_2"), 0));
	// A name without save game fails without effect; one that leaves the folder is refused.
	EXPECT_FALSE(State->DeleteSaveSlot(TEXT("Nothing")));
	EXPECT_FALSE(State->DeleteSaveSlot(TEXT("../SlotList")));
	// The list is itself a save game in the same folder, so its name would find an existing file.
	// It must be refused, or deleting a slot could delete the list.
	EXPECT_FALSE(State->DeleteSaveSlot(TEXT("SlotList")));
	EXPECT_EQ(State->LoadSaveData(TEXT("../../Config/DefaultZARUSettings")), nullptr);
	EXPECT_TRUE(UGameplayStatics::DoesSaveGameExist(TEXT("SlotList"), 0));

	// The number of a deleted slot is free again, so this is NewSlot_2 and not NewSlot_3.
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
	// Each call adds one chat entry however many pictures it brings: calls with 2 and 1 pictures
	// give two entries with 2 and 1 paths.
	ASSERT_EQ(Data->ChatDatas.Num(), 2);
	// Copies, because Data is replaced after the restart while the paths are still needed to
	// remove a file.
	const TArray<FString> First = Data->ChatDatas[0].TexturesPaths;
	const TArray<FString> Second = Data->ChatDatas[1].TexturesPaths;
	ASSERT_EQ(First.Num(), 2);
	ASSERT_EQ(Second.Num(), 1);
	for (const FString& Path : {First[0], First[1], Second[0]})
	{
		EXPECT_TRUE(Path.StartsWith(TEXT("SaveGames/Textures/"))) << TCHAR_TO_UTF8(*Path);
		EXPECT_TRUE(Path.EndsWith(TEXT(".png")));
		// The stored paths are relative to the Saved folder, so it is put in front before looking
		// for the file.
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
	// Only paths are kept in the slot; these textures were built again from the PNG files while
	// loading.
	ASSERT_EQ(Data->ChatDatas[0].Textures.Num(), 2);
	EXPECT_EQ(Data->ChatDatas[0].Textures[0]->GetSizeX(), 2);
	EXPECT_EQ(Data->ChatDatas[0].InContent, TEXT(""));
	// A picture file that went missing is skipped.
	std::filesystem::remove(std::filesystem::path(TCHAR_TO_UTF8(*(FPaths::ProjectSavedDir() + Second[0]))));
	// Loading the pictures again starts from the stored paths, and the result is 0 for the second
	// answer, so no texture of the earlier load stays behind.
	Data->InitSaveGame(Harness->GetWorld());
	EXPECT_EQ(Data->ChatDatas[1].Textures.Num(), 0);
}

namespace
{
	// Asks the engine for the path, so the tests damage and compare the very file the game state
	// uses.
	std::filesystem::path SavePath(const TCHAR* Slot)
	{
		return std::filesystem::path(TCHAR_TO_UTF8(*UGameplayStatics::VeskGetSaveGamePath(Slot)));
	}
	// Binary, so the comparison is byte for byte. A file that cannot be opened gives an empty
	// string, not a failure.
	std::string ReadBytes(const std::filesystem::path& Path)
	{
		std::ifstream In(Path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(In), {});
	}
	// What stands beside the list after it was kept aside.
	std::vector<std::filesystem::path> KeptLists()
	{
		std::vector<std::filesystem::path> Out;
		for (const auto& Entry : std::filesystem::directory_iterator(SavePath(TEXT("SlotList")).parent_path()))
		{
			// rfind with position 0 is a test for the beginning of the name; what follows the dash
			// is left open.
			if (Entry.path().filename().string().rfind("SlotList.sav.unreadable-", 0) == 0)
			{
				Out.push_back(Entry.path());
			}
		}
		return Out;
	}
}

TEST_F(ZARUSaveSlots, AListThatDoesNotReadIsKeptAsideAndNoConversationIsWrittenOver)
{
	ASSERT_NE(State->GetSaveSlotList(), nullptr);
	ASSERT_TRUE(State->AddChatData(1, TEXT("an old question")));
	const std::string Conversation = ReadBytes(SavePath(TEXT("NewSlot")));
	const std::string List = ReadBytes(SavePath(TEXT("SlotList")));
	struct FCase
	{
		const char* Name;
		// Called with the list's path after whatever stood there was removed, and has to put
		// something unreadable in its place.
		std::function<void(const std::filesystem::path&)> Break;
	};
	// The random bytes are given with their length of 8 because one of them is zero, and a plain C
	// string would end there.
	const FCase Cases[] = {
		{"truncated", [&](const std::filesystem::path& P) { std::ofstream(P, std::ios::trunc) << List.substr(0, List.size() / 2); }},
		{"random", [&](const std::filesystem::path& P) { std::ofstream(P, std::ios::trunc) << std::string("\x89\x01\xfe{[\x00zz", 8); }},
		{"empty", [&](const std::filesystem::path& P) { std::ofstream(P, std::ios::trunc); }},
		{"a link to nothing", [&](const std::filesystem::path& P) { std::filesystem::create_symlink(P.parent_path() / "gone.sav", P); }},
		{"a folder", [&](const std::filesystem::path& P) { std::filesystem::create_directory(P); }},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Lists kept by the previous case go first, so the count of 1 below belongs to this case.
		// remove_all is used because a kept list may also be a folder.
		for (const std::filesystem::path& Kept : KeptLists())
		{
			std::filesystem::remove_all(Kept);
		}
		// The previous case left this slot behind; with its file still there, the new conversation
		// would not be named NewSlot_2 again.
		std::filesystem::remove_all(SavePath(TEXT("NewSlot_2")));
		std::filesystem::remove_all(SavePath(TEXT("SlotList")));
		Case.Break(SavePath(TEXT("SlotList")));
		// Has to exist before the list is asked for, since the error is logged during that read.
		FVeskLogCapture Log;
		CollectGarbage();
		Restart();
		ASSERT_NE(State->GetSaveSlotList(), nullptr);
		// The old conversation is untouched and listed again; the new one starts beside it.
		EXPECT_EQ(ReadBytes(SavePath(TEXT("NewSlot"))), Conversation);
		EXPECT_EQ(Names(), std::vector<FString>({TEXT("NewSlot"), TEXT("NewSlot_2")}));
		EXPECT_EQ(State->CurrentSlotName, TEXT("NewSlot_2"));
		ASSERT_EQ(KeptLists().size(), 1u);
		EXPECT_TRUE(Log.Contains(TEXT("The chat history list could not be read. It is kept as SlotList.sav.unreadable-")));
		EXPECT_GE(Log.Count(FName(TEXT("ZARULog")), ELogVerbosity::Error), 1);
		EXPECT_TRUE(State->AddChatData(1, TEXT("a new question")));
		ASSERT_NE(State->GetSaveData(TEXT("NewSlot")), nullptr);
		// Still the one old line: the new question went to NewSlot_2.
		EXPECT_EQ(State->GetSaveData(TEXT("NewSlot"))->ChatDatas.Num(), 1);
		EXPECT_EQ(ReadBytes(SavePath(TEXT("NewSlot"))), Conversation);
	}
}

TEST_F(ZARUSaveSlots, AConversationThatDoesNotReadIsKeptAndTheNewOneIsSavedBesideIt)
{
	ASSERT_NE(State->GetSaveSlotList(), nullptr);
	ASSERT_TRUE(State->AddChatData(1, TEXT("an old question")));
	// Only the conversation is cut short; the list stays readable, so this takes another path than
	// the test above.
	std::ofstream(SavePath(TEXT("NewSlot")), std::ios::trunc) << "{\"SaveGameClass\":";
	FVeskLogCapture Log;
	CollectGarbage();
	Restart();
	ASSERT_NE(State->GetSaveSlotList(), nullptr);
	EXPECT_EQ(State->CurrentSlotName, TEXT("NewSlot_2"));
	EXPECT_TRUE(Log.Contains(TEXT("The conversation NewSlot could not be read and is kept as it is; the new conversation is saved as NewSlot_2.")));
	EXPECT_TRUE(State->AddChatData(1, TEXT("a new question")));
	// A line meant for the unreadable slot (an answer to a question asked there) follows it to the same new slot.
	EXPECT_TRUE(State->AddChatDataToSlot(TEXT("NewSlot"), 2, TEXT("an answer")));
	// Still two slots: the answer joined the existing replacement instead of opening a third, and
	// the unreadable slot keeps its place in the list.
	EXPECT_EQ(Names(), std::vector<FString>({TEXT("NewSlot"), TEXT("NewSlot_2")}));
	EXPECT_EQ(ReadBytes(SavePath(TEXT("NewSlot"))), "{\"SaveGameClass\":");
	CollectGarbage();
	Restart();
	ASSERT_NE(State->GetSaveSlotList(), nullptr);
	ASSERT_NE(State->GetSaveData(TEXT("NewSlot_2")), nullptr);
	// The new question and the redirected answer, both read back from disk.
	EXPECT_EQ(State->GetSaveData(TEXT("NewSlot_2"))->ChatDatas.Num(), 2);
}

TEST_F(ZARUSaveSlots, FailedWritesAreLoggedShownAndNotified)
{
	ASSERT_NE(State->GetSaveSlotList(), nullptr);
	ASSERT_TRUE(State->AddChatData(1, TEXT("kept")));
	const std::string Before = ReadBytes(SavePath(TEXT("NewSlot")));
	std::vector<std::string> Notified;
	// The lambda refers to the local vector, so it must be removed before the test ends. From here
	// on the checks are EXPECT, not ASSERT, so that the removal is reached even when one fails.
	const FDelegateHandle Handle = ZARUWriteFailure::OnWriteFailed().AddLambda([&](const FString& What, const FString&) { Notified.push_back(TCHAR_TO_UTF8(*What)); });
	FVeskLogCapture Log;
	// Nothing can be written where the slot's temporary file would go, nor below the pictures' folder.
	std::filesystem::create_directories(SavePath(TEXT("NewSlot")).string() + ".tmp");
	std::filesystem::create_directories(SavePath(TEXT("NewSlot")).parent_path());
	// A plain file takes the name of the pictures' folder, so no folder can be created there. This
	// works because no picture was saved earlier in this test.
	std::ofstream(SavePath(TEXT("NewSlot")).parent_path() / "Textures");
	EXPECT_FALSE(State->AddChatData(2, TEXT("lost")));
	State->SaveChatImages(2, {UTexture2D::CreateTransient(2, 2, PF_B8G8R8A8)});
	// The slot on disk is the one before the failed writes.
	EXPECT_EQ(ReadBytes(SavePath(TEXT("NewSlot"))), Before);
	// The lost line reports the conversation. The picture answer reports twice: first the picture,
	// then the conversation that should have recorded it.
	EXPECT_EQ(Notified, std::vector<std::string>({"the conversation", "a picture", "the conversation"}));
	EXPECT_TRUE(Log.Contains(TEXT("Could not write the conversation: ")));
	EXPECT_TRUE(Log.Contains(TEXT("Could not write a picture: ")));
	EXPECT_GE(Log.Count(FName(TEXT("ZARULog")), ELogVerbosity::Error), 3);
	ZARUWriteFailure::OnWriteFailed().Remove(Handle);
}
