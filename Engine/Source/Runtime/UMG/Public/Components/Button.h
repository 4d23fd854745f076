// A clickable button. A user's click is press, release, then click: OnPressed
// at the press, OnReleased and then OnClicked at the release.
#pragma once

#include "Components/ContentWidget.h"
#include "Styling/SlateTypes.h"
#include "UObject/ScriptDelegates.h"

// A content widget that stores its look and reports user input through five events. Input comes in
// through the protected VeskUser overrides, which UWidget declares for the automation API, with
// bPressed and bHovered as the state kept between those calls. The setters here only store a value
// and fire nothing.
DECLARE_DYNAMIC_MULTICAST_DELEGATE(FOnButtonClickedEvent);
DECLARE_DYNAMIC_MULTICAST_DELEGATE(FOnButtonPressedEvent);
DECLARE_DYNAMIC_MULTICAST_DELEGATE(FOnButtonReleasedEvent);
DECLARE_DYNAMIC_MULTICAST_DELEGATE(FOnButtonHoverEvent);

UCLASS()
class UButton : public UContentWidget
{
	GENERATED_BODY()
	VESK_CLASS(UButton, UContentWidget)

public:
	UButton();

	void SetStyle(const FButtonStyle& InStyle) { WidgetStyle = InStyle; }
	void SetColorAndOpacity(FLinearColor InColorAndOpacity) { ColorAndOpacity = InColorAndOpacity; }
	FLinearColor GetColorAndOpacity() const { return ColorAndOpacity; }
	bool IsPressed() const { return bPressed; }

	UPROPERTY() FButtonStyle WidgetStyle;
	// These two colours are not UPROPERTY fields, unlike WidgetStyle, so a content layout reaches
	// them only through VeskReadContentProperty.
	FLinearColor ColorAndOpacity = FLinearColor::White;
	FLinearColor BackgroundColor = FLinearColor::White;

	FOnButtonClickedEvent OnClicked;
	FOnButtonPressedEvent OnPressed;
	FOnButtonReleasedEvent OnReleased;
	FOnButtonHoverEvent OnHovered;
	FOnButtonHoverEvent OnUnhovered;

	virtual bool VeskReadContentProperty(const FString& Key, const TSharedPtr<FJsonValue>& Value) override;

protected:
	virtual bool VeskUserPress() override;
	// Only after a press: OnReleased, then OnClicked.
	virtual bool VeskUserRelease() override;
	virtual bool VeskUserClick() override;
	virtual bool VeskUserHover(bool bInHovered) override;
	virtual void VeskOnLeaveScreen() override;

private:
	// Private, so outside code can read a press through IsPressed but cannot set one.
	bool bPressed = false;
	bool bHovered = false;
};
