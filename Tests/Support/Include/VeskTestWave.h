// Audio for tests: PCM whose every byte can be checked, and a WAV file of it.
// For test binaries that link the WAV file module.
#pragma once

#include "VeskWaveFile.h"

namespace VeskTestWave
{
	// 16-bit mono samples whose value is their own index (modulo 32768).
	inline TArray<uint8> CountingPcm(int32 Samples)
	{
		TArray<uint8> Pcm;
		Pcm.Reserve(Samples * 2);
		for (int32 i = 0; i < Samples; ++i)
		{
			Pcm.Add((uint8)(i & 0xff));
			Pcm.Add((uint8)((i >> 8) & 0x7f));
		}
		return Pcm;
	}

	// A 16-bit mono PCM WAV file of the samples.
	inline TArray<uint8> MonoWav(const TArray<uint8>& Pcm, int32 SampleRate)
	{
		TArray<uint8> Wav;
		VeskWave::WriteWav(Pcm.GetData(), Pcm.Num(), 1, SampleRate, false, Wav);
		return Wav;
	}

	// A 16-bit mono PCM WAV file of Frames silent frames.
	inline TArray<uint8> SilentMonoWav(int32 SampleRate, int32 Frames)
	{
		TArray<uint8> Silence;
		Silence.AddZeroed(Frames * 2);
		return MonoWav(Silence, SampleRate);
	}
}
