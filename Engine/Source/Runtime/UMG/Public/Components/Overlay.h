// Children stacked on each other.
#pragma once

#include "Components/PanelWidget.h"
#include "Components/OverlaySlot.h"

// A panel whose slots hold padding and alignments but no size rule; the rest is UPanelWidget's.
UCLASS()
class UOverlay : public UPanelWidget
{
	GENERATED_BODY()
	VESK_CLASS(UOverlay, UPanelWidget)

protected:
	virtual UClass* GetSlotClass() const override { return UOverlaySlot::StaticClass(); }
};
