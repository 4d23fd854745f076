// Any bytes as a WAV file, as playback and the microphone file read them: the
// chunk walk stays inside the bytes present, and a file that reads writes out
// and reads in again to the same format and samples.
#include "Windows/VeskAudioDevice.h"
#include "VeskFuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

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

	FVeskWaveData Again;
	VeskFuzzCheck(FVeskWaveData::Parse(Wave.ToBytes(), Again));
	VeskFuzzCheck(Again.FormatTag == Wave.FormatTag && Again.Channels == Wave.Channels && Again.SampleRate == Wave.SampleRate &&
		Again.BitsPerSample == Wave.BitsPerSample && Again.Samples == Wave.Samples);
	return 0;
}
