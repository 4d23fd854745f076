#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Math/Vector2D.h"

class UTexture2D;
class UTextureRenderTarget2D;
struct FColor;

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

	// Writes the next frame's screenshot to InSavePath in InFormat when the
	// engine delivers it; true once asked, which says nothing about the file.
	// While one is pending (or anything else listens for screenshots) a further
	// call does nothing.
	UFUNCTION(BlueprintCallable) static bool ScreenShotToDisk(UObject* WorldContextObject, const FString& InSavePath, bool bShowUI, EVeskImageFormat InFormat, EVeskRGBFormat InRGBFormat);
	// The render target's pixels as a PNG file; nothing for a null target.
	UFUNCTION(BlueprintCallable) static void CaptureScreenshot(UTextureRenderTarget2D* InRenderTarget, const FString& InFilePath);
	// The game viewport's pixels now, returning its size; without a viewport
	// the zero vector and OutScreenShotData untouched.
	UFUNCTION(BlueprintCallable) static FVector2D ScreenShot(UObject* WorldContextObject, TArray<FColor>& OutScreenShotData);
	// The game viewport's size in pixels; the zero vector without a world or viewport.
	UFUNCTION(BlueprintCallable) static FVector2D GetViewportSize(UObject* WorldContextObject);

	// The near-black lightening of Uint8ArrayToTexture2D, on raw pixels.
	static void TurnBlack(TArray<uint8>& InOutRaw);
};

// One pending ScreenShotToDisk: owns itself and is freed by its own handler
// of the engine's screenshot event.
class FVeskScreenshotTask
{
public:
	DECLARE_DELEGATE_ThreeParams(FOnCaptured, const TArray<FColor>& /*Colors*/, int32 /*Width*/, int32 /*Height*/);
	// Binds and requests only when nothing listens for screenshots yet;
	// otherwise frees itself at once.
	static void Start(FOnCaptured&& InCallback, bool bShowUI);

private:
	FVeskScreenshotTask() = default;
	void OnScreenshotCaptured(int32 Width, int32 Height, const TArray<FColor>& Colors);

	FOnCaptured Callback;
	FDelegateHandle Handle;
};
