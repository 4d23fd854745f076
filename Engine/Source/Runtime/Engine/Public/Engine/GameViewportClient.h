// The game's viewport: nothing is drawn, it only has a size in pixels
// (1920 x 1080 unless -ResX= / -ResY= say otherwise; tests may set it).
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Math/Vector2D.h"

UCLASS()
class UGameViewportClient : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UGameViewportClient, UObject)

public:
	void GetViewportSize(FVector2D& OutViewportSize) const { OutViewportSize = ViewportSize; }
	void VeskSetViewportSize(const FVector2D& InSize) { ViewportSize = InSize; }

private:
	FVector2D ViewportSize = FVector2D(1920, 1080);
};
