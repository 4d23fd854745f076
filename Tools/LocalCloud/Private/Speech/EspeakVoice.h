// The local cloud's one voice: the machine's espeak-ng voice of the platform
// stand-in, shared by every service that speaks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace LocalCloud
{
	// Speaks Text (UTF-8) with Voice (falls back to "en") and returns 16-bit mono
	// samples resampled to SampleRate. False when the library cannot start, the
	// text is refused or the rate is not positive.
	bool SpeakWithEspeak(const std::string& Text, const std::string& Voice, int SampleRate, std::vector<int16_t>& Out);

	// 16-bit mono samples as a RIFF WAV file (the engine's one WAV writer).
	std::string MakeMonoWav(const std::vector<int16_t>& Samples, int SampleRate);
}
