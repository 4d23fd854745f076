// The audio device seam behind MCI playback: ALSA's default device, or the null
// device that waits out a sound's length and records what played.
//
// VESK_AUDIO_DEVICE=null picks the null device, anything else (or unset) ALSA.
// When ALSA's default device cannot be opened (no sound card), one warning
// line goes to stderr and that sound and every later one play on the null
// device; ALSA's own error messages are silenced.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"

// A WAV file's format and its sample bytes.
struct FVeskWaveData
{
	int32 FormatTag = 0; // 1 PCM, 3 float
	int32 Channels = 0;
	int32 SampleRate = 0;
	int32 BitsPerSample = 0;
	TArray<uint8> Samples;

	double GetSeconds() const;
	// RIFF WAVE with a fmt chunk before its data chunk; PCM 8/16/24/32 bit or 32-bit float.
	static bool Parse(const TArray<uint8>& Bytes, FVeskWaveData& Out);
};

struct FVeskPlayedSound
{
	FString Path;
	double Seconds = 0.0;
	// False when a stop ended the playback early.
	bool bCompleted = false;
};

class FVeskAudioDevice
{
public:
	// True when VESK_AUDIO_DEVICE is "null".
	static bool IsNullDevice();

	// True when sounds play on the null device: chosen, or ALSA had no device.
	static bool IsPlayingOnNullDevice();
	// Why ALSA was given up for the null device; empty while it was not.
	static FString GetFallbackReason();
	// Puts a silent error handler into ALSA (once per process).
	static void SilenceAlsaErrors();

	// Plays to the end or until Stop; false when the device cannot play it.
	static bool Play(const FString& Path, const FVeskWaveData& Wave);
	// Ends the playback that runs now, if any.
	static void Stop();

	// What the null device played, in order (completed or stopped).
	static TArray<FVeskPlayedSound> GetPlayed();
	static void ClearPlayed();
};
