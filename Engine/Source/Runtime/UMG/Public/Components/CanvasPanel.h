// Children placed at recorded positions.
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

protected:
	virtual UClass* GetSlotClass() const override { return UCanvasPanelSlot::StaticClass(); }
};
