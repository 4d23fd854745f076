/*
 * Builds the buttons a popup's type asks for and carries the popup from a press to its removal.
 * The creator sets type, times and delegates first and then calls BuildButtons, which may take the
 * player's input. Sure and Cancel are the two ways to answer, reached from a button, from library
 * code or, for Cancel, from the countdown in NativeTick; both run the delegates, give the input
 * back and end in ClosePopup. That removes the widget at once or leaves it to NativeTick to do so
 * after DelayDestroy seconds.
 */
#include "UI/UI_VeskPopup.h"
#include "Blueprint/WidgetBlueprintGeneratedClass.h"
#include "Components/Button.h"
#include "Components/HorizontalBox.h"
#include "Components/HorizontalBoxSlot.h"
#include "Components/MultiLineEditableTextBox.h"
#include "Components/TextBlock.h"
#include "Engine/Font.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "Styling/UMGCoreStyle.h"

#define LOCTEXT_NAMESPACE "UUI_VeskPopup"

namespace
{
	const FButtonStyle& DefaultButtonStyle()
	{
		static const FButtonStyle Style = FButtonStyle(FUMGCoreStyle::Get().GetWidgetStyle<FButtonStyle>(TEXT("Button"))).UnlinkColors();
		return Style;
	}

	const UObject* DefaultFontObject()
	{
		// Finds the font only if it is already loaded. The result of the first call is kept for
		// later ones, null included.
		static const UObject* Font = StaticFindObject(UFont::StaticClass(), nullptr, *UWidget::GetDefaultFontName());
		return Font;
	}
}

FPopupHandle::FPopupHandle(UUI_VeskPopup* InPopup) : Popup(InPopup)
{
}

UUI_VeskPopup* FPopupHandle::Get() const
{
	// The weak pointer gives null once the popup is destroyed, so callers check the result before
	// each use.
	return Cast<UUI_VeskPopup>(Popup.Get());
}

IMPLEMENT_VESK_STRUCT(FPopupHandle, "/Script/VeskPopup") {}

UUI_VeskPopup::UUI_VeskPopup()
{
	WidgetStyle = DefaultButtonStyle();
	Font = FSlateFontInfo(DefaultFontObject(), 24.f, TEXT("Bold"));
}

void UUI_VeskPopup::LockView()
{
	UWorld* World = GetWorld();
	if (APlayerController* Controller = World ? World->GetFirstPlayerController() : nullptr)
	{
		// A null argument makes a player controller switch off its own input; UnlockView relies on
		// the same rule.
		Controller->DisableInput(nullptr);
	}
}

void UUI_VeskPopup::UnlockView()
{
	UWorld* World = GetWorld();
	if (APlayerController* Controller = World ? World->GetFirstPlayerController() : nullptr)
	{
		Controller->EnableInput(nullptr);
	}
}

void UUI_VeskPopup::BuildButtons(const FText& InSureText, const FText& InCancelText, bool bInLockView)
{
	// A popup without buttons that removes itself at once never passes
	// through Sure or Cancel, so nothing would give the input back: it does
	// not take the lock.
	bLockView = bInLockView && VeskPopupType != EVeskPopupType::NONE;
	if (bLockView)
	{
		LockView();
	}
	const FText SureText = InSureText.IsEmpty() ? LOCTEXT("SureButton", "Sure") : InSureText;
	const FText CancelText = InCancelText.IsEmpty() ? LOCTEXT("CancelButton", "Cancel") : InCancelText;

	switch (VeskPopupType)
	{
	case EVeskPopupType::NONE:
		RemoveFromParent();
		break;
	case EVeskPopupType::ONE:
	{
		FOnButtonClickedEvent OnSure;
		// AddDynamic binds by function name, so Sure and Cancel must stay reflected functions.
		OnSure.AddDynamic(this, &UUI_VeskPopup::Sure);
		AddPopupButton(SureText, OnSure, HAlign_Center, VAlign_Bottom, FSlateChildSize(ESlateSizeRule::Fill), FMargin(0.f));
		break;
	}
	case EVeskPopupType::TWO:
	{
		FOnButtonClickedEvent OnCancel;
		OnCancel.AddDynamic(this, &UUI_VeskPopup::Cancel);
		// Cancel takes only its own width. Sure below fills the rest of the row and sits at its
		// right edge, which pushes the two to opposite ends.
		AddPopupButton(CancelText, OnCancel, HAlign_Left, VAlign_Bottom, FSlateChildSize(ESlateSizeRule::Automatic), FMargin(0.f));
		FOnButtonClickedEvent OnSure;
		OnSure.AddDynamic(this, &UUI_VeskPopup::Sure);
		AddPopupButton(SureText, OnSure, HAlign_Right, VAlign_Bottom, FSlateChildSize(ESlateSizeRule::Fill), FMargin(0.f));
		break;
	}
	case EVeskPopupType::DELAY:
	case EVeskPopupType::WAIT:
		break;
	}
}

// Without a ButtonListBox the button is still made but gets no parent, so it is not shown.
void UUI_VeskPopup::AddPopupButton(const FText& InLabel, const FOnButtonClickedEvent& InClickHandlers, EHorizontalAlignment InHorizontalAlignment,
	EVerticalAlignment InVerticalAlignment, const FSlateChildSize& InSize, const FMargin& InPadding)
{
	UButton* Button = NewObject<UButton>(this);
	if (!Button)
	{
		return;
	}
	Button->SetStyle(WidgetStyle);
	// Replaces the button's whole event, so the handlers must be bound to InClickHandlers before
	// the call.
	Button->OnClicked = InClickHandlers;
	if (ButtonListBox)
	{
		if (UHorizontalBoxSlot* ButtonSlot = ButtonListBox->AddChildToHorizontalBox(Button))
		{
			ButtonSlot->SetHorizontalAlignment(InHorizontalAlignment);
			ButtonSlot->SetVerticalAlignment(InVerticalAlignment);
			ButtonSlot->SetPadding(InPadding);
			ButtonSlot->SetSize(InSize);
		}
	}
	if (UTextBlock* Label = NewObject<UTextBlock>(this))
	{
		Label->SetFont(Font);
		Label->SetText(InLabel);
		Button->SetContent(Label);
	}
}

// Only sets a flag when there is a delay; NativeTick does the counting. With DelayDestroy 0.5 and
// ticks of 0.2 s the value goes 0.3, 0.1, -0.1 and the widget leaves on the third tick.
void UUI_VeskPopup::ClosePopup()
{
	if (DelayDestroy <= 0.f)
	{
		RemoveFromParent();
	}
	else
	{
		bDelayDestroy = true;
	}
}

void UUI_VeskPopup::SetIntroductionText(const FText& InText)
{
	if (IntroductionBox)
	{
		IntroductionBox->SetText(InText);
	}
}

// The delegates run first, while the popup is still on screen and any lock is still held. The
// Blueprint event comes after the unlock and before the close, so it still finds the widget in
// place. Both delegates run if both are bound. Cancel keeps the same order.
void UUI_VeskPopup::Sure()
{
	VeskBlueprintSureDelegate.ExecuteIfBound();
	NativeSureDelegate.ExecuteIfBound();
	if (bLockView)
	{
		UnlockView();
	}
	K2_Sure();
	ClosePopup();
}

void UUI_VeskPopup::Cancel()
{
	VeskBlueprintCancelDelegate.ExecuteIfBound();
	NativeCancelDelegate.ExecuteIfBound();
	if (bLockView)
	{
		UnlockView();
	}
	K2_Cancel();
	ClosePopup();
}

void UUI_VeskPopup::NativeTick(const FGeometry& MyGeometry, float InDeltaTime)
{
	Super::NativeTick(MyGeometry, InDeltaTime);
	if (VeskPopupType == EVeskPopupType::DELAY)
	{
		Delay -= InDeltaTime;
		if (Delay <= 0.f)
		{
			Cancel();
			// Restarts the countdown should the widget still be ticking.
			Delay = 100.f;
		}
	}
	// Stands after the countdown on purpose of order: when Cancel has just set the flag above,
	// this same tick already counts. With DelayDestroy 0.5 and a tick of 0.1 s, 0.4 is left at its
	// end.
	if (bDelayDestroy)
	{
		DelayDestroy -= InDeltaTime;
		if (DelayDestroy <= 0.f)
		{
			bDelayDestroy = false;
			RemoveFromParent();
		}
	}
}

IMPLEMENT_VESK_CLASS(UUI_VeskPopup, "/Script/VeskPopup")
{
	VESK_BIND_WIDGET(IntroductionBox);
	VESK_BIND_WIDGET(ButtonListBox);
	VESK_PROPERTY(VeskPopupType);
	VESK_PROPERTY(WidgetStyle);
	VESK_PROPERTY(Font);
	VESK_PROPERTY(Delay);
	VESK_PROPERTY(DelayDestroy);
	VESK_PROPERTY(bDelayDestroy);
	VESK_PROPERTY(bLockView);
	VESK_FUNCTION(Sure);
	VESK_FUNCTION(Cancel);
}

#undef LOCTEXT_NAMESPACE
