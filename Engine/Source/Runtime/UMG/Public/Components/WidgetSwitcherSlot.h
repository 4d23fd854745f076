// A page's slot in a widget switcher: padding and alignments.
#pragma once

#include "Components/PanelSlot.h"

UCLASS()
class UWidgetSwitcherSlot : public UVeskAlignedSlot
{
	GENERATED_BODY()
	VESK_CLASS(UWidgetSwitcherSlot, UVeskAlignedSlot)
};
