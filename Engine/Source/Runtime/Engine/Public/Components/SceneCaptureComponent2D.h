// A capture camera records its target and field of view; nothing is captured.
#pragma once

#include "Components/SceneComponent.h"

class UTextureRenderTarget2D;

UCLASS()
class USceneCaptureComponent2D : public USceneComponent
{
	GENERATED_BODY()
	VESK_CLASS(USceneCaptureComponent2D, USceneComponent)

public:
	UPROPERTY() UTextureRenderTarget2D* TextureTarget = nullptr;
	float FOVAngle = 90.f;
	bool bCaptureEveryFrame = true;
	int32 VeskCaptureCount = 0;
};
