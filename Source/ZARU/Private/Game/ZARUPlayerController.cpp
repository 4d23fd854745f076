/*
 * Turns mouse input into rotating, lifting and zooming of the view and shows popups with one
 * button. The three helpers are set up in BeginPlay, and the input handlers only start, stop or
 * feed them. Rotation is started from outside through StartRotate, once SetRotateTarget has named
 * the actor, and ends when the mouse button is released.
 */
#include "Game/ZARUPlayerController.h"
#include "VeskPopupBlueprintLibrary.h"
#include "Components/InputComponent.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "GameFramework/Pawn.h"
#include "UObject/ConstructorHelpers.h"

AZARUPlayerController::AZARUPlayerController()
{
	// Static, so the lookup runs once and later controllers reuse its result.
	static ConstructorHelpers::FClassFinder<UUI_VeskPopup> PopupFinder(TEXT("/Game/UI_VeskPopup_BP"));
	VeskPopupClass = PopupFinder.Class;
	bShowMouseCursor = true;
	bEnableClickEvents = true;
	bEnableTouchEvents = true;
}

void AZARUPlayerController::BeginPlay()
{
	Super::BeginPlay();
	// Without a pawn at this moment none of the helpers is initialised, and nothing here does it
	// later.
	if (APawn* ViewerPawn = GetPawn())
	{
		// No target yet; SetRotateTarget supplies it.
		RotateHelper.Init(this, nullptr);
		ZoomHelper.Init(ViewerPawn, ZoomRange);
		LiftHelper.Init(this, ViewerPawn, LiftRange);
	}
}

void AZARUPlayerController::Tick(float DeltaSeconds)
{
	Super::Tick(DeltaSeconds);
}

void AZARUPlayerController::SetupInputComponent()
{
	Super::SetupInputComponent();
	InputComponent->BindAction(TEXT("MouseClick"), IE_Released, this, &AZARUPlayerController::OnMouseClickReleased);
	InputComponent->BindAction(TEXT("MouseRightClick"), IE_Pressed, this, &AZARUPlayerController::OnMouseRightClickPressed);
	InputComponent->BindAction(TEXT("MouseRightClick"), IE_Released, this, &AZARUPlayerController::OnMouseRightClickReleased);
	InputComponent->BindAxis(TEXT("Zoom"), this, &AZARUPlayerController::OnZoom);
}

void AZARUPlayerController::OnMouseClickReleased()
{
	RotateHelper.Stop();
}

void AZARUPlayerController::OnMouseRightClickPressed()
{
	LiftHelper.Start();
}

void AZARUPlayerController::OnMouseRightClickReleased()
{
	LiftHelper.Stop();
}

// An axis reports zero while idle, and that does nothing. The sign is kept when zooming out: Value
// -1 passes minus ZoomStep to ZoomOut.
void AZARUPlayerController::OnZoom(float Value)
{
	if (Value > 0.f)
	{
		ZoomHelper.ZoomIn(Value * ZoomStep, true, false);
	}
	else if (Value < 0.f)
	{
		ZoomHelper.ZoomOut(Value * ZoomStep, true, false);
	}
}

void AZARUPlayerController::StartRotate()
{
	RotateHelper.Start();
}

void AZARUPlayerController::SetRotateTarget(AActor* Target)
{
	RotateHelper.SetTarget(Target);
}

void AZARUPlayerController::ShowPopup(const FText& SureButtonText, const FText& Content, uint8 InProtocol)
{
	if (!VeskPopupClass || !VeskPopupClass->IsChildOf(UUI_VeskPopup::StaticClass()))
	{
		return;
	}
	// InProtocol is bound into the delegate, so OnSureButtonClicked learns which popup was
	// confirmed without the controller storing it.
	FVeskNativeDelegate Sure = FVeskNativeDelegate::CreateUObject(this, &AZARUPlayerController::OnSureButtonClicked, InProtocol);
	// Left unbound, since this kind of popup offers only the confirming button.
	FVeskNativeDelegate Cancel;
	UVeskPopupBlueprintLibrary::CreateNativePopup(GetWorld(), VeskPopupClass, Content, EVeskPopupType::ONE, SureButtonText, FText(), 100.0f, 0.0f, Sure, Cancel, true);
}

// Does nothing if the world's first controller is missing or of another class.
void AZARUPlayerController::ShowPopup(UObject* WorldContextObject, const FText& SureButtonText, const FText& Content, uint8 InProtocol)
{
	UWorld* World = GEngine ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::LogAndReturnNull) : nullptr;
	if (AZARUPlayerController* Controller = World ? Cast<AZARUPlayerController>(World->GetFirstPlayerController()) : nullptr)
	{
		Controller->ShowPopup(SureButtonText, Content, InProtocol);
	}
}

IMPLEMENT_VESK_CLASS(AZARUPlayerController, "/Script/ZARU")
{
	VESK_CONFIG("Game");
	VESK_PROPERTY(VeskPopupClass);
	VESK_FUNCTION(OnSureButtonClicked);
}
