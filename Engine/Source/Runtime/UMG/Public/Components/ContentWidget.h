// A panel with at most one child, its content.
#pragma once

#include "Components/PanelWidget.h"

UCLASS(Abstract)
class UContentWidget : public UPanelWidget
{
	GENERATED_BODY()
	VESK_CLASS(UContentWidget, UPanelWidget)

public:
	// Replaces the content; returns its slot (null for a null widget).
	UPanelSlot* SetContent(UWidget* Content);
	UWidget* GetContent() const { return GetChildAt(0); }
	UPanelSlot* GetContentSlot() const { return Slots.Num() > 0 ? Slots[0] : nullptr; }

protected:
	virtual bool CanHaveMultipleChildren() const override { return false; }
};
