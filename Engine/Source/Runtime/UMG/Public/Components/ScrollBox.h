// A scrolling list of children. Scrolling is recorded: the offset set last,
// or that the list was scrolled to its end (which stays true only until a
// child is added).
#pragma once

#include "Components/PanelWidget.h"
#include "Components/ScrollBoxSlot.h"

UCLASS()
class UScrollBox : public UPanelWidget
{
	GENERATED_BODY()
	VESK_CLASS(UScrollBox, UPanelWidget)

public:
	void ScrollToEnd();
	void SetScrollOffset(float NewScrollOffset);
	float GetScrollOffset() const { return ScrollOffset; }
	// ScrollToEnd was the last scroll, and no child came since.
	bool VeskIsScrolledToEnd() const { return bAtEnd && ChildrenAtEnd == GetChildrenCount(); }

protected:
	virtual UClass* GetSlotClass() const override { return UScrollBoxSlot::StaticClass(); }

private:
	float ScrollOffset = 0.f;
	bool bAtEnd = false;
	int32 ChildrenAtEnd = 0;
	int32 ScrollToEndCount = 0;
};
