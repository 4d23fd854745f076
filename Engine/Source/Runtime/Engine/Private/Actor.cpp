/*
 * Drives actors from component registration through begin play, ticking and end play, and links
 * controllers, pawns and the game mode. The VeskDispatch methods wrap the overridable BeginPlay
 * and EndPlay, using bActorHasBegunPlay so that the calls stay paired. Possession is recorded on
 * both sides, in the controller's Pawn and the pawn's Controller, and Possess and UnPossess change
 * the two together. A login spawns a controller and its player state; PostLogin then sets the HUD
 * and has a default pawn spawned and possessed.
 */
#include "GameFramework/Actor.h"
#include "GameFramework/Info.h"
#include "GameFramework/Pawn.h"
#include "GameFramework/Character.h"
#include "GameFramework/Controller.h"
#include "GameFramework/PlayerController.h"
#include "GameFramework/HUD.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/GameStateBase.h"
#include "GameFramework/GameMode.h"
#include "GameFramework/GameState.h"
#include "GameFramework/PlayerState.h"
#include "AIController.h"
#include "Components/InputComponent.h"
#include "Engine/World.h"
#include "Engine/GameInstance.h"
#include "Engine/EngineLogs.h"

// ---------------------------------------------------------------------------
// AActor

// Actors do not tick unless their class says so (pawns, controllers and
// HUDs do), as in the engine.
AActor::AActor() = default;

UWorld* AActor::GetWorld() const
{
	// A class default object belongs to no world. Other actors find theirs by walking up their
	// outers, so one created outside a world gets null, and callers must check.
	return HasAnyFlags(RF_ClassDefaultObject) ? nullptr : GetTypedOuter<UWorld>();
}

UGameInstance* AActor::GetGameInstance() const
{
	UWorld* World = GetWorld();
	return World ? World->GetGameInstance() : nullptr;
}

void AActor::BeginPlay()
{
	// Set before the components start, so a component that asks its actor during its own begin
	// play sees it as begun.
	bActorHasBegunPlay = true;
	// Components begin play inside the actor's, as in the engine: a subclass
	// that calls Super::BeginPlay first finds them ready.
	TArray<UActorComponent*> Components = OwnedComponents;
	// Walks a copy, because a component's begin play may add or remove components. One added here
	// is not started by this loop, and the IsValid test skips one that an earlier component
	// destroyed.
	for (UActorComponent* Component : Components)
	{
		if (IsValid(Component) && Component->IsRegistered())
		{
			Component->VeskDispatchBeginPlay();
		}
	}
}

void AActor::Tick(float DeltaSeconds)
{
}

void AActor::TickActor(float DeltaTime, ELevelTick TickType, FActorTickFunction& ThisTickFunction)
{
	Tick(DeltaTime);
}

void AActor::EndPlay(const EEndPlayReason::Type EndPlayReason)
{
	TArray<UActorComponent*> Components = OwnedComponents;
	for (UActorComponent* Component : Components)
	{
		// Looser than the test in BeginPlay: unregistered components are passed the end of play
		// too.
		if (Component)
		{
			Component->VeskDispatchEndPlay(EndPlayReason);
		}
	}
	bActorHasBegunPlay = false;
}

bool AActor::Destroy(bool bNetForce, bool bShouldModifyLevel)
{
	// A repeated call reports success without going to the world again. This also stops the
	// recursion when Destroy is called from EndPlay during a destruction.
	if (bActorIsBeingDestroyed || IsGarbage())
	{
		return true;
	}
	UWorld* World = GetWorld();
	return World ? World->DestroyActor(this, bNetForce, bShouldModifyLevel) : false;
}

FVector AActor::GetActorLocation() const
{
	// The root component holds the actor's place. Without one, the actor reports the origin and
	// the setters below return false.
	return RootComponent ? RootComponent->GetComponentLocation() : FVector::ZeroVector();
}

FRotator AActor::GetActorRotation() const
{
	return RootComponent ? RootComponent->GetComponentRotation() : FRotator();
}

bool AActor::SetActorLocation(const FVector& NewLocation, bool bSweep, FHitResult* OutSweepHitResult, ETeleportType Teleport)
{
	if (!RootComponent)
	{
		return false;
	}
	RootComponent->SetWorldLocation(NewLocation);
	return true;
}

bool AActor::SetActorRotation(FRotator NewRotation, ETeleportType Teleport)
{
	if (!RootComponent)
	{
		return false;
	}
	RootComponent->SetWorldRotation(NewRotation);
	return true;
}

UActorComponent* AActor::FindComponentByClass(const TSubclassOf<UActorComponent> ComponentClass) const
{
	UClass* Class = ComponentClass.Get();
	if (!Class)
	{
		return nullptr;
	}
	for (UActorComponent* Component : OwnedComponents)
	{
		// Matches subclasses as well, and the first match in the order the components were added
		// wins.
		if (Component && Component->IsA(Class))
		{
			return Component;
		}
	}
	return nullptr;
}

void AActor::AddOwnedComponent(UActorComponent* Component)
{
	// Keeps the list free of nulls and duplicates. A component listed twice would be ticked twice
	// per frame.
	if (Component && !OwnedComponents.Contains(Component))
	{
		OwnedComponents.Add(Component);
	}
}

void AActor::RemoveOwnedComponent(UActorComponent* Component)
{
	OwnedComponents.Remove(Component);
}

void AActor::EnableInput(APlayerController* PlayerController)
{
	if (!PlayerController)
	{
		return;
	}
	// Created on the first call and kept, so bindings survive a DisableInput followed by another
	// EnableInput.
	if (!InputComponent)
	{
		InputComponent = NewObject<UInputComponent>(this, TEXT("InputComponent"));
		InputComponent->RegisterComponent();
	}
	PlayerController->PushInputComponent(InputComponent);
}

void AActor::DisableInput(APlayerController* PlayerController)
{
	if (PlayerController && InputComponent)
	{
		PlayerController->PopInputComponent(InputComponent);
	}
}

void AActor::VeskDispatchBeginPlay()
{
	if (!bActorHasBegunPlay && !bActorIsBeingDestroyed)
	{
		BeginPlay();
		// Set again after the call, in case an override of BeginPlay doesn't call the base
		// version. Otherwise a second dispatch would begin play twice.
		bActorHasBegunPlay = true;
	}
}

void AActor::VeskDispatchEndPlay(EEndPlayReason::Type Reason)
{
	// Once set, the flag stays set whatever later reasons say. It is raised before EndPlay runs,
	// so code called from there already sees the actor as going away.
	bActorIsBeingDestroyed = bActorIsBeingDestroyed || Reason == EEndPlayReason::Destroyed;
	if (bActorHasBegunPlay)
	{
		EndPlay(Reason);
		bActorHasBegunPlay = false;
	}
	// Outside the test above: an actor destroyed before it began play skips EndPlay but still gets
	// Destroyed.
	if (Reason == EEndPlayReason::Destroyed)
	{
		Destroyed();
	}
}

void AActor::VeskTickActorAndComponents(float DeltaSeconds)
{
	if (PrimaryActorTick.bCanEverTick && PrimaryActorTick.IsTickFunctionEnabled())
	{
		TickActor(DeltaSeconds, LEVELTICK_All, PrimaryActorTick);
	}
	TArray<UActorComponent*> Components = OwnedComponents;
	for (UActorComponent* Component : Components)
	{
		// Checked on each turn, since the actor's own tick or that of an earlier component may
		// have destroyed the actor.
		if (bActorIsBeingDestroyed)
		{
			return;
		}
		if (IsValid(Component) && Component->IsRegistered() && Component->PrimaryComponentTick.bCanEverTick && Component->IsComponentTickEnabled())
		{
			Component->TickComponent(DeltaSeconds, LEVELTICK_All, &Component->PrimaryComponentTick);
		}
	}
}

void AActor::VeskGatherConstructedComponents()
{
	// Two passes, so that every component is registered before the first one is initialised and
	// may look for its siblings.
	for (UActorComponent* Component : OwnedComponents)
	{
		if (Component && !Component->bRegistered)
		{
			// Set before OnRegister, so the component already counts as registered inside its own
			// callback.
			Component->bRegistered = true;
			Component->OnRegister();
		}
	}
	for (UActorComponent* Component : OwnedComponents)
	{
		if (Component)
		{
			Component->InitializeComponent();
		}
	}
}

IMPLEMENT_VESK_CLASS(AActor, "/Script/Engine")
{
	VESK_PROPERTY(InputComponent);
	VESK_PROPERTY(RootComponent);
	VESK_PROPERTY(OwnedComponents);
	VESK_PROPERTY(Owner);
	VESK_PROPERTY(Instigator);
}

IMPLEMENT_VESK_CLASS(AInfo, "/Script/Engine") {}

// ---------------------------------------------------------------------------
// Pawns and controllers

APawn::APawn()
{
	PrimaryActorTick.bCanEverTick = true;
}

void APawn::PossessedBy(AController* NewController)
{
	// Stored first, so that SetupPlayerInputComponent can already read the controller.
	Controller = NewController;
	if (APlayerController* PC = Cast<APlayerController>(NewController))
	{
		// Bindings are set up once, on the first possession by a player controller. Later ones
		// push the same component again, and other controllers push none.
		if (!InputComponent)
		{
			InputComponent = NewObject<UInputComponent>(this, TEXT("PawnInputComponent0"));
			InputComponent->RegisterComponent();
			SetupPlayerInputComponent(InputComponent);
		}
		PC->PushInputComponent(InputComponent);
	}
}

void APawn::UnPossessed()
{
	// Needs the old Controller, so it runs before the field is cleared.
	if (APlayerController* PC = Cast<APlayerController>(Controller); PC && InputComponent)
	{
		PC->PopInputComponent(InputComponent);
	}
	Controller = nullptr;
}

IMPLEMENT_VESK_CLASS(APawn, "/Script/Engine")
{
	VESK_PROPERTY(Controller);
}

ADefaultPawn::ADefaultPawn()
{
	// Gives the pawn a root, without which it could not be placed or moved.
	RootComponent = CreateDefaultSubobject<USceneComponent>(TEXT("CollisionComponent"));
}

IMPLEMENT_VESK_CLASS(ADefaultPawn, "/Script/Engine") {}

const FName ACharacter::MeshComponentName(TEXT("CharacterMesh0"));
const FName ACharacter::CapsuleComponentName(TEXT("CollisionCylinder"));
const FName ACharacter::CharacterMovementComponentName(TEXT("CharMoveComp"));

ACharacter::ACharacter()
{
	// Made first, because it becomes the root and the mesh is attached to it below. Moving the
	// actor moves the capsule, and the mesh follows.
	CapsuleComponent = CreateDefaultSubobject<UCapsuleComponent>(CapsuleComponentName);
	CapsuleComponent->InitCapsuleSize(34.f, 88.f);
	CapsuleComponent->SetCollisionProfileName(TEXT("Pawn"));
	CapsuleComponent->CanCharacterStepUpOn = ECB_No;
	CapsuleComponent->SetShouldUpdatePhysicsVolume(true);
	CapsuleComponent->SetCanEverAffectNavigation(false);
	CapsuleComponent->bDynamicObstacle = true;
	RootComponent = CapsuleComponent;

	CharacterMovement = CreateDefaultSubobject<UCharacterMovementComponent>(CharacterMovementComponentName);

	Mesh = CreateDefaultSubobject<USkeletalMeshComponent>(MeshComponentName);
	Mesh->SetupAttachment(CapsuleComponent);
	Mesh->SetCollisionProfileName(TEXT("CharacterMesh"));
}

IMPLEMENT_VESK_CLASS(ACharacter, "/Script/Engine")
{
	VESK_PROPERTY(Mesh);
	VESK_PROPERTY(CapsuleComponent);
	VESK_PROPERTY(CharacterMovement);
}

AController::AController()
{
	PrimaryActorTick.bCanEverTick = true;
}

void AController::Possess(APawn* InPawn)
{
	// Possessing the current pawn again does nothing, so its input component isn't pushed twice.
	if (!InPawn || InPawn == Pawn)
	{
		return;
	}
	if (Pawn)
	{
		UnPossess();
	}
	// Both old links are cut before the new one is made. If C1 holds P1 and C2 holds P2, C1
	// possessing P2 first frees P1, then has C2 let P2 go; otherwise C2 would still point at P2.
	if (AController* Old = InPawn->GetController())
	{
		Old->UnPossess();
	}
	Pawn = InPawn;
	InPawn->PossessedBy(this);
	// Called last, when pawn and controller already point at each other.
	OnPossess(InPawn);
}

void AController::UnPossess()
{
	if (Pawn)
	{
		// Kept aside because Pawn is cleared before OnUnPossess, which therefore sees no pawn.
		// During UnPossessed the link is still there.
		APawn* Old = Pawn;
		Old->UnPossessed();
		Pawn = nullptr;
		OnUnPossess();
	}
}

IMPLEMENT_VESK_CLASS(AController, "/Script/Engine")
{
	VESK_PROPERTY(Pawn);
	VESK_PROPERTY(PlayerState);
}

// ---------------------------------------------------------------------------
// HUD, game state, game mode

AHUD::AHUD()
{
	PrimaryActorTick.bCanEverTick = true;
}

IMPLEMENT_VESK_CLASS(AHUD, "/Script/Engine") {}

bool AGameStateBase::HasBegunPlay() const
{
	UWorld* World = GetWorld();
	return World && World->HasBegunPlay();
}

IMPLEMENT_VESK_CLASS(AGameStateBase, "/Script/Engine")
{
	VESK_PROPERTY(GameModeClass);
}

AGameModeBase::AGameModeBase()
{
	// Defaults that a subclass constructor can replace, since it runs after this one.
	GameStateClass = AGameStateBase::StaticClass();
	PlayerControllerClass = APlayerController::StaticClass();
	HUDClass = AHUD::StaticClass();
	DefaultPawnClass = ADefaultPawn::StaticClass();
	PlayerStateClass = APlayerState::StaticClass();
}

void AGameModeBase::InitGameState()
{
	UWorld* World = GetWorld();
	if (!World || !GameStateClass.Get())
	{
		return;
	}
	FActorSpawnParameters Params;
	Params.Owner = this;
	GameState = World->SpawnActor<AGameStateBase>(GameStateClass.Get(), Params);
	// Handed on even when the spawn failed and GameState is null; only the fields below need the
	// check.
	World->SetGameState(GameState);
	if (GameState)
	{
		GameState->GameModeClass = GetClass();
		GameState->AuthorityGameMode = this;
	}
}

APlayerController* AGameModeBase::Login(const FString& Options, FString& ErrorMessage)
{
	UWorld* World = GetWorld();
	// An unset controller class falls back to the plain player controller, so login doesn't depend
	// on it.
	UClass* Class = PlayerControllerClass.Get() ? PlayerControllerClass.Get() : APlayerController::StaticClass();
	APlayerController* Controller = World ? World->SpawnActor<APlayerController>(Class) : nullptr;
	if (!Controller)
	{
		// Written only on failure. On success the caller's string is left as it was.
		ErrorMessage = TEXT("Failed to spawn player controller");
		return nullptr;
	}
	// A game mode without a player state class still logs the player in. World can't be null here,
	// as the controller came from it.
	if (PlayerStateClass.Get())
	{
		FActorSpawnParameters Params;
		Params.Owner = Controller;
		Controller->PlayerState = World->SpawnActor<APlayerState>(PlayerStateClass.Get(), Params);
	}
	return Controller;
}

void AGameModeBase::PostLogin(APlayerController* NewPlayer)
{
	if (!NewPlayer)
	{
		return;
	}
	// The HUD is set before the pawn is spawned, so it is requested even if no pawn can be made.
	NewPlayer->ClientSetHUD(HUDClass);
	RestartPlayer(NewPlayer);
}

void AGameModeBase::RestartPlayer(AController* NewPlayer)
{
	// A controller that already has a pawn keeps it; to get a new one it must give up the old one
	// first.
	if (!NewPlayer || NewPlayer->GetPawn())
	{
		return;
	}
	// The default transform puts the pawn at the origin. If the spawn returns null, the controller
	// stays without a pawn and no error is raised.
	if (APawn* Pawn = SpawnDefaultPawnFor(NewPlayer, FTransform()))
	{
		NewPlayer->Possess(Pawn);
	}
}

APawn* AGameModeBase::SpawnDefaultPawnFor(AController* NewPlayer, const FTransform& SpawnTransform)
{
	UWorld* World = GetWorld();
	if (!World || !DefaultPawnClass.Get())
	{
		return nullptr;
	}
	FActorSpawnParameters Params;
	Params.Instigator = nullptr;
	// Asks for the pawn to be spawned even where something already occupies the place, as happens
	// when several players start at one point.
	Params.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
	return World->SpawnActor<APawn>(DefaultPawnClass.Get(), SpawnTransform, Params);
}

IMPLEMENT_VESK_CLASS(AGameModeBase, "/Script/Engine")
{
	VESK_PROPERTY(GameStateClass);
	VESK_PROPERTY(PlayerControllerClass);
	VESK_PROPERTY(HUDClass);
	VESK_PROPERTY(DefaultPawnClass);
	VESK_PROPERTY(PlayerStateClass);
	VESK_PROPERTY(GameState);
}

AGameMode::AGameMode()
{
	// Runs after the base constructor and replaces just the game state class; the other defaults
	// stay.
	GameStateClass = AGameState::StaticClass();
}

IMPLEMENT_VESK_CLASS(AGameMode, "/Script/Engine") {}
IMPLEMENT_VESK_CLASS(AGameState, "/Script/Engine") {}
IMPLEMENT_VESK_CLASS(APlayerState, "/Script/Engine") {}
// Registered under the AI module's script path, unlike its neighbours, so lookups by path must use
// that one.
IMPLEMENT_VESK_CLASS(AAIController, "/Script/AIModule") {}
