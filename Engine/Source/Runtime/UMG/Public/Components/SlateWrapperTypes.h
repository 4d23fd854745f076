// Stand-in for the engine's widget wrapper types: visibility and the size
// rule of box slots.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"

// Visible, HitTestInvisible and SelfHitTestInvisible are shown; Hidden takes
// space but is not shown, Collapsed takes none. Only Visible takes input on
// the widget itself; HitTestInvisible also refuses it for its children.
UENUM()
enum class ESlateVisibility : uint8
{
	Visible,
	Collapsed,
	Hidden,
	HitTestInvisible,
	SelfHitTestInvisible,
};
VESK_ENUM(ESlateVisibility, Visible, Collapsed, Hidden, HitTestInvisible, SelfHitTestInvisible)

namespace ESlateSizeRule
{
	enum Type
	{
		Automatic,
		Fill,
	};
}
VESK_ENUM(ESlateSizeRule::Type, Automatic, Fill)

USTRUCT()
struct FSlateChildSize
{
	VESK_STRUCT(FSlateChildSize)

	FSlateChildSize() = default;
	FSlateChildSize(ESlateSizeRule::Type InSizeRule) : SizeRule(InSizeRule) {}

	UPROPERTY() float Value = 1.f;
	UPROPERTY() ESlateSizeRule::Type SizeRule = ESlateSizeRule::Fill;
};
