#pragma once

#include "Components/PrimitiveComponent.h"

class UStaticMesh;

UCLASS()
class UStaticMeshComponent : public UPrimitiveComponent
{
	GENERATED_BODY()
	VESK_CLASS(UStaticMeshComponent, UPrimitiveComponent)

public:
	bool SetStaticMesh(UStaticMesh* NewMesh);
	UStaticMesh* GetStaticMesh() const { return StaticMesh; }
	virtual int32 GetNumMaterials() const override;
	virtual UMaterialInterface* GetMaterial(int32 ElementIndex) const override;

	UPROPERTY() UStaticMesh* StaticMesh = nullptr;
};
