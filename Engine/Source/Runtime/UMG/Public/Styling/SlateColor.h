// Stand-in for the engine's FSlateColor: a specified colour (no style links).
#pragma once

#include "CoreMinimal.h"
#include "Math/Color.h"

struct FSlateColor
{
	FSlateColor() = default;
	FSlateColor(const FLinearColor& InColor) : SpecifiedColor(InColor) {}

	const FLinearColor& GetSpecifiedColor() const { return SpecifiedColor; }

	bool operator==(const FSlateColor& Other) const { return SpecifiedColor == Other.SpecifiedColor; }
	bool operator!=(const FSlateColor& Other) const { return !(*this == Other); }

private:
	FLinearColor SpecifiedColor = FLinearColor::White;
};
