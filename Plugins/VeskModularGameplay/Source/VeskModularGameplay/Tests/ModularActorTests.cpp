/*
 * Checks in running worlds that modular actors register, announce themselves and are removed. A
 * handler on AActor writes each event it hears as a line of class name and event name, and the
 * tests count those lines, compare their positions and question the manager directly. The handler
 * is added before a test travels, so the map's own actors are heard from their registration on.
 */
#include "VeskModularGameplayActors.h"
#include "Components/GameFrameworkComponentManager.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "VeskEngineProjectTest.h"

#include <gtest/gtest.h>

namespace
{
	class ModularActorTest : public FVeskEngineProjectTest
	{
	protected:
		void Started() override
		{
			// The manager belongs to the game instance, not to a world, so this pointer stays good
			// across Travel.
			Manager = UGameInstance::GetSubsystem<UGameFrameworkComponentManager>(Harness->GetGameInstance());
			ASSERT_NE(Manager, nullptr);
			// The handler lasts only as long as the returned handle is held. A pawn's
			// registration, for example, is logged as "VeskModularPawn ReceiverAdded".
			Handler = Manager->AddExtensionHandler(AActor::StaticClass(),
				FVeskExtensionHandlerDelegate::CreateLambda([this](AActor* Actor, FName Event) { Heard.Add(Actor->GetClass()->GetName() + TEXT(" ") + Event.ToString()); }));
		}
		void TearDown() override
		{
			// The lambda writes to Heard through this, so it is dropped before the base teardown
			// can cause further events.
			Handler.Reset();
			FVeskEngineProjectTest::TearDown();
		}
		int32 Count(const FString& Line) const
		{
			int32 Found = 0;
			for (const FString& H : Heard)
			{
				// Compares whole lines, ignoring case as FString's == does; counting lets the
				// tests catch an event sent twice.
				Found += H == Line ? 1 : 0;
			}
			return Found;
		}

		UGameFrameworkComponentManager* Manager = nullptr;
		TSharedPtr<FComponentRequestHandle> Handler;
		TArray<FString> Heard;
	};
}

TEST_F(ModularActorTest, AModularMapMakesModularPlayersThatAreReceiversAndAnnounceThemselvesReady)
{
	Travel(TEXT("ModularBase"));
	UWorld* World = Harness->GetWorld();
	APlayerController* Controller = World->GetFirstPlayerController();
	// Cast gives null for a null controller too, so this stops the test before Controller is
	// dereferenced below.
	ASSERT_NE(Cast<AVeskModularPlayerController>(Controller), nullptr);
	EXPECT_NE(Cast<AVeskModularPawn>(Controller->GetPawn()), nullptr);
	EXPECT_NE(Cast<AVeskModularPlayerState>(Controller->PlayerState), nullptr);
	EXPECT_NE(Cast<AVeskModularGameStateBase>(World->GetGameState()), nullptr);
	EXPECT_NE(Cast<AVeskModularGameModeBase>(World->GetAuthGameMode()), nullptr);

	// Each modular actor: a receiver before its components, ready once after its base BeginPlay.
	for (const TCHAR* Class : {TEXT("VeskModularGameStateBase"), TEXT("VeskModularPlayerController"), TEXT("VeskModularPlayerState"), TEXT("VeskModularPawn"), TEXT("VeskModularActor")})
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Class));
		EXPECT_EQ(Count(FString(Class) + TEXT(" ReceiverAdded")), 1);
		EXPECT_EQ(Count(FString(Class) + TEXT(" GameActorReady")), 1);
		// IndexOfByKey gives -1 for a missing line, which would pass as "earlier"; the two counts
		// above rule that out.
		EXPECT_LT(Heard.IndexOfByKey(FString(Class) + TEXT(" ReceiverAdded")), Heard.IndexOfByKey(FString(Class) + TEXT(" GameActorReady")));
	}
	// The game mode is never a receiver.
	EXPECT_EQ(Count(TEXT("VeskModularGameModeBase ReceiverAdded")), 0);
	EXPECT_FALSE(Manager->IsReceiver(World->GetAuthGameMode()));
	// One receiver for each of the five classes in the loop, so an unexpected extra one fails
	// here.
	EXPECT_EQ(Manager->GetReceivers().Num(), 5);

	// Actor, character and pawn may tick; the others keep their bases' setting.
	EXPECT_TRUE(Controller->GetPawn()->PrimaryActorTick.bCanEverTick);
	EXPECT_TRUE(GetDefault<AVeskModularActor>()->PrimaryActorTick.bCanEverTick);
	EXPECT_TRUE(GetDefault<AVeskModularCharacter>()->PrimaryActorTick.bCanEverTick);
	EXPECT_EQ(GetDefault<AVeskModularPlayerState>()->PrimaryActorTick.bCanEverTick, GetDefault<APlayerState>()->PrimaryActorTick.bCanEverTick);

	// Leaving the map ends their play: every one of them is removed.
	Heard.Reset();
	// The log was just cleared, so the removal counts below cover only this departure.
	Travel(TEXT("Entry"));
	EXPECT_EQ(Manager->GetReceivers().Num(), 0);
	EXPECT_EQ(Count(TEXT("VeskModularActor ReceiverRemoved")), 1);
	EXPECT_EQ(Count(TEXT("VeskModularPawn ReceiverRemoved")), 1);
}

TEST_F(ModularActorTest, TheMatchGameModeMakesTheMatchGameState)
{
	Travel(TEXT("ModularMatch"));
	EXPECT_NE(Cast<AVeskModularGameMode>(Harness->GetWorld()->GetAuthGameMode()), nullptr);
	EXPECT_NE(Cast<AVeskModularGameState>(Harness->GetWorld()->GetGameState()), nullptr);
	EXPECT_EQ(Count(TEXT("VeskModularGameState GameActorReady")), 1);
	// A spawned AI controller takes part as well.
	AVeskModularAIController* AI = Harness->GetWorld()->SpawnActor<AVeskModularAIController>();
	ASSERT_NE(AI, nullptr);
	EXPECT_TRUE(Manager->IsReceiver(AI));
	// The world is already in play, so SpawnActor has run BeginPlay before returning.
	EXPECT_EQ(Count(TEXT("VeskModularAIController GameActorReady")), 1);
	// Destroy runs EndPlay at once, so the receiver is gone without a tick or garbage collection.
	AI->Destroy();
	EXPECT_FALSE(Manager->IsReceiver(AI));
}

TEST_F(ModularActorTest, InAnEditorPreviewWorldNothingRegistersAndEndPlayStillRemoves)
{
	UWorld* Preview = UWorld::VeskCreateWorld(Harness->GetGameInstance(), TEXT("Preview"), FString(), nullptr);
	// Set before play begins and before the spawn, because the game-world limit depends on the
	// world's type at the time of each call.
	Preview->WorldType = EWorldType::EditorPreview;
	Preview->AddToRoot();
	Preview->VeskBeginPlay(FString());
	Heard.Reset();
	AVeskModularActor* Actor = Preview->SpawnActor<AVeskModularActor>();
	ASSERT_NE(Actor, nullptr);
	// Shows that BeginPlay did run, so the empty log comes from the world type and not from a
	// skipped call.
	EXPECT_TRUE(Actor->HasActorBegunPlay());
	EXPECT_FALSE(Manager->IsReceiver(Actor));
	EXPECT_TRUE(Heard.IsEmpty());
	// Registered by hand without the game-world flag: its EndPlay still removes it.
	UGameFrameworkComponentManager::AddGameFrameworkComponentReceiver(Actor, false);
	EXPECT_TRUE(Manager->IsReceiver(Actor));
	Actor->Destroy();
	EXPECT_FALSE(Manager->IsReceiver(Actor));
	Preview->VeskTearDown(true);
	Preview->RemoveFromRoot();
}
