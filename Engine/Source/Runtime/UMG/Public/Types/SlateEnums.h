// Stand-in for the engine's widget enumerations: how a text was committed,
// how a selection was made, and slot alignments.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"

namespace ETextCommit
{
	enum Type
	{
		Default,
		OnEnter,
		OnUserMovedFocus,
		OnCleared,
	};
}

namespace ESelectInfo
{
	enum Type
	{
		OnKeyPress,
		OnNavigation,
		OnMouseClick,
		Direct,
	};
}

UENUM()
enum EHorizontalAlignment : int
{
	HAlign_Fill,
	HAlign_Left,
	HAlign_Center,
	HAlign_Right,
};
VESK_ENUM(EHorizontalAlignment, HAlign_Fill, HAlign_Left, HAlign_Center, HAlign_Right)

UENUM()
enum EVerticalAlignment : int
{
	VAlign_Fill,
	VAlign_Top,
	VAlign_Center,
	VAlign_Bottom,
};
VESK_ENUM(EVerticalAlignment, VAlign_Fill, VAlign_Top, VAlign_Center, VAlign_Bottom)
