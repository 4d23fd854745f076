// Hair strands are not drawn: the groom component only records its asset.
#pragma once

#include "Components/PrimitiveComponent.h"

UCLASS()
class UGroomAsset : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UGroomAsset, UObject)
};

UCLASS()
class UGroomComponent : public UPrimitiveComponent
{
	GENERATED_BODY()
	VESK_CLASS(UGroomComponent, UPrimitiveComponent)

public:
	UPROPERTY() UGroomAsset* GroomAsset = nullptr;
};
