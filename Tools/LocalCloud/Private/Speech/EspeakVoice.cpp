#include "Speech/EspeakVoice.h"

#include "Windows/VeskEspeakVoice.h"

namespace LocalCloud
{
	bool SpeakWithEspeak(const std::string& Text, const std::string& Voice, int SampleRate, std::vector<int16_t>& Out)
	{
		return VeskSpeakWithEspeak(Text, Voice, SampleRate, Out);
	}
}
