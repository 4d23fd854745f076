/*
 * Hands text to the platform's espeak voice and wraps 16-bit samples as a WAV in a byte string,
 * keeping no state.
 */
#include "Speech/EspeakVoice.h"

#include "VeskWaveFile.h"
#include "Windows/VeskEspeakVoice.h"

namespace LocalCloud
{
	bool SpeakWithEspeak(const std::string& Text, const std::string& Voice, int SampleRate, std::vector<int16_t>& Out)
	{
		return VeskSpeakWithEspeak(Text, Voice, SampleRate, Out);
	}

	std::string MakeMonoWav(const std::vector<int16_t>& Samples, int SampleRate)
	{
		TArray<uint8> Wav;
		// Size goes in as bytes: 100 samples make 200.
		VeskWave::WriteWav(reinterpret_cast<const uint8*>(Samples.data()), int32(Samples.size() * sizeof(int16_t)), 1, SampleRate, false, Wav);
		return std::string(reinterpret_cast<const char*>(Wav.GetData()), size_t(Wav.Num()));
	}
}
