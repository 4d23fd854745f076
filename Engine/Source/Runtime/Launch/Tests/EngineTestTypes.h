// Reflected types the engine-loop tests spawn, save and look up.
#pragma once

#include "EngineTestHarness.h"

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/Character.h"
#include "GameFramework/SaveGame.h"
#include "Engine/GameInstance.h"
#include "Engine/DataTable.h"
#include "Subsystems/EngineSubsystem.h"
#include "Subsystems/GameInstanceSubsystem.h"
#include "Tickable.h"
#include "Engine/World.h"
#include "GameFramework/HUD.h"

// What happened, in order, across the objects below.
TArray<FString>& TestEvents();

UCLASS()
class UTestComponent : public UActorComponent
{
	VESK_CLASS(UTestComponent, UActorComponent)
public:
	// Components do not tick by default; without this flag no "Component" entry would be recorded.
	UTestComponent() { PrimaryComponentTick.bCanEverTick = true; }
	virtual void BeginPlay() override;
	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;
};

// Records its life cycle under Label and offers OnTick, so a test can run its own code inside the
// actor's tick without writing a subclass.
UCLASS()
class ATestActor : public AActor
{
	VESK_CLASS(ATestActor, AActor)
public:
	ATestActor();
	virtual void BeginPlay() override;
	virtual void Tick(float DeltaSeconds) override;
	virtual void EndPlay(const EEndPlayReason::Type Reason) override;

	UPROPERTY() FString Label;
	UPROPERTY() int32 Count = 0;
	UPROPERTY() UTestComponent* Component = nullptr;
	UPROPERTY() USceneComponent* Root = nullptr;
	// Sum of the DeltaSeconds values received: two ticks of 0.1 leave about 0.2.
	float TickedTime = 0;
	// May stay empty; Tick checks it before calling.
	TFunction<void(ATestActor*)> OnTick;
};

// Button handlers add to the shared event array, where order against other objects matters. Axis
// handlers keep their numbers in arrays of their own.
UCLASS()
class ATestPlayerController : public APlayerController
{
	VESK_CLASS(ATestPlayerController, APlayerController)
public:
	virtual void SetupInputComponent() override;
	void OnClickReleased() { TestEvents().Add(TEXT("ClickReleased")); }
	void OnJump() { TestEvents().Add(TEXT("Jump")); }
	void OnZoom(float Value) { ZoomValues.Add(Value); }
	void OnTurn(float Value) { TurnValues.Add(Value); }
	// Gains one entry each time the axis is reported, zeros included, so reset it before comparing
	// a sequence.
	TArray<float> ZoomValues;
	TArray<float> TurnValues;
};

UCLASS()
class ATestGameMode : public AGameModeBase
{
	VESK_CLASS(ATestGameMode, AGameModeBase)
public:
	ATestGameMode();
};

UCLASS()
class UTestGameInstance : public UGameInstance
{
	VESK_CLASS(UTestGameInstance, UGameInstance)
public:
	virtual void Init() override;
	virtual void Shutdown() override;
	// Static, so the counts outlive each instance and add up over all instances in the process.
	// Compare against a value taken beforehand rather than expecting 1.
	static int32 NumInit;
	static int32 NumShutdown;
};

UENUM()
enum class ETestMood : uint8
{
	Calm,
	Angry,
	Sleepy,
};
// Repeats the enumerators above; a new mood has to be added in both places.
VESK_ENUM(ETestMood, Calm, Angry, Sleepy)

USTRUCT()
struct FTestSaveEntry
{
	VESK_STRUCT(FTestSaveEntry)
	UPROPERTY() FString Text;
	UPROPERTY() TArray<int32> Numbers;
	// Array order counts: Numbers {1, 2} and {2, 1} make two entries unequal.
	bool operator==(const FTestSaveEntry& Other) const { return Text == Other.Text && Numbers == Other.Numbers; }
};

// One field of every kind the save game writes.
UCLASS()
class UTestSaveGame : public USaveGame
{
	VESK_CLASS(UTestSaveGame, USaveGame)
public:
	// Fields start out zero, empty or null, so a test has to store other values to tell a restored
	// field from an untouched one.
	UPROPERTY() bool bFlag = false;
	UPROPERTY() int8 I8 = 0;
	UPROPERTY() int16 I16 = 0;
	UPROPERTY() int32 I32 = 0;
	UPROPERTY() int64 I64 = 0;
	UPROPERTY() uint8 U8 = 0;
	UPROPERTY() uint16 U16 = 0;
	UPROPERTY() uint32 U32 = 0;
	UPROPERTY() uint64 U64 = 0;
	UPROPERTY() float F = 0;
	UPROPERTY() double D = 0;
	UPROPERTY() FString Str;
	UPROPERTY() FName Name;
	UPROPERTY() FText Text;
	UPROPERTY() ETestMood Mood = ETestMood::Calm;
	UPROPERTY() FTestSaveEntry Entry;
	UPROPERTY() TArray<FTestSaveEntry> Entries;
	UPROPERTY() TMap<FString, int32> Scores;
	UPROPERTY() TMap<int32, FString> ByNumber;
	UPROPERTY() UObject* Asset = nullptr;
	UPROPERTY() UObject* TransientObject = nullptr;
	UPROPERTY() TSubclassOf<AActor> ActorClass;
	// Does not keep its object alive, and reads as null once that object is gone.
	UPROPERTY() TWeakObjectPtr<UObject> Weak;
	UPROPERTY() TSoftObjectPtr<UObject> Soft;
	UPROPERTY() TSoftClassPtr<AActor> SoftClass;
	// The transient mark is repeated as CPF_Transient where the property is registered; keep the
	// two in step.
	UPROPERTY(Transient) int32 NotSaved = 0;
};

// ID starts at -1, so a row whose ID was never filled in differs from one with ID 0. ActorClass
// refers to a loaded class, while SoftClass holds a path and can name one that is not loaded.
USTRUCT()
struct FTestRow : public FTableRowBase
{
	VESK_STRUCT(FTestRow, FTableRowBase)
	UPROPERTY() int32 ID = -1;
	UPROPERTY() FString Title;
	UPROPERTY() TSubclassOf<AActor> ActorClass;
	UPROPERTY() TSoftClassPtr<AActor> SoftClass;
};

// Shares only its base with FTestRow, so neither row type can stand in for the other.
USTRUCT()
struct FOtherRow : public FTableRowBase
{
	VESK_STRUCT(FOtherRow, FTableRowBase)
	UPROPERTY() int32 Value = 0;
};

UCLASS()
class UTestEngineSubsystem : public UEngineSubsystem
{
	VESK_CLASS(UTestEngineSubsystem, UEngineSubsystem)
public:
	virtual void Initialize(FSubsystemCollectionBase& Collection) override;
	virtual void Deinitialize() override;
	// Set to 42 by Initialize and not cleared by Deinitialize.
	int32 Value = 0;
};

UCLASS()
class UTestGameInstanceSubsystem : public UGameInstanceSubsystem
{
	VESK_CLASS(UTestGameInstanceSubsystem, UGameInstanceSubsystem)
public:
	virtual void Initialize(FSubsystemCollectionBase& Collection) override;
	virtual void Deinitialize() override;
	// Made after the engine subsystem it depends on? Records what it saw.
	bool bSawEngineSubsystem = false;
};

// Counts clicks and keeps the arguments of the latest one, so a second click overwrites the first
// one's component and button.
UCLASS()
class UTestClickReceiver : public UObject
{
	VESK_CLASS(UTestClickReceiver, UObject)
public:
	UFUNCTION() void HandleClicked(UPrimitiveComponent* TouchedComponent, FKey ButtonPressed)
	{
		++Clicks;
		LastComponent = TouchedComponent;
		LastButton = ButtonPressed;
	}
	int32 Clicks = 0;
	// A plain pointer outside reflection: it does not keep the component alive, so use it only
	// while the component exists.
	UPrimitiveComponent* LastComponent = nullptr;
	FKey LastButton;
};

UCLASS()
class UTestLatentTarget : public UObject
{
	VESK_CLASS(UTestLatentTarget, UObject)
public:
	UFUNCTION() void OnLatentDone(int32 Link) { Links.Add(Link); }
	// Keeps each Link in call order, so repeated or misordered callbacks show up.
	TArray<int32> Links;
};

// A tickable that records its ticks.
class FTestTickable : public FTickableGameObject
{
public:
	virtual void Tick(float DeltaTime) override;
	// The base class leaves this pure virtual, so the type could not be created without it.
	virtual TStatId GetStatId() const override { RETURN_QUICK_DECLARE_CYCLE_STAT(FTestTickable, STATGROUP_Tickables); }
	// Goes into the event array on each tick; give several tickables different names to tell them
	// apart.
	FString Name = TEXT("Tickable");
	int32 NumTicks = 0;
};

// A copy of the test project in a fresh temporary folder (removed again).
class FTestProjectDir : public FVeskTestProjectCopy
{
public:
	// The path is joined by literal concatenation, so VESK_TEST_SOURCE_DIR must expand to a string
	// literal.
	FTestProjectDir() : FVeskTestProjectCopy(VESK_TEST_SOURCE_DIR "/Tests/Project") {}
};
