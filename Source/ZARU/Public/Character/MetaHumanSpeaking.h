// The speaking state of the character and the blocking MCI playback its
// background player runs.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"

DECLARE_DELEGATE(FOnSpeakingFinished);

struct FSpeakingTimer
{
	FOnSpeakingFinished OnFinished;
	bool bSpeaking = false;
	float RemainingTime = 0.0f;

	void SetSpeaking(bool bInSpeaking) { bSpeaking = bInSpeaking; }
	void SetRemainingTime(float Seconds) { RemainingTime = Seconds; }
	bool IsSpeaking() const { return bSpeaking; }
	void Tick(float DeltaTime);
};

// Plays Path to its end (or until a stop) on the alias "music"; false for a path it refuses.
bool PlaySoundFile(const FString& Path);

namespace MirevoSpeaking
{
	// Sentences one after another on one background thread.
	void QueueSound(const FString& Path);
	void StopSounds();
}
