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
	void SetBrushColor(FLinearColor Color) { BrushColor = Color; }
	FLinearColor GetBrushColor() const { return BrushColor; }

	FLinearColor BrushColor = FLinearColor::White;
};
