/*
 * Frees the sample data a sound wave owns and lets a procedural wave serve as a byte queue, which
 * QueueAudio fills at the back and GeneratePCMData drains from the front.
 */
#include "Sound/SoundWave.h"

#include "UObject/Class.h"

#include <cstdlib>
#include <cstring>

IMPLEMENT_VESK_CLASS(USoundBase, "/Script/Engine")
{
	VESK_PROPERTY(Duration);
}

IMPLEMENT_VESK_CLASS(USoundWave, "/Script/Engine")
{
	VESK_PROPERTY(NumChannels);
	VESK_PROPERTY(TotalSamples);
	VESK_PROPERTY(CompressionQuality);
	VESK_PROPERTY(SampleRate);
}

IMPLEMENT_VESK_CLASS(USoundWaveProcedural, "/Script/Engine") {}

USoundWave::~USoundWave()
{
	std::free(RawPCMData);
	for (const auto& Pair : CookedPlatformData)
	{
		delete Pair.Value;
	}
}

void USoundWaveProcedural::QueueAudio(const uint8* AudioData, int32 BufferSize)
{
	if (AudioData && BufferSize > 0)
	{
		QueuedAudio.Append(AudioData, BufferSize);
	}
}

int32 USoundWaveProcedural::GeneratePCMData(uint8* PCMData, const int32 SamplesNeeded)
{
	const int32 SampleBytes = GetGeneratedPCMDataFormat() == EAudioMixerStreamDataFormat::Float ? 4 : 2;
	// Counts in bytes, not samples: 100 samples of 2 bytes ask for 200, and with 150 queued only
	// 150 are copied and returned, the rest of PCMData staying untouched.
	const int32 Bytes = FMath::Min(QueuedAudio.Num(), FMath::Max(0, SamplesNeeded) * SampleBytes);
	if (Bytes > 0)
	{
		std::memcpy(PCMData, QueuedAudio.GetData(), size_t(Bytes));
		QueuedAudio.RemoveAt(0, Bytes);
	}
	return Bytes;
}
