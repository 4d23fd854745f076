#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"

UCLASS()
class UKismetMathLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	VESK_CLASS(UKismetMathLibrary, UBlueprintFunctionLibrary)

public:
	// The rotation whose forward (X) axis points along X, without roll.
	static FRotator MakeRotFromX(const FVector& X);
	// The rotation that turns something at Start to face Target.
	static FRotator FindLookAtRotation(const FVector& Start, const FVector& Target) { return MakeRotFromX(Target - Start); }
};
