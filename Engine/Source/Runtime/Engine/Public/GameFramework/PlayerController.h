// The local player's controller. Input is synthetic: tests and the host push
// key, button, wheel and mouse-position events (InputKey, InputAxis,
// VeskSetMousePosition) and click components (VeskClickComponent); each frame,
// before the controller's Tick, the events run the bindings of the input
// stack: the input components pushed last first, then the pawn's, then the
// controller's own (SetupInputComponent). DisableInput stops that until
// EnableInput. The mouse position is in viewport pixels; while the cursor is
// outside the viewport GetMousePosition returns false.
#pragma once

#include "GameFramework/Controller.h"
#include "GameFramework/PlayerInput.h"
#include "Components/InputComponent.h"

class AHUD;
class UPrimitiveComponent;

UCLASS()
class APlayerController : public AController
{
	GENERATED_BODY()
	VESK_CLASS(APlayerController, AController)

public:
	APlayerController();

	bool bShowMouseCursor = false;
	bool bEnableClickEvents = false;
	bool bEnableTouchEvents = false;
	bool bEnableMouseOverEvents = false;
	bool bEnableTouchOverEvents = false;

	UPROPERTY() AHUD* MyHUD = nullptr;
	UPROPERTY() UPlayerInput* PlayerInput = nullptr;

	AHUD* GetHUD() const { return MyHUD; }
	template <typename T>
	T* GetHUD() const
	{
		return Cast<T>(MyHUD);
	}
	// Spawns a HUD of NewHUDClass (replacing the old one) owned by this controller.
	void ClientSetHUD(TSubclassOf<AHUD> NewHUDClass);

	virtual void SetupInputComponent();
	virtual void PlayerTick(float DeltaTime);
	virtual void TickActor(float DeltaTime, ELevelTick TickType, FActorTickFunction& ThisTickFunction) override;
	virtual void PostInitializeComponents() override;
	virtual void OnPossess(APawn* InPawn) override;
	virtual void OnUnPossess() override;

	virtual void EnableInput(APlayerController* PlayerController) override;
	virtual void DisableInput(APlayerController* PlayerController) override;
	bool InputEnabled() const { return bInputEnabled; }
	void PushInputComponent(UInputComponent* Input);
	bool PopInputComponent(UInputComponent* Input);

	bool bIgnoreMoveInput = false;
	bool bIgnoreLookInput = false;

	// Mouse position in viewport pixels; false (values untouched) while the
	// cursor is outside the viewport.
	bool GetMousePosition(float& LocationX, float& LocationY) const;
	// Moves the cursor; the movement also feeds the MouseX/MouseY axes (Y
	// grows downwards on screen, so moving the mouse up gives a positive MouseY).
	void VeskSetMousePosition(double X, double Y);
	void VeskSetMouseInViewport(bool bInViewport) { bMouseInViewport = bInViewport; }
	bool IsInputKeyDown(FKey Key) const;

	// Synthetic input, run at the next input pass.
	bool InputKey(FKey Key, EInputEvent EventType, float AmountDepressed = 1.f, bool bGamepad = false);
	bool InputAxis(FKey Key, float Delta, float DeltaTime = 0.f, int32 NumSamples = 1, bool bGamepad = false);
	// A press and a release of Key in the same pass.
	void VeskTapKey(FKey Key);
	// A wheel step: MouseWheelAxis gets Delta for the next pass, and
	// MouseScrollUp (Delta > 0) or MouseScrollDown is pressed and released.
	void VeskMouseWheel(float Delta);
	// A click on Component with Button: raises its OnClicked when click
	// events are enabled; false otherwise.
	bool VeskClickComponent(UPrimitiveComponent* Component, FKey Button = EKeys::LeftMouseButton);

private:
	UPROPERTY() TArray<UInputComponent*> CurrentInputStack;
	bool bInputEnabled = true;
	bool bMouseInViewport = true;
	double MouseX = 0;
	double MouseY = 0;
};
