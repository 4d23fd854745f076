/*
 * A material with its own scalar values and a pointer to a parent material. Setting a value writes
 * to this instance's map alone, so the parent keeps its own.
 */
#pragma once

#include "Materials/MaterialInterface.h"

UCLASS()
class UMaterialInstanceDynamic : public UMaterialInterface
{
	GENERATED_BODY()
	VESK_CLASS(UMaterialInstanceDynamic, UMaterialInterface)

public:
	static UMaterialInstanceDynamic* Create(UMaterialInterface* ParentMaterial, UObject* InOuter, FName Name = NAME_None);

	// Add replaces the value of a name already in the map.
	void SetScalarParameterValue(FName ParameterName, float Value) { ScalarParameters.Add(ParameterName, Value); }
	// The parameter's value; 0 when it is set nowhere.
	float K2_GetScalarParameterValue(FName ParameterName) const;
	virtual bool GetScalarParameterValue(FName ParameterName, float& OutValue) const override;
	UMaterialInterface* GetParent() const { return Parent; }

	UPROPERTY() UMaterialInterface* Parent = nullptr;
};
