// Widget classes the widget tests build from the test project's content.
#pragma once

#include "CoreMinimal.h"
#include "Blueprint/UserWidget.h"
#include "Components/Button.h"
#include "Components/CheckBox.h"
#include "Components/ComboBoxString.h"
#include "Components/EditableTextBox.h"
#include "Components/RichTextBlock.h"
#include "Components/Slider.h"
#include "Components/TextBlock.h"

// What happened, in order, across the widgets below.
TArray<FString>& UmgEvents();

// Counts its lifecycle calls and logs them, together with its mouse events, under its own name.
// The counters belong to the instance and are untouched when the event list is reset, so a test
// can follow them over several steps.
UCLASS()
class UTestChild : public UUserWidget
{
	VESK_CLASS(UTestChild, UUserWidget)
public:
	// Bound to the layout's widget of the same name. UTestScreen inherits the property but has no
	// such widget in its own layout, so there it stays null.
	UPROPERTY() UButton* ChildButton = nullptr;
	int32 NumInitialized = 0;
	int32 NumConstruct = 0;
	int32 NumDestruct = 0;
	int32 NumTicks = 0;
	float TickedTime = 0;
	// Object names in the order the animations finished; a stopped animation is added too.
	TArray<FString> FinishedAnimations;

	// Has no parameters and is registered by name, so that a test can bind it to an animation's
	// end with BindUFunction.
	UFUNCTION() void OnPulseDone() { UmgEvents().Add(TEXT("PulseDone ") + GetName()); }
	// Whether the mouse handlers answer Handled.
	bool bHandleMouse = false;

protected:
	// Preview and Down answer alike, as both go through Mouse. With bHandleMouse set, the preview
	// already stops the event, so no "Down" line follows.
	virtual FReply NativeOnPreviewMouseButtonDown(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent) override { return Mouse(TEXT("PreviewDown"), InMouseEvent); }
	virtual FReply NativeOnMouseButtonDown(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent) override { return Mouse(TEXT("Down"), InMouseEvent); }
	virtual FReply NativeOnMouseButtonUp(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent) override { return Mouse(TEXT("Up"), InMouseEvent); }
	virtual FReply NativeOnMouseMove(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent) override { return Mouse(TEXT("Move"), InMouseEvent); }
	virtual FReply NativeOnMouseWheel(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent) override { return Mouse(TEXT("Wheel"), InMouseEvent); }
	// Records "<name> <kind> <x>,<y> <button> <wheel delta>".
	FReply Mouse(const TCHAR* Kind, const FPointerEvent& Event);
	virtual void NativeOnInitialized() override;
	virtual void NativeConstruct() override;
	virtual void NativeDestruct() override;
	virtual void NativeTick(const FGeometry& MyGeometry, float InDeltaTime) override;
	virtual void OnAnimationFinished_Implementation(const UWidgetAnimation* Animation) override;
	// Here the name comes first ("Child Enter"), while lifecycle lines put it last ("Construct
	// Child").
	virtual void NativeOnMouseEnter(const FGeometry& InGeometry, const FPointerEvent& InMouseEvent) override { UmgEvents().Add(GetName() + TEXT(" Enter")); }
	virtual void NativeOnMouseLeave(const FPointerEvent& InMouseEvent) override { UmgEvents().Add(GetName() + TEXT(" Leave")); }
};

// A screen with one control of each kind the input tests need. Its widget properties are filled
// from layout widgets of the same names before construct, where the handlers below are bound. It
// also inherits the counters, the lifecycle log and the mouse log.
UCLASS()
class UTestScreen : public UTestChild
{
	VESK_CLASS(UTestScreen, UTestChild)
public:
	// A plain default value and not a widget; the asset and its child asset each set their own
	// text.
	UPROPERTY() FString Label;
	UPROPERTY() UEditableTextBox* Account = nullptr;
	UPROPERTY() UButton* SignInButton = nullptr;
	UPROPERTY() UCheckBox* Remember = nullptr;
	UPROPERTY() UComboBoxString* Mode = nullptr;
	UPROPERTY() USlider* Volume = nullptr;
	UPROPERTY() UTestChild* Child = nullptr;
	UPROPERTY() UWidget* Busy = nullptr;
	// Not in the layout: stays null.
	UPROPERTY() UTextBlock* Missing = nullptr;

	// Handlers, bound by name.
	UFUNCTION() void OnPressed() { UmgEvents().Add(TEXT("Pressed")); }
	UFUNCTION() void OnReleased() { UmgEvents().Add(TEXT("Released")); }
	UFUNCTION() void OnClicked() { UmgEvents().Add(TEXT("Clicked")); }
	UFUNCTION() void OnHovered() { UmgEvents().Add(TEXT("Hovered")); }
	UFUNCTION() void OnAccountChanged(const FText& Text) { UmgEvents().Add(TEXT("Changed ") + Text.ToString()); }
	// The commit method is logged as its number: "bob" committed with OnUserMovedFocus gives
	// "Committed bob 2".
	UFUNCTION() void OnAccountCommitted(const FText& Text, ETextCommit::Type Method) { UmgEvents().Add(FString::Printf(TEXT("Committed %s %d"), *Text.ToString(), int32(Method))); }
	UFUNCTION() void OnRemember(bool bIsChecked) { UmgEvents().Add(bIsChecked ? TEXT("Checked") : TEXT("Unchecked")); }
	// The number is the selection's cause: a choice by OnMouseClick ends in 2.
	UFUNCTION() void OnMode(FString Item, ESelectInfo::Type How) { UmgEvents().Add(FString::Printf(TEXT("Selected %s %d"), *Item, int32(How))); }
	UFUNCTION() void OnVolume(float Value) { UmgEvents().Add(FString::Printf(TEXT("Volume %g"), Value)); }
	UFUNCTION() void OnVolumeGrabbed() { UmgEvents().Add(TEXT("Grabbed")); }
	UFUNCTION() void OnVolumeLetGo() { UmgEvents().Add(TEXT("LetGo")); }

protected:
	virtual void NativeConstruct() override;
};

UCLASS()
class UTestRequired : public UUserWidget
{
	VESK_CLASS(UTestRequired, UUserWidget)
public:
	// Required in a layout, but null when this native class is created directly, since it then has
	// no layout.
	UPROPERTY() URichTextBlock* TextBlock = nullptr;
};
