// The tutorial player's volume slider with its two-digit read-out. Leaving
// it closes the player's volume panel.
#pragma once

#include "CoreMinimal.h"
#include "UI/UI_TutoriaBase.h"

class UTextBlock;
class USlider;
class UUI_TutoriaSystem;

UCLASS()
class UUI_VolumeProgress : public UUI_TutoriaBase
{
	GENERATED_BODY()
	VESK_CLASS(UUI_VolumeProgress, UUI_TutoriaBase)

public:
	// Shows Volume (0 to 1) on the slider and as two digits.
	void SetVolume(float Volume);

protected:
	virtual void NativeConstruct() override;
	virtual void NativeOnMouseEnter(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent) override;
	virtual void NativeOnMouseLeave(const FPointerEvent& InMouseEvent) override;

	// The user moved the slider: the video's volume follows.
	UFUNCTION() void ChangedVolumeValue(float InValue);

private:
	UUI_TutoriaSystem* GetPlayer() const;

	UPROPERTY(Instanced) UTextBlock* VolumeValue = nullptr;
	UPROPERTY(Instanced) USlider* VolumeProgress = nullptr;
};
