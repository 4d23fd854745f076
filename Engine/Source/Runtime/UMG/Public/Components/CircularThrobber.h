// A busy indicator; nothing to record but its visibility.
#pragma once

#include "Components/Widget.h"

UCLASS()
class UCircularThrobber : public UWidget
{
	GENERATED_BODY()
	VESK_CLASS(UCircularThrobber, UWidget)
};
