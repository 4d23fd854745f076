// Stand-in for the engine's widget style types: the check-box states and the
// button style (brushes recorded, nothing drawn).
#pragma once

#include "CoreMinimal.h"
#include "Styling/SlateBrush.h"
#include "Layout/Margin.h"

UENUM()
enum class ECheckBoxState : uint8
{
	Unchecked,
	Checked,
	Undetermined,
};
VESK_ENUM(ECheckBoxState, Unchecked, Checked, Undetermined)

USTRUCT()
struct FButtonStyle
{
	VESK_STRUCT(FButtonStyle)

	UPROPERTY() FSlateBrush Normal;
	UPROPERTY() FSlateBrush Hovered;
	UPROPERTY() FSlateBrush Pressed;
	UPROPERTY() FSlateBrush Disabled;
	UPROPERTY() FMargin NormalPadding;
	UPROPERTY() FMargin PressedPadding;

	// Style colours are never linked to a palette here, so there is nothing to unlink.
	FButtonStyle& UnlinkColors() { return *this; }
};
