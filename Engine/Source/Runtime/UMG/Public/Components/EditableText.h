// An editable text field on one line. What it holds and fires is
// UVeskEditableTextBase's.
#pragma once

#include "Components/VeskEditableTextBase.h"

UCLASS()
class UEditableText : public UVeskEditableTextBase
{
	GENERATED_BODY()
	VESK_CLASS(UEditableText, UVeskEditableTextBase)
};
