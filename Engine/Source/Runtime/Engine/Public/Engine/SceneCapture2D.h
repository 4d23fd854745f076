#pragma once

#include "GameFramework/Actor.h"
#include "Components/SceneCaptureComponent2D.h"

// An actor whose root is a 2D capture component ("NewSceneCaptureComponent2D").
UCLASS()
class ASceneCapture2D : public AActor
{
	GENERATED_BODY()
	VESK_CLASS(ASceneCapture2D, AActor)

public:
	ASceneCapture2D();
	USceneCaptureComponent2D* GetCaptureComponent2D() const { return CaptureComponent2D; }

private:
	UPROPERTY() USceneCaptureComponent2D* CaptureComponent2D = nullptr;
};
