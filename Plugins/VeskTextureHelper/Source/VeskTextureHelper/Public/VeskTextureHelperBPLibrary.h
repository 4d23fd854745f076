#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Math/Vector2D.h"

class UTexture2D;

// Handed unchanged to the image wrapper as its image format of the same number.
UENUM(BlueprintType)
enum EVeskImageFormat : uint8
{
	VESK_PNG = 0,
	VESK_JPEG = 1,
	VESK_GRAYSCALEJPEG = 2,
	VESK_BMP = 3,
	VESK_ICO = 4,
	VESK_EXR = 5,
	VESK_ICNS = 6,
};
VESK_ENUM(EVeskImageFormat, VESK_PNG, VESK_JPEG, VESK_GRAYSCALEJPEG, VESK_BMP, VESK_ICO, VESK_EXR, VESK_ICNS)

// Handed unchanged to the image wrapper as its raw pixel format; 8 bits always.
UENUM(BlueprintType)
enum EVeskRGBFormat : uint8
{
	VESK_RGBA = 0,
	VESK_BGRA = 1,
	VESK_GRAY = 2,
};
VESK_ENUM(EVeskRGBFormat, VESK_RGBA, VESK_BGRA, VESK_GRAY)

UCLASS()
class UVeskTextureHelperBPLibrary : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UVeskTextureHelperBPLibrary, UObject)

public:
	// A new transient B8G8R8A8 texture of the decoded bytes (raw pixels of
	// InRGBFormat copied in as they are); with bTurnBlack near-black pixels
	// (first three bytes each at most 5) get those bytes inverted. Null when
	// the bytes do not decode in InFormat. The caller keeps the texture alive.
	UFUNCTION(BlueprintCallable) static UTexture2D* Uint8ArrayToTexture2D(const TArray<uint8>& InData, EVeskImageFormat InFormat, EVeskRGBFormat InRGBFormat, bool bTurnBlack);
	// The same of a file's bytes; null when no file is at InLoadPath.
	UFUNCTION(BlueprintCallable) static UTexture2D* Uint8ArrayToTexture2DFromDisk(const FString& InLoadPath, EVeskImageFormat InFormat, EVeskRGBFormat InRGBFormat, bool bTurnBlack);

	// The game viewport's size in pixels; the zero vector without a world or viewport.
	UFUNCTION(BlueprintCallable) static FVector2D GetViewportSize(UObject* WorldContextObject);

	// The near-black lightening of Uint8ArrayToTexture2D, on raw pixels.
	static void TurnBlack(TArray<uint8>& InOutRaw);
};
