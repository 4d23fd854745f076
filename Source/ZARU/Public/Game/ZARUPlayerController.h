/*
 * Mouse input drives three helpers held by value, so rotate, zoom and lift state lasts as long as
 * the controller. Other code can start a rotation and name its target through IVABInterface, but
 * reads the helpers only through const getters. A popup's answer comes back as the protocol number
 * it was opened with.
 */
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/PlayerController.h"
#include "VABInterface.h"
#include "VABHelpers.h"
#include "UI/UI_VeskPopup.h"

// Shows the mouse, turns a clicked character with the mouse, zooms and lifts
// the viewer, and opens one-button confirmation popups.
UCLASS(config = Game)
class AZARUPlayerController : public APlayerController, public IVABInterface
{
	GENERATED_BODY()
	VESK_CLASS(AZARUPlayerController, APlayerController)

public:
	AZARUPlayerController();

	virtual void BeginPlay() override;
	virtual void Tick(float DeltaSeconds) override;
	virtual void SetupInputComponent() override;

	// A popup with one Sure button whose press calls OnSureButtonClicked(InProtocol).
	void ShowPopup(const FText& SureButtonText, const FText& Content, uint8 InProtocol);
	// Static, so a caller without a controller can use it; the context object supplies the world.
	static void ShowPopup(UObject* WorldContextObject, const FText& SureButtonText, const FText& Content, uint8 InProtocol);

	virtual void StartRotate() override;
	virtual void SetRotateTarget(AActor* Target) override;

	const FVABRotateHelper& GetRotateHelper() const { return RotateHelper; }
	const FVABZoomHelper& GetZoomHelper() const { return ZoomHelper; }
	const FVABLiftHelper& GetLiftHelper() const { return LiftHelper; }

	static constexpr float ZoomRange = 100.0f;
	static constexpr float LiftRange = 50.0f;
	// Ten steps cover ZoomRange once: 10 * 10 = 100.
	static constexpr float ZoomStep = 10.0f;

protected:
	// Empty here, so a press does nothing until a subclass overrides it.
	UFUNCTION() virtual void OnSureButtonClicked(uint8 InProtocol) {}

	UPROPERTY() TSubclassOf<UUI_VeskPopup> VeskPopupClass;

private:
	void OnMouseClickReleased();
	void OnMouseRightClickPressed();
	void OnMouseRightClickReleased();
	void OnZoom(float Value);

	FVABRotateHelper RotateHelper;
	FVABZoomHelper ZoomHelper;
	FVABLiftHelper LiftHelper;
};
