// Any bytes as a WAV file, as playback and the microphone file read them: the
// chunk walk stays inside the bytes present, and a file that reads writes out
// (through the programs' one WAV writer) and reads in again to the same format
// and samples.
#include "VeskWaveFile.h"
#include "Windows/VeskAudioDevice.h"
#include "VeskFuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	TArray<uint8> Bytes;
	Bytes.Append(Data, (int32)Size);
	FVeskWaveData Wave;
	if (!FVeskWaveData::Parse(Bytes, Wave))
	{
		return 0;
	}
	VeskFuzzCheck(Wave.Samples.Num() <= Bytes.Num() && Wave.Channels > 0 && Wave.SampleRate > 0);
	const double Seconds = Wave.GetSeconds();
	VeskFuzzCheck(std::isfinite(Seconds) && Seconds >= 0.0);

	// Its whole frames, written by the one WAV writer wherever that carries the
	// format, read in again the same.
	const int32 FrameBytes = Wave.Channels * (Wave.BitsPerSample / 8);
	const int32 Whole = Wave.Samples.Num() - Wave.Samples.Num() % FrameBytes;
	TArray<uint8> Written;
	if (!VeskWave::WriteWav(Wave.Samples.GetData(), Whole, Wave.Channels, Wave.SampleRate, Wave.FormatTag == 3, Written, Wave.BitsPerSample))
	{
		return 0;
	}
	FVeskWaveData Again;
	VeskFuzzCheck(FVeskWaveData::Parse(Written, Again));
	VeskFuzzCheck(Again.FormatTag == Wave.FormatTag && Again.Channels == Wave.Channels && Again.SampleRate == Wave.SampleRate &&
		Again.BitsPerSample == Wave.BitsPerSample && Again.Samples.Num() == Whole &&
		(Whole == 0 || std::memcmp(Again.Samples.GetData(), Wave.Samples.GetData(), (size_t)Whole) == 0));
	return 0;
}
