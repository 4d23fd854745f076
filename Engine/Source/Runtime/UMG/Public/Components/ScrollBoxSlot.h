// A child's slot in a scroll box: padding and alignments.
#pragma once

#include "Components/PanelSlot.h"

UCLASS()
class UScrollBoxSlot : public UVeskAlignedSlot
{
	GENERATED_BODY()
	VESK_CLASS(UScrollBoxSlot, UVeskAlignedSlot)
};
