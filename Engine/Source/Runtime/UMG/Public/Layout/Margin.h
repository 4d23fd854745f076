// Stand-in for the engine's FMargin: space around a slot's content (recorded only).
#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"

struct FMargin
{
	VESK_STRUCT(FMargin)

	float Left = 0.f;
	float Top = 0.f;
	float Right = 0.f;
	float Bottom = 0.f;

	FMargin() = default;
	// Not explicit, so a plain number converts to a margin: 4 means 4 on each of the four sides.
	FMargin(float Uniform) : Left(Uniform), Top(Uniform), Right(Uniform), Bottom(Uniform) {}
	FMargin(float Horizontal, float Vertical) : Left(Horizontal), Top(Vertical), Right(Horizontal), Bottom(Vertical) {}
	// The order is left, top, right, bottom, so (4, 2) and (4, 2, 4, 2) compare equal.
	FMargin(float InLeft, float InTop, float InRight, float InBottom) : Left(InLeft), Top(InTop), Right(InRight), Bottom(InBottom) {}

	bool operator==(const FMargin& Other) const { return Left == Other.Left && Top == Other.Top && Right == Other.Right && Bottom == Other.Bottom; }
	bool operator!=(const FMargin& Other) const { return !(*this == Other); }
};
