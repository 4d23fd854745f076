// The microphone seam behind every capture of the programs (waveIn, the voice
// capture): 16-bit PCM at a given rate and channel count, from ALSA's default
// capture device when one opens (not when VESK_AUDIO_DEVICE is "null"), else
// from the WAV file named by VESK_MIC_FILE (then silence), else silence.
// Reads follow on from each other: nothing the source produced is lost
// between two reads. How many bytes to read, and when, is the caller's clock.
#pragma once

#include "CoreTypes.h"

#include <memory>

enum class EVeskMicrophoneSource : uint8
{
	Alsa,
	File,
	Silence,
};

class FVeskMicrophone
{
public:
	FVeskMicrophone(int32 SampleRate, int32 Channels);
	~FVeskMicrophone();
	FVeskMicrophone(const FVeskMicrophone&) = delete;
	FVeskMicrophone& operator=(const FVeskMicrophone&) = delete;

	// Fills Count bytes of Out with the next samples (blocks on ALSA until they were captured).
	void Read(uint8* Out, int32 Count);
	int32 GetBytesPerSecond() const;
	// Bytes of one frame (all channels of one sample).
	int32 GetBlockAlign() const;

private:
	struct FState;
	std::unique_ptr<FState> State;
};
