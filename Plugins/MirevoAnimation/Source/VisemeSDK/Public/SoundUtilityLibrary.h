// Audio bytes back out of any sound wave (its Ogg data, its raw PCM as WAV, or
// its packaged chunks), PCM to WAV, and compressed data attached to a wave.
#pragma once

#include "Audio.h"
#include "CoreMinimal.h"
#include "Sound/SoundWave.h"

DECLARE_LOG_CATEGORY_EXTERN(LogSoundUtilityLibrary, Log, All);

struct FPcmFormatInfo
{
	uint32 NumChannels = 0;
	uint32 SampleRate = 0;
	uint32 DataSize = 0;
	// 32-bit IEEE float samples when true, else 16-bit signed integers.
	bool bIsFloat = false;
};

class FSoundUtilityLibrary
{
public:
	// Cooked "OGG" data first, then the raw PCM as WAV, then the packaged chunks.
	static bool GetSoundWaveData(USoundWave* SoundWave, TArray<uint8>& OutData);
	// Pulls the wave's generated audio into its raw PCM buffer.
	static bool PrepareProceduralSoundWave(USoundWaveProcedural* SoundWave);
	// Chunk 0 of the wave's compressed data of Format (letter case ignored).
	static bool GetCookedPlatformData(USoundWave* SoundWave, const FString& Format, TArray<uint8>& OutData);
	static bool GetPackagedSoundData(USoundWave* SoundWave, TArray<uint8>& OutData);
	static bool GetChunkedSoundData(USoundWave* SoundWave, TArray<uint8>& OutData);
	// No decoder of that format is on this platform: always false.
	static bool DecompressSoundData(const TArray<uint8>& InData, FSoundQualityInfo& OutInfo, TArray<uint8>& OutPcm);
	// The PCM bytes unchanged in a RIFF WAV file of the given format.
	static bool EncodePcmToWav(const uint8* InPcmData, const FPcmFormatInfo& Format, TArray<uint8>& OutWav);
	static bool EncodePcmToWav(const uint8* InPcmData, const FSoundQualityInfo& Info, TArray<uint8>& OutWav);
	// One chunk holding Bytes, stored under the format's name.
	static bool ApplyCompressedData(FName Format, const TArray<uint8>& Bytes, USoundWave* SoundWave);
	// No audio device runs in these programs: always the empty name.
	static FName GetRuntimeFormat(USoundWave* SoundWave);
};
