// Stand-in for the engine's data asset: an object that only holds data.
#pragma once

#include "UObject/Object.h"

UCLASS(abstract)
class UDataAsset : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UDataAsset, UObject)
};
