// A progress bar; the fill fraction is recorded.
#pragma once

#include "Components/Widget.h"

UCLASS()
class UProgressBar : public UWidget
{
	GENERATED_BODY()
	VESK_CLASS(UProgressBar, UWidget)

public:
	void SetPercent(float InPercent) { Percent = InPercent; }
	float GetPercent() const { return Percent; }

	UPROPERTY() float Percent = 0.f;
};
