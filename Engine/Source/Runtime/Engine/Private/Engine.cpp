/*
 * Holds the engine-level objects that outlast a single frame: subsystem collections, the game
 * instance, the engine with its pending travel and screen messages, and the viewport's screenshot
 * path. The engine and the game instance each own a collection, which creates one object for each
 * concrete class under its base type and passes itself to their Initialize, so that they can
 * request others. Travel and screenshots work as requests: one call records them, and a later call
 * takes the request and clears it.
 */
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "Engine/GameViewportClient.h"
#include "Engine/EngineLogs.h"
#include "GameFramework/PlayerController.h"
#include "Subsystems/Subsystem.h"
#include "Subsystems/EngineSubsystem.h"
#include "Subsystems/GameInstanceSubsystem.h"

UEngine* GEngine = nullptr;
FOnVeskFrameTick FVeskFrameHooks::OnTickViewportWidgets;

// ---------------------------------------------------------------------------
// Subsystem collections

void FSubsystemCollectionBase::Initialize(UObject* InOuter, UClass* InBaseType)
{
	// Outer and BaseType have to be set before the loop, because InitializeDependency creates
	// nothing without them. A class that another subsystem already requested is not created again
	// when the loop reaches it.
	Outer = InOuter;
	BaseType = InBaseType;
	for (UClass* Class : UClass::GetAllClasses())
	{
		if (Class->IsChildOf(InBaseType) && !Class->HasAnyClassFlags(CLASS_Abstract))
		{
			InitializeDependency(Class);
		}
	}
}

USubsystem* FSubsystemCollectionBase::InitializeDependency(TSubclassOf<USubsystem> SubsystemClass)
{
	UClass* Class = SubsystemClass.Get();
	if (!Class || !Outer || !Class->IsChildOf(BaseType) || Class->HasAnyClassFlags(CLASS_Abstract))
	{
		return nullptr;
	}
	if (USubsystem* Existing = GetSubsystemInternal(Class); Existing && Existing->GetClass() == Class)
	{
		return Existing;
	}
	if (Initializing.Contains(Class))
	{
		return nullptr; // a dependency cycle
	}
	// The class default object answers for the class, so a subsystem that declines is never
	// constructed.
	const USubsystem* Default = static_cast<const USubsystem*>(Class->GetDefaultObject());
	if (!Default->ShouldCreateSubsystem(Outer))
	{
		return nullptr;
	}
	Initializing.Add(Class);
	USubsystem* Subsystem = NewObject<USubsystem>(Outer, Class);
	Subsystems.Add(Subsystem);
	Subsystem->Initialize(*this);
	Initializing.Remove(Class);
	return Subsystem;
}

void FSubsystemCollectionBase::Deinitialize()
{
	// Reverse order of creation, so a dependency outlives what needs it.
	for (int32 Index = Subsystems.Num() - 1; Index >= 0; --Index)
	{
		if (Subsystems[Index])
		{
			Subsystems[Index]->Deinitialize();
		}
	}
	// With the list empty and Outer null, InitializeDependency returns null, so a late request
	// cannot bring a subsystem back after shutdown.
	Subsystems.Empty();
	Outer = nullptr;
}

// IsA also accepts derived classes, so asking for a base class gives the first created subsystem
// that derives from it.
USubsystem* FSubsystemCollectionBase::GetSubsystemInternal(UClass* SubsystemClass) const
{
	for (USubsystem* Subsystem : Subsystems)
	{
		if (Subsystem && Subsystem->IsA(SubsystemClass))
		{
			return Subsystem;
		}
	}
	return nullptr;
}

void FSubsystemCollectionBase::AddReferencedObjects(TArray<UObject*>& OutObjects) const
{
	for (USubsystem* Subsystem : Subsystems)
	{
		if (Subsystem)
		{
			OutObjects.Add(Subsystem);
		}
	}
}

IMPLEMENT_VESK_CLASS(USubsystem, "/Script/Engine") {}
IMPLEMENT_VESK_CLASS(UDynamicSubsystem, "/Script/Engine") {}
IMPLEMENT_VESK_CLASS(UEngineSubsystem, "/Script/Engine") {}

UGameInstance* UGameInstanceSubsystem::GetGameInstance() const
{
	// The collection creates its subsystems with the game instance as outer, so the owner is found
	// without storing a pointer to it. Any other outer gives null.
	return Cast<UGameInstance>(GetOuter());
}

UWorld* UGameInstanceSubsystem::GetWorld() const
{
	UGameInstance* GameInstance = GetGameInstance();
	return GameInstance ? GameInstance->GetWorld() : nullptr;
}

IMPLEMENT_VESK_CLASS(UGameInstanceSubsystem, "/Script/Engine") {}

// ---------------------------------------------------------------------------
// UGameInstance

void UGameInstance::Init()
{
}

void UGameInstance::Shutdown()
{
	if (!bSubsystemsDeinitialized)
	{
		// Set before the call, so a Shutdown that comes in again while subsystems are closing, or
		// later, does nothing.
		bSubsystemsDeinitialized = true;
		SubsystemCollection.Deinitialize();
	}
}

UWorld* UGameInstance::GetWorld() const
{
	return CurrentWorld;
}

APlayerController* UGameInstance::GetFirstLocalPlayerController(const UWorld* World) const
{
	// Without a world given, the instance's current world is used; if that is null too, the result
	// is null.
	const UWorld* From = World ? World : CurrentWorld;
	return From ? From->GetFirstPlayerController() : nullptr;
}

void UGameInstance::VeskInitSubsystems()
{
	SubsystemCollection.Initialize(this, UGameInstanceSubsystem::StaticClass());
}

void UGameInstance::AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector)
{
	Super::AddReferencedObjects(InThis, Collector);
	UGameInstance* This = static_cast<UGameInstance*>(InThis);
	TArray<UObject*> Objects;
	This->SubsystemCollection.AddReferencedObjects(Objects);
	if (This->CurrentWorld)
	{
		Objects.Add(This->CurrentWorld);
	}
	for (UObject*& Object : Objects)
	{
		Collector.AddReferencedObject(Object, InThis);
	}
}

IMPLEMENT_VESK_CLASS(UGameInstance, "/Script/Engine") {}

// ---------------------------------------------------------------------------
// UEngine

UEngineSubsystem* UEngine::GetEngineSubsystemBase(TSubclassOf<UEngineSubsystem> SubsystemClass) const
{
	// The cast needs no check, since InitializeDependency refuses classes outside the base type
	// and VeskInitSubsystems passes UEngineSubsystem as that type.
	return SubsystemClass.Get() ? static_cast<UEngineSubsystem*>(EngineSubsystemCollection.GetSubsystemInternal(SubsystemClass.Get())) : nullptr;
}

// ErrorMode decides what a missing world means: Assert fails a check, LogAndReturnNull warns, and
// other modes return null silently.
UWorld* UEngine::GetWorldFromContextObject(const UObject* Object, EGetWorldErrorMode ErrorMode) const
{
	UWorld* World = Object ? Object->GetWorld() : nullptr;
	if (!World)
	{
		if (ErrorMode == EGetWorldErrorMode::Assert)
		{
			checkf(false, TEXT("No world for context object %s"), Object ? *Object->GetFullName() : TEXT("None"));
		}
		else if (ErrorMode == EGetWorldErrorMode::LogAndReturnNull)
		{
			UE_LOG(LogEngine, Warning, TEXT("UEngine::GetWorldFromContextObject() failed for %s"), Object ? *Object->GetFullName() : TEXT("None"));
		}
	}
	return World;
}

void UEngine::SetClientTravel(UWorld* InWorld, const TCHAR* NextURL, ETravelType InTravelType)
{
	// Just records the request, which VeskTakePendingTravel hands out later. A second call before
	// that replaces the first, and a null URL leaves none pending.
	PendingTravelURL = NextURL ? FString(NextURL) : FString();
}

FString UEngine::VeskTakePendingTravel()
{
	FString URL = MoveTemp(PendingTravelURL);
	// Cleared so that one request is handed out once.
	PendingTravelURL.Empty();
	return URL;
}

void UEngine::AddOnScreenDebugMessage(uint64 Key, float TimeToDisplay, FColor DisplayColor, const FString& DebugMessage, bool bNewerOnTop, const FVector2D& TextScale)
{
	UE_LOG(LogEngine, Log, TEXT("On screen: %s"), *DebugMessage);
	// The key -1, the largest uint64, stands for no key, and such messages are always appended.
	// Any other key replaces the message that has it, in place and with a new display time: key 5
	// sent twice leaves one entry, -1 sent twice leaves two.
	if (Key != uint64(-1))
	{
		for (FScreenMessage& Message : ScreenMessages)
		{
			if (Message.Key == Key)
			{
				Message = FScreenMessage{Key, TimeToDisplay, DisplayColor, DebugMessage};
				return;
			}
		}
	}
	ScreenMessages.Add(FScreenMessage{Key, TimeToDisplay, DisplayColor, DebugMessage});
}

void UEngine::VeskInitSubsystems()
{
	EngineSubsystemCollection.Initialize(this, UEngineSubsystem::StaticClass());
}

void UEngine::VeskDeinitSubsystems()
{
	EngineSubsystemCollection.Deinitialize();
}

// Lists what the engine holds directly. The game instance's own subsystems are not added here,
// because UGameInstance::AddReferencedObjects reports them.
void UEngine::VeskAddRoots(TArray<UObject*>& OutRoots) const
{
	OutRoots.Add(const_cast<UEngine*>(this));
	EngineSubsystemCollection.AddReferencedObjects(OutRoots);
	if (GameInstance)
	{
		OutRoots.Add(GameInstance);
	}
	if (GameViewport)
	{
		OutRoots.Add(GameViewport);
	}
	if (CurrentWorld)
	{
		CurrentWorld->VeskAddReferencedRoots(OutRoots);
	}
}

IMPLEMENT_VESK_CLASS(UEngine, "/Script/Engine") {}
namespace
{
	// One flag for the whole process, so several requests before the next draw result in one
	// capture.
	bool GScreenshotRequested = false;
}

TArray<FColor> FViewport::VeskReadPixels(const FIntRect& Rect) const
{
	// Both edges are clamped to the viewport before subtracting. In a viewport 100 wide, a rect
	// from 80 to 120 gives 100 - 80 = 20 columns, so the result can hold fewer pixels than the
	// rect. A rect that lies outside or is inverted gives an empty array.
	const int32 Width = FMath::Clamp(Rect.MaxX, 0, int32(Size.X)) - FMath::Clamp(Rect.MinX, 0, int32(Size.X));
	const int32 Height = FMath::Clamp(Rect.MaxY, 0, int32(Size.Y)) - FMath::Clamp(Rect.MinY, 0, int32(Size.Y));
	TArray<FColor> Pixels;
	if (Width > 0 && Height > 0)
	{
		Pixels.Init(VeskClearColor, Width * Height);
	}
	return Pixels;
}

void FScreenshotRequest::RequestScreenshot(const FString& InFilename, bool bInShowUI, bool bAddFilenameSuffix)
{
	GScreenshotRequested = true;
}

bool FScreenshotRequest::IsScreenshotRequested()
{
	return GScreenshotRequested;
}

void FScreenshotRequest::Reset()
{
	GScreenshotRequested = false;
}

FOnScreenshotCaptured& UGameViewportClient::OnScreenshotCaptured()
{
	// Shared by all viewport clients, so a listener hears captures from whichever one draws.
	static FOnScreenshotCaptured Event;
	return Event;
}

void UGameViewportClient::VeskDraw()
{
	if (!FScreenshotRequest::IsScreenshotRequested())
	{
		return;
	}
	// Cleared before the broadcast, so a listener that asks for another screenshot gets it on the
	// next draw instead of losing the request.
	FScreenshotRequest::Reset();
	const int32 Width = int32(Viewport.Size.X);
	const int32 Height = int32(Viewport.Size.Y);
	const TArray<FColor> Colors = Viewport.VeskReadPixels(FIntRect(0, 0, Width, Height));
	OnScreenshotCaptured().Broadcast(Width, Height, Colors);
}

bool GetViewportScreenShot(FViewport* InViewport, TArray<FColor>& Bitmap, const FIntRect& ViewRect)
{
	if (!InViewport)
	{
		return false;
	}
	// A rect without positive width selects the whole viewport. The true returned below means that
	// there was a viewport; Bitmap can still be empty when the rect lies outside it.
	const FIntRect Rect = ViewRect.MaxX > ViewRect.MinX ? ViewRect : FIntRect(0, 0, int32(InViewport->GetSize().X), int32(InViewport->GetSize().Y));
	Bitmap = InViewport->VeskReadPixels(Rect);
	return true;
}

IMPLEMENT_VESK_CLASS(UGameViewportClient, "/Script/Engine") {}
