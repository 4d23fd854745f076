/*
 * Exposes one static function to Blueprints, which ignores its parameter and returns -1 for every
 * input.
 */
#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"

UCLASS()
class UVeskActorBrowsingBPLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	VESK_CLASS(UVeskActorBrowsingBPLibrary, UBlueprintFunctionLibrary)

public:
	UFUNCTION(BlueprintCallable) static float VeskActorBrowsingSampleFunction(float Param) { return -1.f; }
};
