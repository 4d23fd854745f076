// Pages of which one is shown, the active one (index 0 at first; content
// sets "ActiveWidgetIndex"). Every page is on screen with the switcher, but
// only the active page is painted and takes input.
#pragma once

#include "Components/PanelWidget.h"
#include "Components/WidgetSwitcherSlot.h"

UCLASS()
class UWidgetSwitcher : public UPanelWidget
{
	GENERATED_BODY()
	VESK_CLASS(UWidgetSwitcher, UPanelWidget)

public:
	int32 GetActiveWidgetIndex() const { return ActiveWidgetIndex; }
	// Clamped to the pages there are.
	void SetActiveWidgetIndex(int32 Index);
	UWidget* GetActiveWidget() const { return GetChildAt(ActiveWidgetIndex); }

	UPROPERTY() int32 ActiveWidgetIndex = 0;

	virtual bool VeskIsChildShown(const UWidget* Child) const override;

protected:
	virtual UClass* GetSlotClass() const override { return UWidgetSwitcherSlot::StaticClass(); }
};
