// Children one below the other.
#pragma once

#include "Components/PanelWidget.h"
#include "Components/VerticalBoxSlot.h"

UCLASS()
class UVerticalBox : public UPanelWidget
{
	GENERATED_BODY()
	VESK_CLASS(UVerticalBox, UPanelWidget)

public:
	UVerticalBoxSlot* AddChildToVerticalBox(UWidget* Content) { return Cast<UVerticalBoxSlot>(AddChild(Content)); }

protected:
	virtual UClass* GetSlotClass() const override { return UVerticalBoxSlot::StaticClass(); }
};
