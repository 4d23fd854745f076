/*
 * Ties thin subclasses of the engine's gameplay classes to the component manager through three
 * shared helpers, so that other code can extend these actors without editing them. Each lifecycle
 * override pairs its base call with one helper, and the side matters: after the base on the way
 * in, before it on the way out. The two game modes do not register; they only choose which modular
 * classes their worlds use. No state is kept here, since the manager holds the receivers.
 */
#include "VeskModularGameplayActors.h"
#include "Components/GameFrameworkComponentManager.h"
#include "Components/InputComponent.h"

// Every modular class is a receiver of its game instance's component manager
// from the end of its PreInitializeComponents to the start of its EndPlay,
// and announces "GameActorReady" after its base BeginPlay. Both only in game worlds.
namespace VeskModularGameplay
{
	// The true argument is the game-world limit: in an editor preview world the call returns
	// without making the actor a receiver.
	void AddReceiver(AActor* Actor) { UGameFrameworkComponentManager::AddGameFrameworkComponentReceiver(Actor, true); }
	void SendReady(AActor* Actor) { UGameFrameworkComponentManager::SendGameFrameworkComponentExtensionEvent(Actor, UGameFrameworkComponentManager::NAME_GameActorReady, true); }
	// Takes no game-world flag, so it also removes an actor that was registered elsewhere without
	// that limit. It is reached as well by actors the flag kept from registering.
	void RemoveReceiver(AActor* Actor) { UGameFrameworkComponentManager::RemoveGameFrameworkComponentReceiver(Actor); }
}

AVeskModularActor::AVeskModularActor()
{
	// AActor leaves ticking off, and a Tick override in a subclass would not be called without
	// this.
	PrimaryActorTick.bCanEverTick = true;
}

void AVeskModularActor::PreInitializeComponents()
{
	Super::PreInitializeComponents();
	// The actor's components are not initialized yet at this point, so components added in
	// response to the registration can still go through initialization and BeginPlay along with
	// the actor's own.
	VeskModularGameplay::AddReceiver(this);
}

void AVeskModularActor::BeginPlay()
{
	Super::BeginPlay();
	// The base call has begun play on the components by now, so listeners find them running. A C++
	// subclass that calls Super first runs the rest of its own BeginPlay after this event.
	VeskModularGameplay::SendReady(this);
}

void AVeskModularActor::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	// Leaves the manager while the components are still in play; after the base call, listeners
	// would be told of an actor whose components had already ended play.
	VeskModularGameplay::RemoveReceiver(this);
	Super::EndPlay(EndPlayReason);
}

void AVeskModularActor::Tick(float DeltaSeconds)
{
	Super::Tick(DeltaSeconds);
}

IMPLEMENT_VESK_CLASS(AVeskModularActor, "/Script/VeskModularGameplay") {}

void AVeskModularAIController::PreInitializeComponents()
{
	Super::PreInitializeComponents();
	// An ordinary SpawnActor call passes through here before it returns, so the caller gets a
	// controller that is already a receiver.
	VeskModularGameplay::AddReceiver(this);
}

void AVeskModularAIController::BeginPlay()
{
	Super::BeginPlay();
	VeskModularGameplay::SendReady(this);
}

void AVeskModularAIController::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	VeskModularGameplay::RemoveReceiver(this);
	Super::EndPlay(EndPlayReason);
}

IMPLEMENT_VESK_CLASS(AVeskModularAIController, "/Script/VeskModularGameplay") {}

AVeskModularCharacter::AVeskModularCharacter()
{
	PrimaryActorTick.bCanEverTick = true;
}

void AVeskModularCharacter::PreInitializeComponents()
{
	Super::PreInitializeComponents();
	VeskModularGameplay::AddReceiver(this);
}

void AVeskModularCharacter::BeginPlay()
{
	Super::BeginPlay();
	VeskModularGameplay::SendReady(this);
}

void AVeskModularCharacter::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	VeskModularGameplay::RemoveReceiver(this);
	Super::EndPlay(EndPlayReason);
}

void AVeskModularCharacter::Tick(float DeltaSeconds)
{
	Super::Tick(DeltaSeconds);
}

// Adds no bindings. Input is set up when a local player takes control, not in BeginPlay, so
// GameActorReady does not tell whether this has run.
void AVeskModularCharacter::SetupPlayerInputComponent(UInputComponent* PlayerInputComponent)
{
	Super::SetupPlayerInputComponent(PlayerInputComponent);
}

IMPLEMENT_VESK_CLASS(AVeskModularCharacter, "/Script/VeskModularGameplay") {}

AVeskModularGameMode::AVeskModularGameMode()
{
	// Set in the constructor because the game mode spawns its game state early, in its own
	// PreInitializeComponents. AGameMode works with match states, so this class must derive from
	// AGameState.
	GameStateClass = AVeskModularGameState::StaticClass();
	PlayerControllerClass = AVeskModularPlayerController::StaticClass();
	PlayerStateClass = AVeskModularPlayerState::StaticClass();
	// Players get the plain pawn; a derived game mode has to set this to use
	// AVeskModularCharacter.
	DefaultPawnClass = AVeskModularPawn::StaticClass();
}

IMPLEMENT_VESK_CLASS(AVeskModularGameMode, "/Script/VeskModularGameplay") {}

AVeskModularGameModeBase::AVeskModularGameModeBase()
{
	// AGameModeBase has no match states, so the base game state fits here. The other three
	// defaults repeat those of AVeskModularGameMode and need changing in both places.
	GameStateClass = AVeskModularGameStateBase::StaticClass();
	PlayerControllerClass = AVeskModularPlayerController::StaticClass();
	PlayerStateClass = AVeskModularPlayerState::StaticClass();
	DefaultPawnClass = AVeskModularPawn::StaticClass();
}

IMPLEMENT_VESK_CLASS(AVeskModularGameModeBase, "/Script/VeskModularGameplay") {}

void AVeskModularGameState::PreInitializeComponents()
{
	Super::PreInitializeComponents();
	VeskModularGameplay::AddReceiver(this);
}

void AVeskModularGameState::BeginPlay()
{
	Super::BeginPlay();
	VeskModularGameplay::SendReady(this);
}

void AVeskModularGameState::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	VeskModularGameplay::RemoveReceiver(this);
	Super::EndPlay(EndPlayReason);
}

IMPLEMENT_VESK_CLASS(AVeskModularGameState, "/Script/VeskModularGameplay") {}

// AVeskModularGameState derives from AGameState, not from this class, so it shares none of these
// overrides; a change of order must be made in both.
void AVeskModularGameStateBase::PreInitializeComponents()
{
	Super::PreInitializeComponents();
	VeskModularGameplay::AddReceiver(this);
}

void AVeskModularGameStateBase::BeginPlay()
{
	Super::BeginPlay();
	VeskModularGameplay::SendReady(this);
}

void AVeskModularGameStateBase::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	VeskModularGameplay::RemoveReceiver(this);
	Super::EndPlay(EndPlayReason);
}

IMPLEMENT_VESK_CLASS(AVeskModularGameStateBase, "/Script/VeskModularGameplay") {}

AVeskModularPawn::AVeskModularPawn()
{
	PrimaryActorTick.bCanEverTick = true;
}

void AVeskModularPawn::PreInitializeComponents()
{
	Super::PreInitializeComponents();
	VeskModularGameplay::AddReceiver(this);
}

void AVeskModularPawn::BeginPlay()
{
	Super::BeginPlay();
	// Says nothing about possession: a pawn can begin play before a controller takes it.
	VeskModularGameplay::SendReady(this);
}

void AVeskModularPawn::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	VeskModularGameplay::RemoveReceiver(this);
	Super::EndPlay(EndPlayReason);
}

void AVeskModularPawn::Tick(float DeltaSeconds)
{
	Super::Tick(DeltaSeconds);
}

void AVeskModularPawn::SetupPlayerInputComponent(UInputComponent* PlayerInputComponent)
{
	Super::SetupPlayerInputComponent(PlayerInputComponent);
}

IMPLEMENT_VESK_CLASS(AVeskModularPawn, "/Script/VeskModularGameplay") {}

void AVeskModularPlayerController::PreInitializeComponents()
{
	Super::PreInitializeComponents();
	VeskModularGameplay::AddReceiver(this);
}

void AVeskModularPlayerController::BeginPlay()
{
	Super::BeginPlay();
	// The controller's pawn may be spawned later, so listeners should not expect one at this
	// event.
	VeskModularGameplay::SendReady(this);
}

void AVeskModularPlayerController::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	VeskModularGameplay::RemoveReceiver(this);
	Super::EndPlay(EndPlayReason);
}

IMPLEMENT_VESK_CLASS(AVeskModularPlayerController, "/Script/VeskModularGameplay") {}

void AVeskModularPlayerState::PreInitializeComponents()
{
	Super::PreInitializeComponents();
	VeskModularGameplay::AddReceiver(this);
}

void AVeskModularPlayerState::BeginPlay()
{
	Super::BeginPlay();
	// On a client the player state can arrive later than its controller, so neither one's event
	// proves that the other is ready.
	VeskModularGameplay::SendReady(this);
}

void AVeskModularPlayerState::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	VeskModularGameplay::RemoveReceiver(this);
	Super::EndPlay(EndPlayReason);
}

IMPLEMENT_VESK_CLASS(AVeskModularPlayerState, "/Script/VeskModularGameplay") {}
