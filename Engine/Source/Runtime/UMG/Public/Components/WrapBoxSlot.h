// A child's slot in a wrap box: padding and alignments.
#pragma once

#include "Components/PanelSlot.h"

UCLASS()
class UWrapBoxSlot : public UVeskAlignedSlot
{
	GENERATED_BODY()
	VESK_CLASS(UWrapBoxSlot, UVeskAlignedSlot)
};
