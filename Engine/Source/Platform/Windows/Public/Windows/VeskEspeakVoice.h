// The machine's one voice behind the speech stand-ins (the system voice of the
// client, the speech services of the local cloud, the test helper program):
// espeak-ng through its library, never a command line. The library keeps one
// global state, so every caller in a process goes through this function.
// Standard C++ only, so code built for an older language level can call it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Speaks Text (UTF-8) with Voice (falls back to "en") at WordsPerMinute
// (espeak-ng's own default when 0) and returns 16-bit mono samples resampled
// to SampleRate. False when the library cannot start, the text is refused or
// the rate is not positive.
bool VeskSpeakWithEspeak(const std::string& Text, const std::string& Voice, int SampleRate, std::vector<int16_t>& Out, int WordsPerMinute = 0);
