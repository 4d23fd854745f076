// An editable text box on one line. What it holds and fires is
// UVeskEditableTextBase's.
#pragma once

#include "Components/VeskEditableTextBase.h"

UCLASS()
class UEditableTextBox : public UVeskEditableTextBase
{
	GENERATED_BODY()
	VESK_CLASS(UEditableTextBox, UVeskEditableTextBase)
};
