// WAV files for lip-sync tests: silence and a loud tone in chosen stretches.
// For test binaries that link the WAV file module.
#pragma once

#include "CoreMinimal.h"
#include "VeskTestWave.h"

#include <cmath>

namespace VeskATLTestAudio
{
	// 16-bit mono PCM at SampleRate; each (seconds, amplitude 0..1) piece in turn.
	inline TArray<uint8> MakeWav(const TArray<TPair<double, double>>& Pieces, int32 SampleRate = 16000)
	{
		TArray<int16> Samples;
		for (const TPair<double, double>& Piece : Pieces)
		{
			const int32 Count = int32(Piece.Key * SampleRate);
			for (int32 i = 0; i < Count; ++i)
			{
				Samples.Add(int16(Piece.Value * 32000.0 * std::sin(2.0 * 3.14159265358979 * 220.0 * i / SampleRate)));
			}
		}
		TArray<uint8> Pcm;
		Pcm.Append(reinterpret_cast<const uint8*>(Samples.GetData()), Samples.Num() * 2);
		return VeskTestWave::MonoWav(Pcm, SampleRate);
	}
}
