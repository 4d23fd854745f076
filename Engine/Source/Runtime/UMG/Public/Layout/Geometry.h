// Stand-in for the engine's FGeometry: nothing is laid out, so a widget's
// geometry is its recorded desired size at the origin.
#pragma once

#include "CoreMinimal.h"
#include "Math/Vector2D.h"

struct FGeometry
{
	FGeometry() = default;
	explicit FGeometry(const FVector2D& InLocalSize) : LocalSize(InLocalSize) {}

	const FVector2D& GetLocalSize() const { return LocalSize; }

private:
	FVector2D LocalSize;
};
