/*
 * Ties the game's own classes together and announces worlds as they start. The game mode names the
 * state, controller, HUD and pawn classes to spawn. The game instance keeps remote link support
 * running from Init to Shutdown and prints the map's name on the HUD when one of its worlds begins
 * play.
 */
#include "Game/ZARUGameModeBase.h"
#include "Game/ZARUGameStateBase.h"
#include "Game/ZARUGameInstance.h"
#include "Game/ZARUPawn.h"
#include "Game/ZARUHUD.h"
#include "Game/ZARUPlayerController.h"
#include "ZARU.h"
#include "Engine/World.h"

AZARUGameModeBase::AZARUGameModeBase()
{
	GameStateClass = AZARUGameStateBase::StaticClass();
	PlayerControllerClass = AZARUPlayerController::StaticClass();
	HUDClass = AZARUHUD::StaticClass();
	DefaultPawnClass = AZARUPawn::StaticClass();
}

IMPLEMENT_VESK_CLASS(AZARUGameModeBase, "/Script/ZARU")
{
	VESK_CONFIG("Game");
}

void UZARUGameInstance::Init()
{
	Super::Init();
	StartRemoteLinkSupport();
	// The handle is kept because Shutdown needs it to remove exactly this binding.
	WorldBeginPlayHandle = FWorldDelegates::OnWorldBeginPlay.AddUObject(this, &UZARUGameInstance::OnWorldBeginPlay);
	UE_LOG(ZARULog, Log, TEXT("Game instance started"));
}

void UZARUGameInstance::Shutdown()
{
	FWorldDelegates::OnWorldBeginPlay.Remove(WorldBeginPlayHandle);
	UE_LOG(ZARULog, Log, TEXT("Game instance shut down"));
	Super::Shutdown();
	StopRemoteLinkSupport();
}

void UZARUGameInstance::OnWorldBeginPlay(UWorld* World)
{
	// The delegate is global and reports other instances' worlds too, so those are filtered out.
	if (World && World->GetGameInstance() == this)
	{
		AZARUHUD::PrintDisplay(World, FText::FromString(FString::Printf(TEXT("%s loaded"), *World->GetMapName())));
	}
}

IMPLEMENT_VESK_CLASS(UZARUGameInstance, "/Script/ZARU")
{
	VESK_CONFIG("Game");
}

AZARUPawn::AZARUPawn()
{
	PrimaryActorTick.bCanEverTick = true;
	if (GetCharacterMovement())
	{
		// Without gravity the pawn, and the view with it, doesn't fall.
		GetCharacterMovement()->GravityScale = 0.0f;
	}
}

void AZARUPawn::BeginPlay()
{
	Super::BeginPlay();
}

void AZARUPawn::Tick(float DeltaSeconds)
{
	Super::Tick(DeltaSeconds);
}

void AZARUPawn::SetupPlayerInputComponent(UInputComponent* PlayerInputComponent)
{
	Super::SetupPlayerInputComponent(PlayerInputComponent);
}

IMPLEMENT_VESK_CLASS(AZARUPawn, "/Script/ZARU")
{
	VESK_CONFIG("Game");
}
