/*
 * Tests how content on disk becomes classes and data rows, against a live engine started on a test
 * project. The class test loads one Blueprint by several kinds of path and checks where its
 * defaults end up. The registry test looks rows up by name, with and without a global resolver,
 * and the start-up test damages DefaultGame.ini before the engine starts. The first two share a
 * fixture that starts and stops the harness; the last builds a new project and harness for every
 * case.
 */
#include "EngineTestTypes.h"
#include "EngineTestHarness.h"
#include "Content/VeskContent.h"
#include "DataRegistrySubsystem.h"
#include "UObject/ConstructorHelpers.h"
#include "Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace
{
	class ContentTest : public ::testing::Test
	{
	protected:
		void SetUp() override { ASSERT_TRUE(Harness.Start()); }
		void TearDown() override { Harness.Stop(); }
		// Declared before Harness, which takes its path on construction. Members are destroyed in
		// reverse order, so the folder object outlives the engine that uses it.
		FTestProjectDir Project;
		FVeskEngineTestHarness Harness{Project.Get()};
	};

	// Answers with the asked name only when the source holds it, as the
	// client's resolver does.
	class FListingResolver : public FDataRegistryResolver
	{
	public:
		// Returning false leaves OutResolvedName untouched and reports that this source does not
		// hold the item.
		virtual bool ResolveIdToName(FName& OutResolvedName, const FDataRegistryId& ItemId, const UDataRegistry* Registry, const UDataRegistrySource* RegistrySource) override
		{
			++Calls;
			TArray<FName> Names;
			RegistrySource->GetResolvedNames(Names);
			if (Names.Contains(ItemId.ItemName))
			{
				OutResolvedName = ItemId.ItemName;
				return true;
			}
			return false;
		}
		virtual bool IsStaticResolver(const UDataRegistry* Registry) const override { return true; }
		// Lets the test prove that lookups really went through the resolver.
		int32 Calls = 0;
	};
}

TEST_F(ContentTest, ClassAssetsResolveToTheirNativeParentWithTheAssetsDefaults)
{
	UClass* Class = Cast<UClass>(FVeskContent::LoadAsset(TEXT("/Game/Blueprints/BP_TestActor.BP_TestActor_C")));
	ASSERT_NE(Class, nullptr);
	EXPECT_TRUE(Class->IsA(UBlueprintGeneratedClass::StaticClass()));
	EXPECT_TRUE(Class->IsChildOf(ATestActor::StaticClass()));
	EXPECT_EQ(Cast<UBlueprintGeneratedClass>(Class)->GetNativeParent(), ATestActor::StaticClass());
	EXPECT_EQ(Class->GetName(), TEXT("BP_TestActor_C"));
	EXPECT_EQ(Class->GetPathName(), TEXT("/Game/Blueprints/BP_TestActor.BP_TestActor_C"));
	// The asset's default of 7 belongs to the Blueprint class alone; the native parent must keep
	// its 0, or every other class derived from it would change too.
	EXPECT_EQ(GetDefault<ATestActor>(Class)->Count, 7);
	EXPECT_EQ(GetDefault<ATestActor>()->Count, 0);

	// The same class again, by every way of naming it.
	EXPECT_EQ(LoadClass<AActor>(nullptr, TEXT("/Game/Blueprints/BP_TestActor.BP_TestActor_C")), Class);
	EXPECT_EQ(LoadClass<AActor>(nullptr, TEXT("Class'/Game/Blueprints/BP_TestActor.BP_TestActor_C'")), Class);
	// The finder gets the bare asset path, without the class name after the dot, and must still
	// return the very same class object.
	ConstructorHelpers::FClassFinder<AActor> Finder(TEXT("/Game/Blueprints/BP_TestActor"));
	ASSERT_TRUE(Finder.Succeeded());
	EXPECT_EQ(Finder.Class.Get(), Class);
	TSoftClassPtr<AActor> Soft(FSoftObjectPath(TEXT("/Game/Blueprints/BP_TestActor.BP_TestActor_C")));
	EXPECT_EQ(Soft.LoadSynchronous(), Class);
	EXPECT_EQ(LoadClass<AActor>(nullptr, TEXT("/Script/LaunchTests.TestActor")), ATestActor::StaticClass());

	// A Blueprint of a Blueprint: parents' defaults first, its own on top.
	UClass* Child = LoadClass<AActor>(nullptr, TEXT("/Game/Blueprints/BP_TestActorChild.BP_TestActorChild_C"));
	ASSERT_NE(Child, nullptr);
	EXPECT_TRUE(Child->IsChildOf(Class));
	ATestActor* Spawned = Harness.GetWorld()->SpawnActor<ATestActor>(Child);
	ASSERT_NE(Spawned, nullptr);
	// The child's 8 replaces the 7 of its parent Blueprint.
	EXPECT_EQ(Spawned->Count, 8);
	EXPECT_EQ(Spawned->Label, TEXT("from blueprint"));
	EXPECT_TRUE(Spawned->HasActorBegunPlay());

	// Defaults reach the components the native constructor made.
	ACharacter* Character = Harness.GetWorld()->SpawnActor<ACharacter>(LoadClass<ACharacter>(nullptr, TEXT("/Game/Blueprints/BP_TestCharacter")));
	ASSERT_NE(Character, nullptr);
	EXPECT_EQ(Character->GetMesh()->GetAnimClass(), UAnimInstance::StaticClass());
	ASSERT_NE(Character->GetMesh()->GetAnimInstance(), nullptr);
	Harness.Frame(0.1f);
	// One frame has run since the spawn, so the animation instance has been updated once.
	EXPECT_EQ(Character->GetMesh()->GetAnimInstance()->VeskNumUpdates(), 1);
	// Giving the Blueprint's mesh an animation class must not write through to the native class's
	// default mesh.
	EXPECT_EQ(GetDefault<ACharacter>()->GetMesh()->GetAnimClass(), nullptr);

	// Wrong kinds and missing assets find nothing.
	FVeskLogCapture Capture;
	EXPECT_EQ(LoadClass<AActor>(nullptr, TEXT("/Game/Blueprints/BP_NotAnActor.BP_NotAnActor_C")), nullptr);
	// The same asset loads when asked for as a game instance, so the null above comes from the
	// wrong base class and not from an unreadable asset.
	EXPECT_NE(LoadClass<UGameInstance>(nullptr, TEXT("/Game/Blueprints/BP_NotAnActor.BP_NotAnActor_C")), nullptr);
	EXPECT_EQ(LoadClass<AActor>(nullptr, TEXT("/Game/Blueprints/Missing.Missing_C")), nullptr);
	ConstructorHelpers::FClassFinder<AActor> Missing(TEXT("/Game/Nowhere/BP_Gone"));
	EXPECT_FALSE(Missing.Succeeded());
	// A path that climbs out with ".." and one under another root than /Game both give an empty
	// file name.
	EXPECT_EQ(FVeskContent::AssetPathToFilename(TEXT("/Game/../../etc/passwd")), FString());
	EXPECT_EQ(FVeskContent::AssetPathToFilename(TEXT("/Engine/Thing")), FString());
}

TEST_F(ContentTest, RegistryItemsAreFoundByTypeAndDecimalName)
{
	UDataRegistrySubsystem* Subsystem = UDataRegistrySubsystem::Get();
	ASSERT_NE(Subsystem, nullptr);
	UDataRegistry* Registry = Subsystem->GetRegistryForType(TEXT("DR_Test"));
	ASSERT_NE(Registry, nullptr);
	EXPECT_EQ(Registry->GetSources().Num(), 2);

	const FTestRow* One = Registry->GetCachedItem<FTestRow>(FDataRegistryId(TEXT("DR_Test"), TEXT("1")));
	ASSERT_NE(One, nullptr);
	EXPECT_EQ(One->ID, 1);
	EXPECT_EQ(One->Title, TEXT("one"));
	UClass* Blueprint = LoadClass<AActor>(nullptr, TEXT("/Game/Blueprints/BP_TestActor.BP_TestActor_C"));
	EXPECT_EQ(One->ActorClass.Get(), Blueprint);
	// The hard and the soft class reference in the row must lead to the same class object as
	// loading it by path.
	EXPECT_EQ(One->SoftClass.LoadSynchronous(), Blueprint);
	// A row of the second source, with a native class.
	const FTestRow* Two = Subsystem->GetCachedItem<FTestRow>(FDataRegistryId(TEXT("DR_Test"), TEXT("2")));
	ASSERT_NE(Two, nullptr);
	EXPECT_EQ(Two->ActorClass.Get(), ATestActor::StaticClass());
	// "7" is not the row "007"; an unknown registry or item finds nothing.
	EXPECT_EQ(Subsystem->GetCachedItem<FTestRow>(FDataRegistryId(TEXT("DR_Test"), TEXT("7"))), nullptr);
	// Names are compared as text. A lookup that turned them into numbers would take "7" and "007"
	// for the same row.
	EXPECT_NE(Subsystem->GetCachedItem<FTestRow>(FDataRegistryId(TEXT("DR_Test"), TEXT("007"))), nullptr);
	EXPECT_EQ(Subsystem->GetCachedItem<FTestRow>(FDataRegistryId(TEXT("DR_None"), TEXT("1"))), nullptr);
	EXPECT_EQ(Subsystem->GetRegistryForType(TEXT("DR_None")), nullptr);

	// With a global resolver that lists the source's names the same rows are found.
	TSharedPtr<FListingResolver> Resolver = MakeShared<FListingResolver>();
	FDataRegistryResolverScope::RegisterGlobalResolver(Resolver);
	// Compares pointers, not contents: the resolver must lead to the same cached row as before.
	EXPECT_EQ(Subsystem->GetCachedItem<FTestRow>(FDataRegistryId(TEXT("DR_Test"), TEXT("2"))), Two);
	EXPECT_EQ(Subsystem->GetCachedItem<FTestRow>(FDataRegistryId(TEXT("DR_Test"), TEXT("3"))), nullptr);
	// Without this the two lookups above would pass even if the resolver were never asked.
	EXPECT_GT(Resolver->Calls, 0);
	// The registration is global, so leaving it in place would affect later tests in the same
	// process.
	FDataRegistryResolverScope::UnregisterGlobalResolver(Resolver);

	// A row of another struct: a non-fatal report and nothing.
	FVeskLogCapture Capture;
	EXPECT_EQ(Subsystem->GetCachedItem<FTestRow>(FDataRegistryId(TEXT("DR_Other"), TEXT("1"))), nullptr);
	EXPECT_TRUE(Capture.Contains(TEXT("Can't cast data item of type OtherRow to TestRow! Code should check type before calling GetCachedDataRegistryItem")));
	// Read as its own struct the row is found, so the failure above is about the type alone.
	const FOtherRow* Other = Subsystem->GetCachedItem<FOtherRow>(FDataRegistryId(TEXT("DR_Other"), TEXT("1")));
	ASSERT_NE(Other, nullptr);
	EXPECT_EQ(Other->Value, 5);
}

TEST(ContentStartUp, ADefaultGameIniThatDoesNotReadFallsBackToTheRegistriesFolderWithOneError)
{
	struct FCase
	{
		const char* Name;
		// Gets the path of DefaultGame.ini in a fresh project and damages it before the engine
		// starts.
		std::function<void(const std::filesystem::path&)> Break;
	};
	// Three ways for the file to be unusable: present but not text, a folder under the file's
	// name, and not there. The garbage string gives its length because it begins with a zero byte,
	// which would otherwise end it at once.
	const FCase Cases[] = {
		{"binary garbage", [](const std::filesystem::path& P) { std::ofstream(P, std::ios::trunc) << std::string("\x00\xff\x13[\xfe\x01", 6); }},
		{"a folder", [](const std::filesystem::path& P) { std::filesystem::remove(P); std::filesystem::create_directory(P); }},
		{"missing", [](const std::filesystem::path& P) { std::filesystem::remove(P); }},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Each case needs its own project, since the damage done to the last one is not undone.
		FTestProjectDir Project;
		Case.Break(std::filesystem::path(TCHAR_TO_UTF8(*Project.Get())) / "Config" / "DefaultGame.ini");
		// Made before Start, because the message checked below is logged while the engine starts.
		FVeskLogCapture Capture;
		FVeskEngineTestHarness Harness{Project.Get()};
		ASSERT_TRUE(Harness.Start());
		UDataRegistrySubsystem* Subsystem = UDataRegistrySubsystem::Get();
		ASSERT_NE(Subsystem, nullptr);
		// The registry must be found although the ini could not name the folder to scan.
		EXPECT_NE(Subsystem->GetRegistryForType(TEXT("DR_Test")), nullptr);
		EXPECT_TRUE(Capture.Contains(TEXT("DefaultGame.ini does not read or names no DirectoriesToScan")));
		Harness.Stop();
	}
}
