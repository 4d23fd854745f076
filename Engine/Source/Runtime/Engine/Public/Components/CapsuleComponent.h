/*
 * Keeps a capsule's radius and half height as plain numbers on a component.
 */
#pragma once

#include "Components/PrimitiveComponent.h"

UCLASS()
class UShapeComponent : public UPrimitiveComponent
{
	GENERATED_BODY()
	VESK_CLASS(UShapeComponent, UPrimitiveComponent)
};

UCLASS()
class UCapsuleComponent : public UShapeComponent
{
	GENERATED_BODY()
	VESK_CLASS(UCapsuleComponent, UShapeComponent)

public:
	/* Both values are stored as given; a half height below the radius is not raised to it. */
	void InitCapsuleSize(float InRadius, float InHalfHeight)
	{
		CapsuleRadius = InRadius;
		CapsuleHalfHeight = InHalfHeight;
	}
	float GetUnscaledCapsuleHalfHeight() const { return CapsuleHalfHeight; }

private:
	float CapsuleRadius = 22.f;
	float CapsuleHalfHeight = 44.f;
};
