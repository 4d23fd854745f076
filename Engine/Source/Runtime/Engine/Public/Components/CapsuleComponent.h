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
	void InitCapsuleSize(float InRadius, float InHalfHeight)
	{
		CapsuleRadius = InRadius;
		CapsuleHalfHeight = InHalfHeight;
	}
	void SetCapsuleSize(float InRadius, float InHalfHeight, bool bUpdateOverlaps = true) { InitCapsuleSize(InRadius, InHalfHeight); }
	void SetCapsuleRadius(float Radius, bool bUpdateOverlaps = true) { CapsuleRadius = Radius; }
	void SetCapsuleHalfHeight(float HalfHeight, bool bUpdateOverlaps = true) { CapsuleHalfHeight = HalfHeight; }
	float GetUnscaledCapsuleRadius() const { return CapsuleRadius; }
	float GetUnscaledCapsuleHalfHeight() const { return CapsuleHalfHeight; }
	float GetScaledCapsuleRadius() const { return CapsuleRadius * float(GetComponentScale().X); }
	float GetScaledCapsuleHalfHeight() const { return CapsuleHalfHeight * float(GetComponentScale().Z); }

private:
	float CapsuleRadius = 22.f;
	float CapsuleHalfHeight = 44.f;
};
