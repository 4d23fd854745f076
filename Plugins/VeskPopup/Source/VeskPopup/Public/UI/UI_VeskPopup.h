#pragma once

#include "CoreMinimal.h"
#include "Blueprint/UserWidget.h"
#include "Components/SlateWrapperTypes.h"
#include "Components/Button.h"
#include "Fonts/SlateFontInfo.h"
#include "Layout/Margin.h"
#include "Styling/SlateTypes.h"
#include "VeskPopupType.h"

class UMultiLineEditableTextBox;
class UHorizontalBox;
class UVeskPopupBlueprintLibrary;

// The popup. Its layout must hold "IntroductionBox" (a multi-line text box)
// and "ButtonListBox" (a horizontal box that receives the buttons).
UCLASS()
class UUI_VeskPopup : public UUserWidget
{
	GENERATED_BODY()
	VESK_CLASS(UUI_VeskPopup, UUserWidget)

public:
	UUI_VeskPopup();

	UPROPERTY(BlueprintReadOnly) EVeskPopupType VeskPopupType = EVeskPopupType::ONE;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FButtonStyle WidgetStyle;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FSlateFontInfo Font;

	UPROPERTY() float Delay = 10.0f;
	UPROPERTY() float DelayDestroy = 0.0f;
	UPROPERTY() bool bDelayDestroy = false;
	UPROPERTY() FVeskBlueprintDelegate VeskBlueprintSureDelegate;
	FVeskNativeDelegate NativeSureDelegate;
	UPROPERTY() FVeskBlueprintDelegate VeskBlueprintCancelDelegate;
	FVeskNativeDelegate NativeCancelDelegate;

	// Stores the lock flag, locks the view, fills in default button texts and
	// builds the buttons of the type.
	void BuildButtons(const FText& InSureText, const FText& InCancelText, bool bInLockView);
	void AddPopupButton(const FText& InLabel, const FOnButtonClickedEvent& InClickHandlers, EHorizontalAlignment InHorizontalAlignment,
		EVerticalAlignment InVerticalAlignment, const FSlateChildSize& InSize, const FMargin& InPadding);
	void LockView();
	void UnlockView();
	void ClosePopup();
	void SetIntroductionText(const FText& InText);

	// Blueprint events of a press; nothing happens in the native class.
	virtual void K2_Sure() {}
	virtual void K2_Cancel() {}

	bool IsViewLocked() const { return bLockView; }
	UHorizontalBox* GetButtonListBox() const { return ButtonListBox; }
	UMultiLineEditableTextBox* GetIntroductionBox() const { return IntroductionBox; }

protected:
	friend class UVeskPopupBlueprintLibrary;
	friend struct FPopupHandle;

	UFUNCTION() void Sure();
	UFUNCTION() void Cancel();

	virtual void NativeTick(const FGeometry& MyGeometry, float InDeltaTime) override;

	UPROPERTY() bool bLockView = true;

private:
	UPROPERTY(Instanced) UMultiLineEditableTextBox* IntroductionBox = nullptr;
	UPROPERTY(Instanced) UHorizontalBox* ButtonListBox = nullptr;
};
