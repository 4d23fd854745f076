// One child with recorded size overrides.
#pragma once

#include "Components/ContentWidget.h"

UCLASS()
class USizeBox : public UContentWidget
{
	GENERATED_BODY()
	VESK_CLASS(USizeBox, UContentWidget)

public:
	UPROPERTY() float WidthOverride = 0.f;
	UPROPERTY() float HeightOverride = 0.f;
};
