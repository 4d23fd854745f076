// The sound output of a media player. Nothing is heard: its audio component
// (made when the component is registered) records volume and play state.
#pragma once

#include "CoreMinimal.h"
#include "Components/SceneComponent.h"
#include "Components/AudioComponent.h"

class UMediaPlayer;

UCLASS()
class UMediaSoundComponent : public USceneComponent
{
	GENERATED_BODY()
	VESK_CLASS(UMediaSoundComponent, USceneComponent)

public:
	void SetMediaPlayer(UMediaPlayer* NewMediaPlayer) { MediaPlayer = NewMediaPlayer; }
	UMediaPlayer* GetMediaPlayer() const { return MediaPlayer; }
	// Null until the component is registered.
	UAudioComponent* GetAudioComponent() const { return AudioComponent; }
	// Both act on the audio component; nothing without one.
	void SetVolumeMultiplier(float NewVolumeMultiplier);
	void Stop();

	virtual void OnRegister() override;

private:
	UPROPERTY() UMediaPlayer* MediaPlayer = nullptr;
	UPROPERTY() UAudioComponent* AudioComponent = nullptr;
};
