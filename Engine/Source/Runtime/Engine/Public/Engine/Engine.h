// The engine object GEngine: engine subsystems, the game instance and the
// current world, level travel, on-screen debug messages (recorded, as
// nothing is drawn), and the hooks of the frame (Launch/LaunchEngineLoop.h
// runs the frame).
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Math/Color.h"
#include "Math/Vector2D.h"
#include "Subsystems/EngineSubsystem.h"

class UWorld;
class UGameInstance;
class UEngine;
class UGameViewportClient;

extern UEngine* GEngine;

enum class EGetWorldErrorMode : uint8
{
	ReturnNull,
	LogAndReturnNull,
	Assert,
};

enum ETravelType : int32
{
	TRAVEL_Absolute,
	TRAVEL_Partial,
	TRAVEL_Relative,
};

DECLARE_MULTICAST_DELEGATE_OneParam(FOnVeskFrameTick, float);

struct FVeskFrameHooks
{
	// The viewport's widgets tick here (the widget system binds it), after
	// the world and the tickable objects; one DeltaTime for the whole frame.
	static FOnVeskFrameTick OnTickViewportWidgets;
};

UCLASS()
class UEngine : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UEngine, UObject)

public:
	template <typename T>
	T* GetEngineSubsystem() const
	{
		return static_cast<T*>(EngineSubsystemCollection.GetSubsystemInternal(T::StaticClass()));
	}
	UEngineSubsystem* GetEngineSubsystemBase(TSubclassOf<UEngineSubsystem> SubsystemClass) const;

	// The world of Object (itself when it is a world); nullptr when it has none
	// (logged in LogAndReturnNull mode, fatal in Assert mode).
	UWorld* GetWorldFromContextObject(const UObject* Object, EGetWorldErrorMode ErrorMode) const;

	// Asks for a level change at the end of the frame; URL is the map name or
	// path with "?Option" parts. A later request in the same frame wins.
	void SetClientTravel(UWorld* InWorld, const TCHAR* NextURL, ETravelType InTravelType);
	bool VeskHasPendingTravel() const { return !PendingTravelURL.IsEmpty(); }
	FString VeskTakePendingTravel();

	struct FScreenMessage
	{
		uint64 Key = 0;
		float TimeToDisplay = 0;
		FColor DisplayColor;
		FString Message;
	};
	void AddOnScreenDebugMessage(uint64 Key, float TimeToDisplay, FColor DisplayColor, const FString& DebugMessage, bool bNewerOnTop = true, const FVector2D& TextScale = FVector2D(1, 1));
	void AddOnScreenDebugMessage(int32 Key, float TimeToDisplay, FColor DisplayColor, const FString& DebugMessage, bool bNewerOnTop = true, const FVector2D& TextScale = FVector2D(1, 1))
	{
		AddOnScreenDebugMessage(uint64(int64(Key)), TimeToDisplay, DisplayColor, DebugMessage, bNewerOnTop, TextScale);
	}
	// Every message shown so far (a key other than -1 replaces its earlier message).
	const TArray<FScreenMessage>& VeskGetScreenMessages() const { return ScreenMessages; }

	UGameInstance* GameInstance = nullptr;
	// Made by the engine loop before the game instance.
	UGameViewportClient* GameViewport = nullptr;
	UWorld* VeskGetCurrentWorld() const { return CurrentWorld; }

	// Engine-loop entry points.
	void VeskInitSubsystems();
	void VeskDeinitSubsystems();
	void VeskSetCurrentWorld(UWorld* InWorld) { CurrentWorld = InWorld; }
	void VeskAddRoots(TArray<UObject*>& OutRoots) const;

private:
	FSubsystemCollectionBase EngineSubsystemCollection;
	UWorld* CurrentWorld = nullptr;
	FString PendingTravelURL;
	TArray<FScreenMessage> ScreenMessages;
};
