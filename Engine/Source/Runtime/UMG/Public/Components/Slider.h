// A slider between MinValue and MaxValue. SetValue from code fires nothing;
// a user moving it (automation API, clamped to the range) fires
// OnValueChanged when the value changes. A user grabbing it (press) fires
// OnMouseCaptureBegin, letting go (release) OnMouseCaptureEnd; a drag to a
// value by a user who does not hold it grabs, moves and lets go.
#pragma once

#include "Components/Widget.h"
#include "UObject/ScriptDelegates.h"

DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnFloatValueChangedEvent, float, Value);
DECLARE_DYNAMIC_MULTICAST_DELEGATE(FOnMouseCaptureBeginEvent);
DECLARE_DYNAMIC_MULTICAST_DELEGATE(FOnMouseCaptureEndEvent);

UCLASS()
class USlider : public UWidget
{
	GENERATED_BODY()
	VESK_CLASS(USlider, UWidget)

public:
	float GetValue() const { return Value; }
	void SetValue(float InValue) { Value = InValue; }
	float GetMaxValue() const { return MaxValue; }

	UPROPERTY() float Value = 0.f;
	UPROPERTY() float MinValue = 0.f;
	UPROPERTY() float MaxValue = 1.f;

	FOnFloatValueChangedEvent OnValueChanged;
	FOnMouseCaptureBeginEvent OnMouseCaptureBegin;
	FOnMouseCaptureEndEvent OnMouseCaptureEnd;

	bool VeskIsCaptured() const { return bCaptured; }

protected:
	virtual bool VeskUserSetValue(float NewValue) override;
	virtual bool VeskUserPress() override;
	virtual bool VeskUserRelease() override;
	virtual void VeskOnLeaveScreen() override;

private:
	bool bCaptured = false;
};
