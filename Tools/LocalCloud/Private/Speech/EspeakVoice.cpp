#include "Speech/EspeakVoice.h"

#include "Windows/VeskEspeakVoice.h"

namespace LocalCloud
{
	bool SpeakWithEspeak(const std::string& Text, const std::string& Voice, int SampleRate, std::vector<int16_t>& Out)
	{
		return VeskSpeakWithEspeak(Text, Voice, SampleRate, Out);
	}

	std::string MakeMonoWav(const std::vector<int16_t>& Samples, int SampleRate)
	{
		std::string Out;
		auto Put = [&Out](uint32_t Value, int Size) {
			for (int i = 0; i < Size; ++i)
			{
				Out.push_back(char((Value >> (8 * i)) & 0xff));
			}
		};
		const uint32_t DataBytes = uint32_t(Samples.size() * 2);
		Out += "RIFF";
		Put(36 + DataBytes, 4);
		Out += "WAVEfmt ";
		Put(16, 4);
		Put(1, 2);
		Put(1, 2);
		Put(uint32_t(SampleRate), 4);
		Put(uint32_t(SampleRate) * 2, 4);
		Put(2, 2);
		Put(16, 2);
		Out += "data";
		Put(DataBytes, 4);
		for (int16_t Sample : Samples)
		{
			Put(uint16_t(Sample), 2);
		}
		return Out;
	}
}
