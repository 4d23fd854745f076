// Children in rows that wrap.
#pragma once

#include "Components/PanelWidget.h"
#include "Components/WrapBoxSlot.h"

UCLASS()
class UWrapBox : public UPanelWidget
{
	GENERATED_BODY()
	VESK_CLASS(UWrapBox, UPanelWidget)

public:
	// The cast relies on GetSlotClass below naming the same slot class; a slot of another class
	// would come back as null.
	UWrapBoxSlot* AddChildToWrapBox(UWidget* Content) { return Cast<UWrapBoxSlot>(AddChild(Content)); }

protected:
	virtual UClass* GetSlotClass() const override { return UWrapBoxSlot::StaticClass(); }
};
