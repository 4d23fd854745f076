/*
 * Checks the component manager inside a running test project, mostly through its static entry
 * points. The fixture takes the manager from the harness's game instance, and the tests watch it
 * in two ways: by counting the components on an actor and by recording the events a handler hears.
 */
#include "Components/GameFrameworkComponentManager.h"
#include "Components/ActorComponent.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "VeskEngineProjectTest.h"

#include <gtest/gtest.h>

// A class of its own, so that requests for it do not match a plain AActor.
UCLASS()
class ATestReceiver : public AActor
{
	VESK_CLASS(ATestReceiver, AActor)
};
// Tells components added by a request apart from others the actor may have.
UCLASS()
class UTestAddedComponent : public UActorComponent
{
	VESK_CLASS(UTestAddedComponent, UActorComponent)
};
IMPLEMENT_VESK_CLASS(ATestReceiver, "/Script/ModularGameplayTests") {}
IMPLEMENT_VESK_CLASS(UTestAddedComponent, "/Script/ModularGameplayTests") {}

namespace
{
	class ComponentManagerTest : public FVeskEngineProjectTest
	{
	protected:
		void Started() override
		{
			Manager = UGameInstance::GetSubsystem<UGameFrameworkComponentManager>(Harness->GetGameInstance());
			ASSERT_NE(Manager, nullptr);
		}
		// The validity test leaves out destroyed components, even if the actor should still list
		// them.
		static int32 NumAdded(AActor* Actor)
		{
			int32 Count = 0;
			for (UActorComponent* Component : Actor->GetComponents())
			{
				Count += IsValid(Component) && Component->IsA<UTestAddedComponent>() ? 1 : 0;
			}
			return Count;
		}

		UGameFrameworkComponentManager* Manager = nullptr;
	};
}

TEST_F(ComponentManagerTest, ReceiversGetRequestedComponentsAndHandlersHearTheirEvents)
{
	UWorld* World = Harness->GetWorld();
	// One actor is registered before the requests exist and one after, which covers both ways a
	// component can reach a receiver.
	ATestReceiver* Early = World->SpawnActor<ATestReceiver>();
	UGameFrameworkComponentManager::AddGameFrameworkComponentReceiver(Early);
	EXPECT_TRUE(Manager->IsReceiver(Early));

	TArray<FString> Heard;
	// The handler hears ExtensionAdded for Early right here, because that actor is already a
	// receiver.
	TSharedPtr<FComponentRequestHandle> Handler = Manager->AddExtensionHandler(ATestReceiver::StaticClass(),
		FVeskExtensionHandlerDelegate::CreateLambda([&Heard](AActor* Actor, FName Event) { Heard.Add(Actor->GetName() + TEXT(" ") + Event.ToString()); }));
	TSharedPtr<FComponentRequestHandle> Request = Manager->AddComponentRequest(ATestReceiver::StaticClass(), UTestAddedComponent::StaticClass());
	EXPECT_EQ(NumAdded(Early), 1);

	ATestReceiver* Late = World->SpawnActor<ATestReceiver>(FActorSpawnParameters());
	UGameFrameworkComponentManager::AddGameFrameworkComponentReceiver(Late);
	EXPECT_EQ(NumAdded(Late), 1);
	UGameFrameworkComponentManager::SendGameFrameworkComponentExtensionEvent(Late, UGameFrameworkComponentManager::NAME_GameActorReady);
	// An actor of another class is no receiver of these requests.
	AActor* Other = World->SpawnActor<AActor>();
	UGameFrameworkComponentManager::AddGameFrameworkComponentReceiver(Other);
	EXPECT_EQ(NumAdded(Other), 0);
	UGameFrameworkComponentManager::RemoveGameFrameworkComponentReceiver(Late);
	EXPECT_FALSE(Manager->IsReceiver(Late));
	EXPECT_EQ(NumAdded(Late), 0);

	const FString E = Early->GetName(), L = Late->GetName();
	// Adding the component request produced no event, and neither did Other, whose class does not
	// match.
	EXPECT_EQ(Heard, (TArray<FString>{E + TEXT(" ExtensionAdded"), L + TEXT(" ReceiverAdded"), L + TEXT(" GameActorReady"), L + TEXT(" ReceiverRemoved")}));
	// Dropping the request takes its components away again.
	Request.Reset();
	EXPECT_EQ(NumAdded(Early), 0);
	// Early is the one receiver left of this class, so ending the request adds a single
	// ExtensionRemoved: 4 + 1 = 5. The event sent afterwards finds no handler.
	Handler.Reset();
	UGameFrameworkComponentManager::SendGameFrameworkComponentExtensionEvent(Early, UGameFrameworkComponentManager::NAME_GameActorReady);
	EXPECT_EQ(Heard.Num(), 5) << "the handler's own removal is the last thing it hears";
}

TEST_F(ComponentManagerTest, TheGameWorldFlagSkipsEditorAndPreviewWorlds)
{
	// The preview world shares the harness's game instance, so the manager can be reached from it
	// and only the world type keeps the actor out.
	UWorld* Preview = UWorld::VeskCreateWorld(Harness->GetGameInstance(), TEXT("Preview"), FString(), nullptr);
	Preview->WorldType = EWorldType::EditorPreview;
	Preview->AddToRoot();
	ATestReceiver* Actor = Preview->SpawnActor<ATestReceiver>();
	TArray<FName> Heard;
	// Declared after Heard and so destroyed before it, which keeps the reference in the lambda
	// valid for any call made while the request ends.
	TSharedPtr<FComponentRequestHandle> Handler = Manager->AddExtensionHandler(
		ATestReceiver::StaticClass(), FVeskExtensionHandlerDelegate::CreateLambda([&Heard](AActor*, FName Event) { Heard.Add(Event); }));

	UGameFrameworkComponentManager::AddGameFrameworkComponentReceiver(Actor);
	UGameFrameworkComponentManager::SendGameFrameworkComponentExtensionEvent(Actor, UGameFrameworkComponentManager::NAME_GameActorReady);
	// With the flag at its default, both calls return before reaching the manager, so the actor is
	// not stored and no event is heard.
	EXPECT_FALSE(Manager->IsReceiver(Actor));
	EXPECT_TRUE(Heard.IsEmpty());
	// Without the flag the same actor counts.
	UGameFrameworkComponentManager::AddGameFrameworkComponentReceiver(Actor, false);
	EXPECT_TRUE(Manager->IsReceiver(Actor));
	// Removal has no flag.
	UGameFrameworkComponentManager::RemoveGameFrameworkComponentReceiver(Actor);
	EXPECT_FALSE(Manager->IsReceiver(Actor));
	// Null actors are ignored.
	UGameFrameworkComponentManager::AddGameFrameworkComponentReceiver(nullptr);
	UGameFrameworkComponentManager::RemoveGameFrameworkComponentReceiver(nullptr);
	// The world is torn down while still rooted, so it cannot be collected halfway.
	Preview->VeskTearDown(true);
	Preview->RemoveFromRoot();
}
