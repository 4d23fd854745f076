// Children one below the other.
#pragma once

#include "Components/PanelWidget.h"
#include "Components/VerticalBoxSlot.h"

// A panel whose slots carry a size rule; its desired size is inherited, not a sum of child
// heights.
UCLASS()
class UVerticalBox : public UPanelWidget
{
	GENERATED_BODY()
	VESK_CLASS(UVerticalBox, UPanelWidget)

protected:
	virtual UClass* GetSlotClass() const override { return UVerticalBoxSlot::StaticClass(); }
};
