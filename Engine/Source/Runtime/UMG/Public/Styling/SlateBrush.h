// Stand-in for the engine's FSlateBrush: what an image would draw (its
// resource object, size and tint), recorded because nothing is drawn. The
// resource object is a registered field, so a brush inside a registered
// property keeps its texture alive.
#pragma once

#include "CoreMinimal.h"
#include "Math/Vector2D.h"
#include "Styling/SlateColor.h"
#include "UObject/Object.h"
#include "UObject/ObjectPtr.h"

struct FSlateBrush
{
	VESK_STRUCT(FSlateBrush)

	FVector2D ImageSize = FVector2D(32, 32);
	FSlateColor TintColor;

	UObject* GetResourceObject() const { return ResourceObject; }
	void SetResourceObject(UObject* InResourceObject) { ResourceObject = InResourceObject; }

	bool operator==(const FSlateBrush& Other) const { return ResourceObject == Other.ResourceObject && ImageSize == Other.ImageSize && TintColor == Other.TintColor; }

	UPROPERTY() UObject* ResourceObject = nullptr;
};
