// A child's slot in a vertical box: padding, alignments and size rule.
#pragma once

#include "Components/PanelSlot.h"

UCLASS()
class UVerticalBoxSlot : public UVeskBoxSlot
{
	GENERATED_BODY()
	VESK_CLASS(UVerticalBoxSlot, UVeskBoxSlot)
};
