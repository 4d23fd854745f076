/*
 * Exposes a few properties of the scene capture classes and the render target, makes the capture
 * component the root of its actor, and turns a direction into a rotator.
 */
#include "Engine/SceneCapture2D.h"
#include "Engine/TextureRenderTarget2D.h"
#include "Kismet/KismetMathLibrary.h"

#include <cmath>

IMPLEMENT_VESK_CLASS(UTextureRenderTarget2D, "/Script/Engine")
{
	VESK_PROPERTY(SizeX);
	VESK_PROPERTY(SizeY);
}

IMPLEMENT_VESK_CLASS(USceneCaptureComponent2D, "/Script/Engine")
{
	VESK_PROPERTY(TextureTarget);
}

ASceneCapture2D::ASceneCapture2D()
{
	CaptureComponent2D = CreateDefaultSubobject<USceneCaptureComponent2D>(TEXT("NewSceneCaptureComponent2D"));
	RootComponent = CaptureComponent2D;
}

IMPLEMENT_VESK_CLASS(ASceneCapture2D, "/Script/Engine")
{
	VESK_PROPERTY(CaptureComponent2D);
}

// X need not be normalised, as only ratios matter, and roll is always 0: (1, 1, 0) gives yaw 45
// and pitch 0, (0, 0, 5) gives yaw 0 and pitch 90.
FRotator UKismetMathLibrary::MakeRotFromX(const FVector& X)
{
	constexpr double RadToDeg = 180.0 / 3.14159265358979323846;
	const double Yaw = std::atan2(X.Y, X.X) * RadToDeg;
	const double Pitch = std::atan2(X.Z, std::sqrt(X.X * X.X + X.Y * X.Y)) * RadToDeg;
	return FRotator(Pitch, Yaw, 0);
}

IMPLEMENT_VESK_CLASS(UKismetMathLibrary, "/Script/Engine") {}
