// Materials hold named scalar parameters only; nothing is shaded.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

UCLASS()
class UMaterialInterface : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UMaterialInterface, UObject)

public:
	// False, OutValue untouched, when the parameter is not set here or in a parent.
	virtual bool GetScalarParameterValue(FName ParameterName, float& OutValue) const;
	UPROPERTY() TMap<FName, float> ScalarParameters;
};

UCLASS()
class UMaterial : public UMaterialInterface
{
	GENERATED_BODY()
	VESK_CLASS(UMaterial, UMaterialInterface)
};
