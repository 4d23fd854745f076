#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

// Base of classes that only hold static functions.
UCLASS(Abstract)
class UBlueprintFunctionLibrary : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UBlueprintFunctionLibrary, UObject)
};
