// A render target: nothing is rendered into it, it only has a size.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

UCLASS()
class UTextureRenderTarget2D : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UTextureRenderTarget2D, UObject)

public:
	void InitAutoFormat(uint32 InSizeX, uint32 InSizeY)
	{
		SizeX = int32(InSizeX);
		SizeY = int32(InSizeY);
	}
	UPROPERTY() int32 SizeX = 256;
	UPROPERTY() int32 SizeY = 256;
};
