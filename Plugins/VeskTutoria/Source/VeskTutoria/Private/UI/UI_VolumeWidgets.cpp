/*
 * Two small volume widgets for the player: a mute check box and a slider with a text value. Both
 * find the player through their parent widget, which UUI_TutoriaSystem sets when it is
 * constructed, and do without it if there is none. Entering the button opens the volume board, and
 * leaving the slider closes it.
 */
#include "UI/UI_VolumeButton.h"
#include "UI/UI_VolumeProgress.h"
#include "UI/UI_TutoriaSystem.h"
#include "TutoriaText.h"
#include "MediaPlayer.h"
#include "MediaSoundComponent.h"
#include "Components/CheckBox.h"
#include "Components/Slider.h"
#include "Components/TextBlock.h"

UUI_TutoriaSystem* UUI_VolumeButton::GetPlayer() const
{
	// Null until a parent is set, or if the parent is some other kind of widget.
	return Cast<UUI_TutoriaSystem>(GetParentWidget());
}

void UUI_VolumeButton::NativeConstruct()
{
	Super::NativeConstruct();
	// Unique, because construction runs again when the player moves between panel and viewport.
	VolumeButton->OnCheckStateChanged.AddUniqueDynamic(this, &UUI_VolumeButton::ClickedCheckBoxVolume);
}

void UUI_VolumeButton::NativeOnMouseEnter(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent)
{
	Super::NativeOnMouseEnter(InGeometry, InMouseEvent);
	if (UUI_TutoriaSystem* Player = GetPlayer())
	{
		Player->OpenVolumeAnim();
	}
}

void UUI_VolumeButton::NativeOnMouseLeave(const FPointerEvent& InMouseEvent)
{
	// Doesn't close the board, so the mouse can go on to the slider.
	Super::NativeOnMouseLeave(InMouseEvent);
}

void UUI_VolumeButton::ClickedCheckBoxVolume(bool ClickedWidget)
{
	UUI_TutoriaSystem* Player = GetPlayer();
	if (!Player)
	{
		return;
	}
	UMediaPlayer* Media = Player->GetMediaPlayer();
	UMediaSoundComponent* Sound = Player->GetMediaSoundComponent();
	if (ClickedWidget)
	{
		// Muted: silence both outputs, keeping the volume in use (full without a sound output).
		SavedVolume = Sound && Sound->GetAudioComponent() ? Player->GetVolumeMultiplier() : 1.0f;
		if (Media)
		{
			Media->SetNativeVolume(0.0f);
		}
		if (Sound)
		{
			Sound->SetVolumeMultiplier(0.0f);
		}
		return;
	}
	if (Media)
	{
		// Undoes the mute with the value saved then: muted at 0.4, both outputs return to 0.4.
		Media->SetNativeVolume(SavedVolume);
	}
	if (Sound)
	{
		Sound->SetVolumeMultiplier(SavedVolume);
	}
}

UUI_TutoriaSystem* UUI_VolumeProgress::GetPlayer() const
{
	return Cast<UUI_TutoriaSystem>(GetParentWidget());
}

void UUI_VolumeProgress::NativeConstruct()
{
	Super::NativeConstruct();
	VolumeProgress->OnValueChanged.AddUniqueDynamic(this, &UUI_VolumeProgress::ChangedVolumeValue);
}

void UUI_VolumeProgress::NativeOnMouseEnter(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent)
{
	Super::NativeOnMouseEnter(InGeometry, InMouseEvent);
}

void UUI_VolumeProgress::NativeOnMouseLeave(const FPointerEvent& InMouseEvent)
{
	Super::NativeOnMouseLeave(InMouseEvent);
	if (UUI_TutoriaSystem* Player = GetPlayer())
	{
		Player->CloseVolumeAnim();
	}
}

// Changes only what is shown. The caller sets the sound itself, as ChangedVolumeValue does.
void UUI_VolumeProgress::SetVolume(float Volume)
{
	VolumeValue->SetText(FText::FromString(VeskTutoria::FormatVolume(Volume)));
	VolumeProgress->SetValue(Volume);
}

void UUI_VolumeProgress::ChangedVolumeValue(float InValue)
{
	// The display follows the slider even without a player; the two outputs are set only when
	// there is one.
	SetVolume(InValue);
	if (UUI_TutoriaSystem* Player = GetPlayer())
	{
		if (UMediaPlayer* Media = Player->GetMediaPlayer())
		{
			Media->SetNativeVolume(InValue);
		}
		// Goes through the player, which ignores the call when it has no sound component.
		Player->SetVolumeMultiplier(InValue);
	}
}

IMPLEMENT_VESK_CLASS(UUI_VolumeButton, "/Script/VeskTutoria")
{
	VESK_BIND_WIDGET(VolumeButton);
	VESK_FUNCTION(ClickedCheckBoxVolume);
}

IMPLEMENT_VESK_CLASS(UUI_VolumeProgress, "/Script/VeskTutoria")
{
	VESK_BIND_WIDGET(VolumeValue);
	VESK_BIND_WIDGET(VolumeProgress);
	VESK_FUNCTION(ChangedVolumeValue);
}
