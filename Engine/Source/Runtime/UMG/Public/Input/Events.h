// Stand-in for the engine's pointer events: the synthetic mouse of the
// automation API (Automation/VeskWidgetAutomation.h) makes them.
#pragma once

#include "CoreMinimal.h"
#include "Math/Vector2D.h"
#include "InputCoreTypes.h"

class FPointerEvent
{
public:
	FPointerEvent() = default;
	FPointerEvent(const FVector2D& InScreenSpacePosition, const FKey& InEffectingButton, float InWheelDelta = 0.f)
		: ScreenSpacePosition(InScreenSpacePosition), EffectingButton(InEffectingButton), WheelDelta(InWheelDelta)
	{
	}

	const FVector2D& GetScreenSpacePosition() const { return ScreenSpacePosition; }
	// The button that went down or up; invalid for moves and wheel steps.
	const FKey& GetEffectingButton() const { return EffectingButton; }
	float GetWheelDelta() const { return WheelDelta; }

private:
	FVector2D ScreenSpacePosition = FVector2D(0, 0);
	FKey EffectingButton;
	float WheelDelta = 0.f;
};
