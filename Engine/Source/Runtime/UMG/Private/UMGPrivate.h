// Shared by the widget system's sources.
#pragma once

#include "CoreMinimal.h"
#include "Math/Color.h"
#include "Math/Vector2D.h"
#include "Dom/JsonValue.h"

DECLARE_LOG_CATEGORY_EXTERN(LogUMG, Log, All);

namespace VeskUMG
{
	// [x, y] into Out; false (Out untouched) for anything else.
	bool ReadVector2D(const TSharedPtr<FJsonValue>& Value, FVector2D& Out);
	inline bool IsZeroSize(const FVector2D& Size) { return Size.X == 0 && Size.Y == 0; }
	// [r, g, b] or [r, g, b, a] (0..1) into Out.
	bool ReadLinearColor(const TSharedPtr<FJsonValue>& Value, FLinearColor& Out);
}
