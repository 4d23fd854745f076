// A child's slot in an overlay: padding and alignments.
#pragma once

#include "Components/PanelSlot.h"

UCLASS()
class UOverlaySlot : public UVeskAlignedSlot
{
	GENERATED_BODY()
	VESK_CLASS(UOverlaySlot, UVeskAlignedSlot)
};
