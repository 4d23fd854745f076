// A sound source. Nothing is heard: volume and play state are recorded.
#pragma once

#include "Components/SceneComponent.h"

UCLASS()
class UAudioComponent : public USceneComponent
{
	GENERATED_BODY()
	VESK_CLASS(UAudioComponent, USceneComponent)

public:
	void Play(float StartTime = 0.f) { bIsPlaying = true; }
	void Stop() { bIsPlaying = false; }
	bool IsPlaying() const { return bIsPlaying; }
	void SetVolumeMultiplier(float NewVolumeMultiplier) { VolumeMultiplier = NewVolumeMultiplier; }

	UPROPERTY() float VolumeMultiplier = 1.f;

private:
	bool bIsPlaying = false;
};
