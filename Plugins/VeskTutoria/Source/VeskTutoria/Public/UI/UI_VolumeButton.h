// The tutorial player's mute check box (checked while muted). Hovering it
// opens the player's volume panel.
#pragma once

#include "CoreMinimal.h"
#include "UI/UI_TutoriaBase.h"

class UCheckBox;
class UUI_TutoriaSystem;

UCLASS()
class UUI_VolumeButton : public UUI_TutoriaBase
{
	GENERATED_BODY()
	VESK_CLASS(UUI_VolumeButton, UUI_TutoriaBase)

public:
	UCheckBox* GetVolumeButton() const { return VolumeButton; }

protected:
	virtual void NativeConstruct() override;
	virtual void NativeOnMouseEnter(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent) override;
	virtual void NativeOnMouseLeave(const FPointerEvent& InMouseEvent) override;

	// Checked: the video falls silent (the volume in use is kept); unchecked:
	// that volume comes back.
	UFUNCTION() void ClickedCheckBoxVolume(bool ClickedWidget);

private:
	UUI_TutoriaSystem* GetPlayer() const;

	UPROPERTY(Instanced) UCheckBox* VolumeButton = nullptr;
	float SavedVolume = 0.f;
};
