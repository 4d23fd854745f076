// Stand-in for the engine's WAV helpers: reading a WAV file's format and data
// and writing PCM as a WAV file, through the WAV file module (libsndfile).
#pragma once

#include "CoreMinimal.h"
#include "VeskWaveFile.h"

// What a WAV file holds. Only 16-bit PCM with one or two channels is read;
// anything else is refused with a reason.
struct FWaveModInfo
{
	uint32 SamplesPerSec = 0;
	uint16 Channels = 0;
	uint16 BitsPerSample = 0;
	// The data chunk's bytes, unchanged (a copy owned by this object).
	const uint8* SampleDataStart = nullptr;
	uint32 SampleDataSize = 0;

	// False when the bytes are no WAV file this engine reads, with the
	// reason in ErrorMessage when one is given; an empty buffer gives none.
	bool ReadWaveInfo(const uint8* WaveData, int32 WaveDataSize, FString* ErrorMessage = nullptr);

private:
	TArray<uint8> SampleData;
};

// 16-bit PCM as a WAV file.
void SerializeWaveFile(TArray<uint8>& OutWaveFileData, const uint8* InPCMData, const int32 NumBytes, const int32 NumChannels, const int32 SampleRate);

// What a decoder reports of a compressed sound.
struct FSoundQualityInfo
{
	int32 Quality = 0;
	uint32 NumChannels = 0;
	uint32 SampleRate = 0;
	uint32 SampleDataSize = 0;
	float Duration = 0.f;
	bool bStreaming = false;
	FString DebugName;
};
