// WAV files for lip-sync tests: silence and a loud tone in chosen stretches.
#pragma once

#include "CoreMinimal.h"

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
		TArray<uint8> Wav;
		auto Put = [&Wav](uint32 Value, int32 Bytes) {
			for (int32 i = 0; i < Bytes; ++i)
			{
				Wav.Add(uint8(Value >> (8 * i)));
			}
		};
		auto Tag = [&Wav](const char* Text) {
			for (int32 i = 0; i < 4; ++i)
			{
				Wav.Add(uint8(Text[i]));
			}
		};
		const uint32 DataBytes = uint32(Samples.Num()) * 2;
		Tag("RIFF");
		Put(36 + DataBytes, 4);
		Tag("WAVE");
		Tag("fmt ");
		Put(16, 4);
		Put(1, 2);
		Put(1, 2);
		Put(uint32(SampleRate), 4);
		Put(uint32(SampleRate) * 2, 4);
		Put(2, 2);
		Put(16, 2);
		Tag("data");
		Put(DataBytes, 4);
		for (int16 Sample : Samples)
		{
			Put(uint16(Sample), 2);
		}
		return Wav;
	}
}
