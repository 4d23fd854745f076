// An editable text field of several lines. What it holds and fires is
// UVeskEditableTextBase's.
#pragma once

#include "Components/VeskEditableTextBase.h"

UCLASS()
class UMultiLineEditableText : public UVeskEditableTextBase
{
	GENERATED_BODY()
	VESK_CLASS(UMultiLineEditableText, UVeskEditableTextBase)
};
