/*
 * Keeps the list of widgets placed directly on the screen and drives them each frame. Add holds
 * Entries sorted by z-order, and Tick lays the widgets out before ticking them and the user
 * widgets nested in them. The list also roots its widgets for garbage collection, so leaving it
 * may end a widget's life. A static object binds all this to the engine's tick, level script and
 * world cleanup delegates. Since widget code can change Entries, passes that call into widgets
 * first take a snapshot.
 */
#include "Blueprint/VeskViewport.h"
#include "Blueprint/UserWidget.h"
#include "Blueprint/WidgetBlueprintLibrary.h"
#include "Content/VeskContent.h"
#include "Engine/Engine.h"
#include "Engine/GameViewportClient.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "UObject/GarbageCollection.h"
#include "UObject/UObjectGlobals.h"
#include "UMGPrivate.h"

FVeskViewport& FVeskViewport::Get()
{
	// Never freed, so the captured `this` in the root provider and late calls from BeginDestroy
	// still find a live object during shutdown.
	static FVeskViewport* Instance = new FVeskViewport();
	return *Instance;
}

FVeskViewport::FVeskViewport()
{
	// A listed widget stays alive with no other reference to it; once removed, it needs another
	// one.
	FVeskGC::AddRootProvider(
		[this](TArray<UObject*>& Roots)
		{
			for (const FEntry& Entry : Entries)
			{
				Roots.Add(Entry.Widget);
			}
		});
}

TArray<UUserWidget*> FVeskViewport::GetWidgets() const
{
	TArray<UUserWidget*> Widgets;
	for (const FEntry& Entry : Entries)
	{
		Widgets.Add(Entry.Widget);
	}
	return Widgets;
}

bool FVeskViewport::Contains(const UUserWidget* Widget) const
{
	for (const FEntry& Entry : Entries)
	{
		if (Entry.Widget == Widget)
		{
			return true;
		}
	}
	return false;
}

void FVeskViewport::Add(UUserWidget* Widget, int32 ZOrder)
{
	// Above every widget of the same or a lower z-order.
	int32 Index = Entries.Num();
	// With z-orders 0, 5, 5, 10, a new 5 steps past the 10 and goes in at index 3, after the other
	// fives.
	while (Index > 0 && Entries[Index - 1].ZOrder > ZOrder)
	{
		--Index;
	}
	Entries.Insert(FEntry{Widget, ZOrder}, Index);
}

bool FVeskViewport::Remove(UUserWidget* Widget)
{
	for (int32 i = 0; i < Entries.Num(); ++i)
	{
		if (Entries[i].Widget == Widget)
		{
			Entries.RemoveAt(i);
			return true;
		}
	}
	return false;
}

void FVeskViewport::RemoveAll(const UWorld* World)
{
	// Walks a copy, because RemoveFromParent() edits Entries and runs the widget's destruct code.
	// A null World clears the widgets of all worlds.
	for (UUserWidget* Widget : GetWidgets())
	{
		if (!World || Widget->GetWorld() == World)
		{
			Widget->RemoveFromParent();
		}
	}
}

void FVeskViewport::LayOut()
{
	// Used as the size when there is no game viewport to ask.
	FVector2D Size(1920, 1080);
	if (GEngine && GEngine->GameViewport)
	{
		GEngine->GameViewport->GetViewportSize(Size);
	}
	for (UUserWidget* Widget : GetWidgets())
	{
		Widget->VeskArrange(Size);
	}
}

void FVeskViewport::Tick(float DeltaTime)
{
	LayOut();
	// Who ticks is decided before anyone ticks: a widget added during the
	// pass ticks from the next frame, one removed or hidden during it not at all.
	TArray<TWeakObjectPtr<UUserWidget>> Order;
	TArray<UWidget*> Pending;
	for (const FEntry& Entry : Entries)
	{
		Pending.Reset();
		Pending.Add(Entry.Widget);
		// Depth first with parents ahead of their children. Children are pushed last to first, so
		// for A and B, A is popped first and its whole subtree comes before B.
		while (Pending.Num() > 0)
		{
			UWidget* Widget = Pending.Pop();
			if (UUserWidget* UserWidget = Cast<UUserWidget>(Widget))
			{
				Order.Add(UserWidget);
			}
			TArray<UWidget*> Children;
			Widget->VeskGetChildWidgets(Children);
			for (int32 i = Children.Num() - 1; i >= 0; --i)
			{
				Pending.Add(Children[i]);
			}
		}
	}
	// Weak pointers, because an earlier widget's tick may lead to a later one being destroyed.
	for (const TWeakObjectPtr<UUserWidget>& Weak : Order)
	{
		UUserWidget* Widget = Weak.Get();
		if (Widget && Widget->VeskIsPainted())
		{
			Widget->VeskTick(DeltaTime);
		}
	}
}

// ---------------------------------------------------------------------------
// Engine hooks. The delegates bound here are constant-initialised, so binding
// from a static initialiser of this module is safe.

namespace
{
	void AddLevelScriptWidgets(UWorld* World, const TSharedRef<FJsonObject>& LevelScript)
	{
		const TArray<TSharedPtr<FJsonValue>>* Widgets = nullptr;
		if (!LevelScript->TryGetArrayField(TEXT("Widgets"), Widgets))
		{
			return;
		}
		for (const TSharedPtr<FJsonValue>& Value : *Widgets)
		{
			const TSharedPtr<FJsonObject>* Entry = nullptr;
			FString ClassPath;
			// Entries that are not objects or have no Class are skipped silently; a class that
			// fails to load or create is logged and the rest still go on.
			if (!Value->TryGetObject(Entry) || !(*Entry)->TryGetStringField(TEXT("Class"), ClassPath))
			{
				continue;
			}
			int32 ZOrder = 0;
			(*Entry)->TryGetNumberField(TEXT("ZOrder"), ZOrder);
			UClass* Class = Cast<UClass>(FVeskContent::LoadAsset(ClassPath, UClass::StaticClass()));
			// The first player controller is preferred, which makes it the owning player;
			// otherwise the world is the owner.
			UObject* Owner = World->GetFirstPlayerController() ? static_cast<UObject*>(World->GetFirstPlayerController()) : static_cast<UObject*>(World);
			UUserWidget* Widget = Class ? VeskCreateWidget(Owner, Class) : nullptr;
			if (!Widget)
			{
				UE_LOG(LogUMG, Error, TEXT("Map %s: the level script cannot create the widget %s"), *World->GetMapName(), *ClassPath);
				continue;
			}
			Widget->AddToViewport(ZOrder);
		}
	}

	struct FViewportHooks
	{
		FViewportHooks()
		{
			FVeskFrameHooks::OnTickViewportWidgets.AddLambda([](float DeltaTime) { FVeskViewport::Get().Tick(DeltaTime); });
			FWorldDelegates::OnLevelScriptBeginPlay.AddStatic(&AddLevelScriptWidgets);
			// Only widgets of the world being cleaned up leave the screen.
			FWorldDelegates::OnWorldCleanup.AddLambda([](UWorld* World, bool, bool) { FVeskViewport::Get().RemoveAll(World); });
		}
	};
	const FViewportHooks GViewportHooks;
}

// ---------------------------------------------------------------------------

void UWidgetBlueprintLibrary::GetAllWidgetsOfClass(UObject* WorldContextObject, TArray<UUserWidget*>& FoundWidgets, TSubclassOf<UUserWidget> WidgetClass, bool TopLevelOnly)
{
	FoundWidgets.Empty();
	UClass* Class = WidgetClass.Get();
	if (!Class || !WorldContextObject)
	{
		return;
	}
	UWorld* World = GEngine ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::LogAndReturnNull) : WorldContextObject->GetWorld();
	if (!World)
	{
		return;
	}
	TArray<UObject*> Objects;
	// Derived classes are included. The search is not tied to a world, so class defaults, invalid
	// objects and widgets of other worlds are sorted out below.
	GetObjectsOfClass(Class, Objects, true);
	for (UObject* Object : Objects)
	{
		UUserWidget* Widget = static_cast<UUserWidget*>(Object);
		if (!IsValid(Widget) || Widget->HasAnyFlags(RF_ClassDefaultObject) || Widget->GetWorld() != World)
		{
			continue;
		}
		if (!TopLevelOnly || Widget->IsInViewport())
		{
			FoundWidgets.Add(Widget);
		}
	}
}

IMPLEMENT_VESK_CLASS(UWidgetBlueprintLibrary, "/Script/UMG") {}
