// WAV files in memory through libsndfile. Every WAV file the programs write is
// written here; the engine's WAV helpers (Audio.h) read through here too.
#pragma once

#include "CoreMinimal.h"

namespace VeskWave
{
	// A RIFF WAV file of the interleaved samples: integer PCM of PcmBits (8,
	// 16, 24 or 32) bits, or 32-bit IEEE float when bFloat. The data bytes are
	// written unchanged. False (and OutWav empty) when the format is not one a
	// WAV file can carry or the data is not a whole number of frames.
	WAVEFILE_API bool WriteWav(const uint8* Data, int32 DataSize, int32 NumChannels, int32 SampleRate, bool bFloat, TArray<uint8>& OutWav, int32 PcmBits = 16);

	// What ReadPcm16 found: the format and the data chunk's bytes, unchanged.
	struct FPcm16
	{
		int32 SampleRate = 0;
		int32 Channels = 0;
		TArray<uint8> Samples;
	};

	// A whole WAV file of 16-bit PCM with one or two channels, its data chunk
	// lying whole within the bytes. False otherwise, with the reason in
	// ErrorMessage when one is given.
	WAVEFILE_API bool ReadPcm16(const uint8* WaveData, int32 WaveDataSize, FPcm16& Out, FString* ErrorMessage = nullptr);
}
