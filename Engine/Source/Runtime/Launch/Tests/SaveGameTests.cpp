/*
 * Checks save games from the outside: objects are written to a named slot, read back through
 * UGameplayStatics and compared, and the .sav files are looked up directly under the project's
 * Saved/SaveGames folder. One test carries many kinds of property through a slot, one tries slot
 * names that must or must not be accepted, and one plants files that are not usable saves. Every
 * test runs on the fixture below, which needs a started engine harness and a project directory.
 */
#include "EngineTestTypes.h"
#include "EngineTestHarness.h"
#include "Kismet/GameplayStatics.h"
#include "Content/VeskContent.h"
#include "Misc/Paths.h"
#include "Misc/FileHelper.h"

#include <gtest/gtest.h>
#include <limits>

namespace
{
	// Project comes before Harness because Harness is built from Project.Get(); members are
	// destroyed in reverse, so the directory outlives the harness. When Start fails, the ASSERT in
	// SetUp makes gtest skip the test body but still run TearDown.
	class SaveGameTest : public ::testing::Test
	{
	protected:
		void SetUp() override { ASSERT_TRUE(Harness.Start()); }
		void TearDown() override { Harness.Stop(); }
		FTestProjectDir Project;
		FVeskEngineTestHarness Harness{Project.Get()};
	};
}

TEST_F(SaveGameTest, EveryFieldKindRoundTripsThroughTheSlotFile)
{
	UTestSaveGame* Save = Cast<UTestSaveGame>(UGameplayStatics::CreateSaveGameObject(UTestSaveGame::StaticClass()));
	ASSERT_NE(Save, nullptr);
	UClass* BlueprintClass = Cast<UClass>(FVeskContent::LoadAsset(TEXT("/Game/Blueprints/BP_TestActor.BP_TestActor_C"), UClass::StaticClass()));
	ASSERT_NE(BlueprintClass, nullptr);
	Save->bFlag = true;
	Save->I8 = -128;
	Save->I16 = -32768;
	Save->I32 = std::numeric_limits<int32>::min();
	// This value and the uint64 maximum below have no exact double (doubles hold whole numbers
	// without gaps only up to 2^53), so the equality checks fail if saving rounds them through
	// one.
	Save->I64 = std::numeric_limits<int64>::min() + 1;
	Save->U8 = 255;
	Save->U16 = 65535;
	Save->U32 = std::numeric_limits<uint32>::max();
	Save->U64 = std::numeric_limits<uint64>::max();
	Save->F = 0.1f;
	// One third has no finite decimal form, so a text format must write enough digits to give back
	// the identical double.
	Save->D = 1.0 / 3.0;
	// Quotes, a backslash, a newline and non-ASCII letters each need escaping or correct encoding
	// to survive in a text file.
	Save->Str = TEXT("Grüße \"quoted\" \\ 你好\n");
	Save->Name = TEXT("SomeName");
	Save->Text = FText::FromString(TEXT("A text"));
	Save->Mood = ETestMood::Sleepy;
	Save->Entry = {TEXT("entry"), {1, 2, 3}};
	Save->Entries = {{TEXT("a"), {}}, {TEXT("b"), {-1}}};
	Save->Scores.Add(TEXT("alice"), 3);
	Save->Scores.Add(TEXT("bob"), -4);
	Save->ByNumber.Add(7, TEXT("seven"));
	Save->Asset = BlueprintClass->GetDefaultObject();
	Save->TransientObject = NewObject<UTestSaveGame>();
	Save->ActorClass = BlueprintClass;
	Save->Weak = BlueprintClass;
	// This path is only compared as text after loading and never resolved, unlike SoftClass, which
	// is loaded below.
	Save->Soft = TSoftObjectPtr<UObject>(FSoftObjectPath(TEXT("/Game/Some/Asset.Asset")));
	Save->SoftClass = TSoftClassPtr<AActor>(FSoftObjectPath(TEXT("/Game/Blueprints/BP_TestActor.BP_TestActor_C")));
	Save->NotSaved = 99;

	ASSERT_TRUE(UGameplayStatics::SaveGameToSlot(Save, TEXT("RoundTrip"), 0));
	EXPECT_TRUE(FPaths::FileExists(Project.Get() + TEXT("Saved/SaveGames/RoundTrip.sav")));
	EXPECT_TRUE(UGameplayStatics::DoesSaveGameExist(TEXT("RoundTrip"), 0));

	UTestSaveGame* Loaded = Cast<UTestSaveGame>(UGameplayStatics::LoadGameFromSlot(TEXT("RoundTrip"), 0));
	ASSERT_NE(Loaded, nullptr);
	// A second object is required; if the same pointer came back, the comparisons below would hold
	// without anything having been read.
	ASSERT_NE(Loaded, Save);
	EXPECT_EQ(Loaded->bFlag, true);
	EXPECT_EQ(Loaded->I8, -128);
	EXPECT_EQ(Loaded->I16, -32768);
	EXPECT_EQ(Loaded->I32, std::numeric_limits<int32>::min());
	EXPECT_EQ(Loaded->I64, std::numeric_limits<int64>::min() + 1);
	EXPECT_EQ(Loaded->U8, 255);
	EXPECT_EQ(Loaded->U16, 65535);
	EXPECT_EQ(Loaded->U32, std::numeric_limits<uint32>::max());
	EXPECT_EQ(Loaded->U64, std::numeric_limits<uint64>::max());
	EXPECT_EQ(Loaded->F, 0.1f);
	EXPECT_EQ(Loaded->D, 1.0 / 3.0);
	EXPECT_EQ(Loaded->Str, Save->Str);
	EXPECT_EQ(Loaded->Name, FName(TEXT("SomeName")));
	EXPECT_EQ(Loaded->Text.ToString(), TEXT("A text"));
	EXPECT_EQ(Loaded->Mood, ETestMood::Sleepy);
	EXPECT_EQ(Loaded->Entry, Save->Entry);
	EXPECT_EQ(Loaded->Entries, Save->Entries);
	// Asserted rather than expected, so that the lookups by key do not run on a map of the wrong
	// size.
	ASSERT_EQ(Loaded->Scores.Num(), 2);
	EXPECT_EQ(Loaded->Scores[TEXT("alice")], 3);
	EXPECT_EQ(Loaded->Scores[TEXT("bob")], -4);
	EXPECT_EQ(Loaded->ByNumber[7], TEXT("seven"));
	EXPECT_EQ(Loaded->Asset, Save->Asset);
	EXPECT_EQ(Loaded->TransientObject, nullptr); // transient objects are not saved
	EXPECT_EQ(Loaded->ActorClass.Get(), BlueprintClass);
	EXPECT_EQ(Loaded->Weak.Get(), BlueprintClass);
	EXPECT_EQ(Loaded->Soft.ToString(), TEXT("/Game/Some/Asset.Asset"));
	EXPECT_EQ(Loaded->SoftClass.LoadSynchronous(), BlueprintClass);
	// The 99 set before saving must not come back.
	EXPECT_EQ(Loaded->NotSaved, 0);

	EXPECT_TRUE(UGameplayStatics::DeleteGameInSlot(TEXT("RoundTrip"), 0));
	EXPECT_FALSE(UGameplayStatics::DoesSaveGameExist(TEXT("RoundTrip"), 0));
	// The first delete removed the slot, so a second one has nothing to delete and reports false.
	EXPECT_FALSE(UGameplayStatics::DeleteGameInSlot(TEXT("RoundTrip"), 0));
	EXPECT_EQ(UGameplayStatics::LoadGameFromSlot(TEXT("RoundTrip"), 0), nullptr);
}

TEST_F(SaveGameTest, SlotNamesThatCouldLeaveTheFolderAreRefused)
{
	UTestSaveGame* Save = Cast<UTestSaveGame>(UGameplayStatics::CreateSaveGameObject(UTestSaveGame::StaticClass()));
	const TCHAR* Refused[] = {TEXT(""), TEXT("."), TEXT(".."), TEXT("../Escape"), TEXT("a/b"), TEXT("/tmp/x"), TEXT("a\\b"), TEXT("C:x"), TEXT("line\nbreak")};
	for (const TCHAR* Name : Refused)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Name));
		EXPECT_FALSE(UGameplayStatics::SaveGameToSlot(Save, Name, 0));
		EXPECT_EQ(UGameplayStatics::LoadGameFromSlot(Name, 0), nullptr);
		EXPECT_FALSE(UGameplayStatics::DoesSaveGameExist(Name, 0));
		EXPECT_FALSE(UGameplayStatics::DeleteGameInSlot(Name, 0));
	}
	// From Saved/SaveGames, the refused name "../Escape" would have landed at Saved/Escape.sav, so
	// this catches a write that happened although the call returned false.
	EXPECT_FALSE(FPaths::FileExists(Project.Get() + TEXT("Saved/Escape.sav")));
	// Ordinary names, dots and spaces included, are fine; the user index does not matter.
	const TCHAR* Accepted[] = {TEXT("NewSlot"), TEXT("NewSlot_2"), TEXT("..dots.."), TEXT("with space"), TEXT("中文")};
	for (const TCHAR* Name : Accepted)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Name));
		EXPECT_TRUE(UGameplayStatics::SaveGameToSlot(Save, Name, 0));
		EXPECT_TRUE(UGameplayStatics::DoesSaveGameExist(Name, 3));
		EXPECT_NE(UGameplayStatics::LoadGameFromSlot(Name, 1), nullptr);
	}
	EXPECT_FALSE(UGameplayStatics::SaveGameToSlot(nullptr, TEXT("Null"), 0));
	EXPECT_EQ(UGameplayStatics::CreateSaveGameObject(nullptr), nullptr);
}

TEST_F(SaveGameTest, UnreadableOrForeignSlotFilesLoadNothing)
{
	const FString Dir = Project.Get() + TEXT("Saved/SaveGames/");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("not json"), *(Dir + TEXT("Broken.sav"))));
	// This file is well-formed JSON, so parsing alone does not reject it; it must fail because the
	// class it names is an actor and not a save game.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{\"SaveGameClass\":\"/Script/LaunchTests.TestActor\",\"Properties\":{}}"), *(Dir + TEXT("Actor.sav"))));
	EXPECT_EQ(UGameplayStatics::LoadGameFromSlot(TEXT("Broken"), 0), nullptr);
	EXPECT_EQ(UGameplayStatics::LoadGameFromSlot(TEXT("Actor"), 0), nullptr);
}
