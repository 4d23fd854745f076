// The engine's WAV helpers over the WAV file module (VeskWaveFile.h).
#include "Audio.h"

bool FWaveModInfo::ReadWaveInfo(const uint8* WaveData, int32 WaveDataSize, FString* ErrorMessage)
{
	// Clearing first means a failed read leaves no samples of an earlier file behind.
	SampleData.Empty();
	SampleDataStart = nullptr;
	SampleDataSize = 0;
	VeskWave::FPcm16 Wave;
	if (!VeskWave::ReadPcm16(WaveData, WaveDataSize, Wave, ErrorMessage))
	{
		return false;
	}
	SamplesPerSec = uint32(Wave.SampleRate);
	Channels = uint16(Wave.Channels);
	BitsPerSample = 16;
	SampleData = MoveTemp(Wave.Samples);
	// Taken after the move, because the pointer refers into SampleData's own buffer and stays good
	// only until that array is resized or emptied.
	SampleDataStart = SampleData.GetData();
	SampleDataSize = uint32(SampleData.Num());
	return true;
}

void SerializeWaveFile(TArray<uint8>& OutWaveFileData, const uint8* InPCMData, const int32 NumBytes, const int32 NumChannels, const int32 SampleRate)
{
	VeskWave::WriteWav(InPCMData, NumBytes, NumChannels, SampleRate, false, OutWaveFileData);
}
