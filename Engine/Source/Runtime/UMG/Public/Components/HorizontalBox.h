// Children side by side.
#pragma once

#include "Components/PanelWidget.h"
#include "Components/HorizontalBoxSlot.h"

// A panel that gives its children UHorizontalBoxSlot slots; layout and desired size stay those of
// UPanelWidget.
UCLASS()
class UHorizontalBox : public UPanelWidget
{
	GENERATED_BODY()
	VESK_CLASS(UHorizontalBox, UPanelWidget)

public:
	// Null when AddChild adds nothing.
	UHorizontalBoxSlot* AddChildToHorizontalBox(UWidget* Content) { return Cast<UHorizontalBoxSlot>(AddChild(Content)); }

protected:
	virtual UClass* GetSlotClass() const override { return UHorizontalBoxSlot::StaticClass(); }
};
