// A render target: nothing is rendered into it, it only has a size and its
// clear colour, which is all its pixels read back.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Math/Color.h"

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
	// SizeX x SizeY pixels of ClearColor (each channel scaled to 0..255, no gamma).
	TArray<FColor> VeskReadPixels() const
	{
		auto Byte = [](float Value) { return uint8(Value <= 0.f ? 0 : Value >= 1.f ? 255 : int32(Value * 255.f + 0.5f)); };
		TArray<FColor> Pixels;
		if (SizeX > 0 && SizeY > 0)
		{
			Pixels.Init(FColor(Byte(ClearColor.R), Byte(ClearColor.G), Byte(ClearColor.B), Byte(ClearColor.A)), SizeX * SizeY);
		}
		return Pixels;
	}
	UPROPERTY() FLinearColor ClearColor = FLinearColor::Green;
	UPROPERTY() int32 SizeX = 256;
	UPROPERTY() int32 SizeY = 256;
};
