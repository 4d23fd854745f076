// Playable sound waves from the bytes of a WAV file: the raw PCM kept, an Ogg
// Vorbis encoding attached as the wave's "OGG" data.
#pragma once

#include "CoreMinimal.h"
#include "Sound/SoundWave.h"

DECLARE_LOG_CATEGORY_EXTERN(LogVisemeSDKSoundWaveFactory, Log, All);

class FSoundWaveFactory
{
public:
	// A new wave (in Outer when it is a valid package, else the transient
	// package; named Name, or by the engine when empty), or null when the
	// bytes are no 16-bit PCM WAV with one or two channels and data, with the
	// reason in OutError. A wave whose compression failed is still returned,
	// with OutError saying why. The wave is not standalone: whoever keeps it
	// keeps it alive.
	static USoundWave* CreateSoundWave(const TArray<uint8>& WavBytes, FString& OutError, UObject* Outer, const FString& Name);

	// The Vorbis quality of a compression quality of 1 to 100 (40 gives 0.34).
	static float VorbisQuality(int32 CompressionQuality);
	// Interleaved 16-bit PCM of one or two channels as an Ogg Vorbis stream;
	// false when the encoder refuses the format or produces nothing.
	static bool EncodeOggVorbis(const uint8* Pcm, int32 PcmSize, int32 CompressionQuality, int32 NumChannels, int32 SampleRate, TArray<uint8>& OutOgg);
};
