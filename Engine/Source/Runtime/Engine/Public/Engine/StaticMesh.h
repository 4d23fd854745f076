/*
 * Reduces a static mesh to its material pointers; no geometry is kept.
 */
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class UMaterialInterface;

UCLASS()
class UStaticMesh : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UStaticMesh, UObject)

public:
	UPROPERTY() TArray<UMaterialInterface*> Materials;
};
