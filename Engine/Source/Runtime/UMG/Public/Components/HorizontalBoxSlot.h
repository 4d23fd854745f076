// A child's slot in a horizontal box: padding, alignments and size rule.
#pragma once

#include "Components/PanelSlot.h"

UCLASS()
class UHorizontalBoxSlot : public UVeskBoxSlot
{
	GENERATED_BODY()
	VESK_CLASS(UHorizontalBoxSlot, UVeskBoxSlot)
};
