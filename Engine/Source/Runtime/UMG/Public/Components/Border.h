// One child on a background; the background colour is recorded.
#pragma once

#include "Components/ContentWidget.h"
#include "Math/Color.h"

UCLASS()
class UBorder : public UContentWidget
{
	GENERATED_BODY()
	VESK_CLASS(UBorder, UContentWidget)

public:
	FLinearColor BrushColor = FLinearColor::White;
};
