// Children placed at their slots' positions, sized by their slots (or by
// their content when the slot sizes to content).
#pragma once

#include "Components/PanelWidget.h"
#include "Components/CanvasPanelSlot.h"

UCLASS()
class UCanvasPanel : public UPanelWidget
{
	GENERATED_BODY()
	VESK_CLASS(UCanvasPanel, UPanelWidget)

public:
	UCanvasPanelSlot* AddChildToCanvas(UWidget* Content) { return Cast<UCanvasPanelSlot>(AddChild(Content)); }
	// The set size, else the box from the origin around every child.
	virtual FVector2D VeskComputeDesiredSize() const override;

protected:
	virtual UClass* GetSlotClass() const override { return UCanvasPanelSlot::StaticClass(); }
	virtual void VeskArrangeChildren(const FVector2D& Size) override;
};
