// An editable text box of several lines. What it holds and fires is
// UVeskEditableTextBase's.
#pragma once

#include "Components/VeskEditableTextBase.h"

UCLASS()
class UMultiLineEditableTextBox : public UVeskEditableTextBase
{
	GENERATED_BODY()
	VESK_CLASS(UMultiLineEditableTextBox, UVeskEditableTextBase)
};
