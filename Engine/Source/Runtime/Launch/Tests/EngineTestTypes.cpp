/*
 * Test objects report what happens to them by appending short strings to one shared array, which
 * tests then read back to check that calls came and in what order. Actors, components, subsystems,
 * the game instance, the game module and tickables all write to that array, so their entries
 * interleave in call order. The registration blocks list the properties and functions that
 * reflection can see. The array keeps growing until a test resets it, so a test that checks
 * positions or counts has to clear it first.
 */
#include "EngineTestTypes.h"
#include "Components/InputComponent.h"
#include "Modules/ModuleManager.h"
#include "Engine/EngineLogs.h"
#include "Engine/Engine.h"
#include "HAL/FileManager.h"
#include "Misc/Paths.h"


// The function-local static is built on the first call, so recording works however early that call
// comes. Callers get a reference to the one array and may reset it.
TArray<FString>& TestEvents()
{
	static TArray<FString> Events;
	return Events;
}

void UTestComponent::BeginPlay()
{
	Super::BeginPlay();
	TestEvents().Add(TEXT("ComponentBeginPlay"));
}

void UTestComponent::TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction)
{
	// The entry carries no label, so ticks of several test components look alike in the array.
	TestEvents().Add(TEXT("Component"));
}

IMPLEMENT_VESK_CLASS(UTestComponent, "/Script/LaunchTests") {}

ATestActor::ATestActor()
{
	PrimaryActorTick.bCanEverTick = true;
	Root = CreateDefaultSubobject<USceneComponent>(TEXT("Root"));
	// The scene component becomes the root because it has a transform; UTestComponent is a plain
	// UActorComponent and cannot be one.
	RootComponent = Root;
	Component = CreateDefaultSubobject<UTestComponent>(TEXT("TestComponent"));
}

void ATestActor::BeginPlay()
{
	Super::BeginPlay();
	// Label is read at this moment, so it must be set before play begins to show up here.
	TestEvents().Add(FString::Printf(TEXT("BeginPlay %s"), *Label));
}

void ATestActor::Tick(float DeltaSeconds)
{
	Super::Tick(DeltaSeconds);
	TickedTime += DeltaSeconds;
	TestEvents().Add(TEXT("Actor"));
	if (OnTick)
	{
		// Runs last, so the callback sees this frame already added to TickedTime, and whatever it
		// records comes after "Actor".
		OnTick(this);
	}
}

void ATestActor::EndPlay(const EEndPlayReason::Type Reason)
{
	// Recorded before the base class ends play. The reason is written as its number: Label "A"
	// with a reason of value 0 gives "EndPlay A 0".
	TestEvents().Add(FString::Printf(TEXT("EndPlay %s %d"), *Label, int32(Reason)));
	Super::EndPlay(Reason);
}

IMPLEMENT_VESK_CLASS(ATestActor, "/Script/LaunchTests")
{
	VESK_PROPERTY(Label);
	VESK_PROPERTY(Count);
	VESK_PROPERTY(Component);
	VESK_PROPERTY(Root);
}

void ATestPlayerController::SetupInputComponent()
{
	// The base call comes first because it provides the InputComponent that the bindings below
	// use.
	Super::SetupInputComponent();
	InputComponent->BindAction(TEXT("MouseClick"), IE_Released, this, &ATestPlayerController::OnClickReleased);
	InputComponent->BindAction(TEXT("Jump"), IE_Pressed, this, &ATestPlayerController::OnJump);
	InputComponent->BindAxis(TEXT("Zoom"), this, &ATestPlayerController::OnZoom);
	InputComponent->BindAxis(TEXT("Turn"), this, &ATestPlayerController::OnTurn);
	// Bound without a handler: the input tests read this axis through GetAxisValue instead.
	InputComponent->BindAxis(TEXT("Push"));
}

IMPLEMENT_VESK_CLASS(ATestPlayerController, "/Script/LaunchTests") {}

ATestGameMode::ATestGameMode()
{
	// The input tests cast the controller and pawn they get to these two classes, so changing
	// either one breaks them.
	PlayerControllerClass = ATestPlayerController::StaticClass();
	DefaultPawnClass = ACharacter::StaticClass();
}

IMPLEMENT_VESK_CLASS(ATestGameMode, "/Script/LaunchTests") {}

int32 UTestGameInstance::NumInit = 0;
int32 UTestGameInstance::NumShutdown = 0;

void UTestGameInstance::Init()
{
	Super::Init();
	++NumInit;
	TestEvents().Add(TEXT("GameInstanceInit"));
}

void UTestGameInstance::Shutdown()
{
	Super::Shutdown();
	++NumShutdown;
	TestEvents().Add(TEXT("GameInstanceShutdown"));
}

IMPLEMENT_VESK_CLASS(UTestGameInstance, "/Script/LaunchTests") {}

IMPLEMENT_VESK_STRUCT(FTestSaveEntry, "/Script/LaunchTests")
{
	VESK_PROPERTY(Text);
	VESK_PROPERTY(Numbers);
}

IMPLEMENT_VESK_CLASS(UTestSaveGame, "/Script/LaunchTests")
{
	VESK_PROPERTY(bFlag);
	VESK_PROPERTY(I8);
	VESK_PROPERTY(I16);
	VESK_PROPERTY(I32);
	VESK_PROPERTY(I64);
	VESK_PROPERTY(U8);
	VESK_PROPERTY(U16);
	VESK_PROPERTY(U32);
	VESK_PROPERTY(U64);
	VESK_PROPERTY(F);
	VESK_PROPERTY(D);
	VESK_PROPERTY(Str);
	VESK_PROPERTY(Name);
	VESK_PROPERTY(Text);
	VESK_PROPERTY(Mood);
	VESK_PROPERTY(Entry);
	VESK_PROPERTY(Entries);
	VESK_PROPERTY(Scores);
	VESK_PROPERTY(ByNumber);
	VESK_PROPERTY(Asset);
	// Registered just like Asset, without CPF_Transient; only NotSaved carries that flag.
	VESK_PROPERTY(TransientObject);
	VESK_PROPERTY(ActorClass);
	VESK_PROPERTY(Weak);
	VESK_PROPERTY(Soft);
	VESK_PROPERTY(SoftClass);
	VESK_PROPERTY(NotSaved, CPF_Transient);
}

IMPLEMENT_VESK_STRUCT(FTestRow, "/Script/LaunchTests")
{
	VESK_PROPERTY(ID);
	VESK_PROPERTY(Title);
	VESK_PROPERTY(ActorClass);
	VESK_PROPERTY(SoftClass);
}

IMPLEMENT_VESK_STRUCT(FOtherRow, "/Script/LaunchTests")
{
	VESK_PROPERTY(Value);
}

void UTestEngineSubsystem::Initialize(FSubsystemCollectionBase& Collection)
{
	// The header's default is 0, so reading 42 shows that this method ran.
	Value = 42;
	TestEvents().Add(TEXT("EngineSubsystemInit"));
}

void UTestEngineSubsystem::Deinitialize()
{
	TestEvents().Add(TEXT("EngineSubsystemDeinit"));
}

IMPLEMENT_VESK_CLASS(UTestEngineSubsystem, "/Script/LaunchTests") {}

void UTestGameInstanceSubsystem::Initialize(FSubsystemCollectionBase& Collection)
{
	// GEngine is tested first, so a missing engine gives false rather than a null access.
	bSawEngineSubsystem = GEngine && GEngine->GetEngineSubsystem<UTestEngineSubsystem>() != nullptr;
	TestEvents().Add(TEXT("GameInstanceSubsystemInit"));
}

void UTestGameInstanceSubsystem::Deinitialize()
{
	TestEvents().Add(TEXT("GameInstanceSubsystemDeinit"));
}

IMPLEMENT_VESK_CLASS(UTestGameInstanceSubsystem, "/Script/LaunchTests") {}

IMPLEMENT_VESK_CLASS(UTestClickReceiver, "/Script/LaunchTests")
{
	// Dynamic delegates call their target by function name, so AddDynamic in the input tests
	// depends on this entry.
	VESK_FUNCTION(HandleClicked);
}

IMPLEMENT_VESK_CLASS(UTestLatentTarget, "/Script/LaunchTests")
{
	VESK_FUNCTION(OnLatentDone);
}

void FTestTickable::Tick(float DeltaTime)
{
	++NumTicks;
	TestEvents().Add(Name);
}

// The tests' game module: records start-up and shut-down.
class FVeskTestGameModule : public FDefaultGameModuleImpl
{
public:
	virtual void StartupModule() override
	{
		TestEvents().Add(TEXT("ModuleStartup"));
		// Logged as well as recorded, because the process tests run this module in a child and can
		// only read its log file.
		UE_LOG(LogEngine, Log, TEXT("Test module started"));
	}
	virtual void ShutdownModule() override
	{
		TestEvents().Add(TEXT("ModuleShutdown"));
		UE_LOG(LogEngine, Log, TEXT("Test module shut down"));
	}
};

IMPLEMENT_PRIMARY_GAME_MODULE(FVeskTestGameModule, VeskTestGame, "VeskTestGame");
