// The game's viewport: nothing is drawn, it only has a size in pixels
// (1920 x 1080 unless -ResX= / -ResY= say otherwise; tests may set it) and
// a clear colour.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Math/Vector2D.h"

// Screenshots: nothing is drawn, so a frame's image is the viewport's size
// filled with its clear colour (black unless set). A requested screenshot is
// taken when the engine loop draws the frame, after the widgets ticked, and
// handed to OnScreenshotCaptured().
#include "Math/Color.h"
#include "Delegates/Delegate.h"

struct FIntRect
{
	FIntRect() = default;
	FIntRect(int32 InMinX, int32 InMinY, int32 InMaxX, int32 InMaxY) : MinX(InMinX), MinY(InMinY), MaxX(InMaxX), MaxY(InMaxY) {}
	int32 MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
};

// The scene viewport the game viewport client draws into.
class FViewport
{
public:
	FVector2D GetSize() const { return Size; }
	FColor VeskClearColor = FColor(0, 0, 0, 255);

	// The frame's pixels inside Rect (clipped to the viewport), row by row.
	TArray<FColor> VeskReadPixels(const FIntRect& Rect) const;

private:
	friend class UGameViewportClient;
	FVector2D Size = FVector2D(1920, 1080);
};

DECLARE_MULTICAST_DELEGATE_ThreeParams(FOnScreenshotCaptured, int32 /*Width*/, int32 /*Height*/, const TArray<FColor>& /*Colors*/);

struct FScreenshotRequest
{
	// The file name is not used: the image only goes to OnScreenshotCaptured().
	static void RequestScreenshot(const FString& InFilename, bool bInShowUI, bool bAddFilenameSuffix);
	static bool IsScreenshotRequested();
	static void Reset();
};

UCLASS()
class UGameViewportClient : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UGameViewportClient, UObject)

public:
	void GetViewportSize(FVector2D& OutViewportSize) const { OutViewportSize = Viewport.Size; }
	void VeskSetViewportSize(const FVector2D& InSize) { Viewport.Size = InSize; }
	FViewport* GetGameViewport() { return &Viewport; }

	static FOnScreenshotCaptured& OnScreenshotCaptured();
	// Called by the engine loop once a frame: delivers a requested screenshot.
	void VeskDraw();

private:
	FViewport Viewport;
};

// Reads the viewport's pixels inside ViewRect into Bitmap; false without a viewport.
bool GetViewportScreenShot(FViewport* InViewport, TArray<FColor>& Bitmap, const FIntRect& ViewRect = FIntRect());
