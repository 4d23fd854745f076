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
	FPointerEvent(const FVector2D& InScreenSpacePosition, const FKey& InEffectingButton, float InWheelDelta = 0.f, const FVector2D& InCursorDelta = FVector2D(0, 0))
		: ScreenSpacePosition(InScreenSpacePosition), EffectingButton(InEffectingButton), WheelDelta(InWheelDelta), CursorDelta(InCursorDelta)
	{
	}

	const FVector2D& GetScreenSpacePosition() const { return ScreenSpacePosition; }
	// The button that went down or up; invalid for moves and wheel steps.
	const FKey& GetEffectingButton() const { return EffectingButton; }
	float GetWheelDelta() const { return WheelDelta; }
	// How far the pointer moved since the previous pointer event.
	const FVector2D& GetCursorDelta() const { return CursorDelta; }

private:
	FVector2D ScreenSpacePosition = FVector2D(0, 0);
	FKey EffectingButton;
	float WheelDelta = 0.f;
	FVector2D CursorDelta = FVector2D(0, 0);
};
