/*
 * Adds a static mesh pointer, null until assigned, to a primitive component and overrides its
 * material lookup.
 */
#pragma once

#include "Components/PrimitiveComponent.h"

class UStaticMesh;

UCLASS()
class UStaticMeshComponent : public UPrimitiveComponent
{
	GENERATED_BODY()
	VESK_CLASS(UStaticMeshComponent, UPrimitiveComponent)

public:
	virtual UMaterialInterface* GetMaterial(int32 ElementIndex) const override;

	UPROPERTY() UStaticMesh* StaticMesh = nullptr;
};
