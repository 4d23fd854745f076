// Plays one widget animation of one user widget, driven by the widget's
// tick (summed DeltaTime times the playback speed).
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class UWidgetAnimation;
class UUserWidget;

namespace EUMGSequencePlayMode
{
	enum Type
	{
		Forward,
		Reverse,
		// Forward then back counts as one loop.
		PingPong,
	};
}

enum class EMovieScenePlayerStatus : uint8
{
	Stopped,
	Playing,
	Paused,
};

UCLASS()
class UUMGSequencePlayer : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UUMGSequencePlayer, UObject)

public:
	// Seconds from the animation's start.
	float GetCurrentTime() const { return CurrentTime; }
	EMovieScenePlayerStatus GetPlaybackStatus() const { return Status; }

	// NumLoops 0 plays for ever.
	void Play(float StartAtTime, int32 InNumLoops, EUMGSequencePlayMode::Type InPlayMode, float InPlaybackSpeed);
	// Advances; true when the animation has just finished.
	bool Tick(float DeltaTime);
	void Stop() { Status = EMovieScenePlayerStatus::Stopped; }

	UPROPERTY() UWidgetAnimation* Animation = nullptr;

private:
	float CurrentTime = 0.f;
	float PlaybackSpeed = 1.f;
	int32 NumLoops = 1;
	int32 LoopsDone = 0;
	EUMGSequencePlayMode::Type PlayMode = EUMGSequencePlayMode::Forward;
	// PingPong: on the way back.
	bool bBackwards = false;
	EMovieScenePlayerStatus Status = EMovieScenePlayerStatus::Stopped;
};
