// Tick settings of actors and components, and input event kinds.
#pragma once

#include "CoreMinimal.h"

enum EInputEvent : int32
{
	IE_Pressed = 0,
	IE_Released = 1,
	IE_Repeat = 2,
	IE_DoubleClick = 3,
	IE_Axis = 4,
	IE_MAX = 5,
};

enum ELevelTick : int32
{
	LEVELTICK_TimeOnly = 0,
	LEVELTICK_ViewportsOnly = 1,
	LEVELTICK_All = 2,
	LEVELTICK_PauseTick = 3,
};

// Whether an actor or component ticks. bCanEverTick is fixed by the
// constructor; the enabled state starts from bStartWithTickEnabled.
struct FTickFunction
{
	bool bCanEverTick = false;
	bool bStartWithTickEnabled = true;
	bool bTickEvenWhenPaused = false;
	float TickInterval = 0.f;

	bool IsTickFunctionEnabled() const { return bEnabledKnown ? bEnabled : bStartWithTickEnabled; }
	void SetTickFunctionEnable(bool bInEnabled)
	{
		bEnabled = bInEnabled;
		bEnabledKnown = true;
	}

private:
	bool bEnabled = true;
	bool bEnabledKnown = false;
};

struct FActorTickFunction : public FTickFunction
{
};

struct FActorComponentTickFunction : public FTickFunction
{
};
