/*
 * Turns text into 16-bit samples with eSpeak NG and resamples them to the rate asked for. The
 * library is set up on the first call and keeps global state, so one mutex covers each whole call;
 * during synthesis the callback appends to the vector that GCollecting points at.
 */
#include "Windows/VeskEspeakVoice.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{
	std::mutex GEspeakMutex;
	int GEspeakRate = 0;
	int GDefaultWordsPerMinute = 0;
	std::vector<short>* GCollecting = nullptr;

	int Collect(short* Samples, int Count, espeak_EVENT*)
	{
		if (Samples && Count > 0 && GCollecting)
		{
			GCollecting->insert(GCollecting->end(), Samples, Samples + Count);
		}
		return 0;
	}
}

bool VeskSpeakWithEspeak(const std::string& Text, const std::string& Voice, int SampleRate, std::vector<int16_t>& Out, int WordsPerMinute)
{
	std::lock_guard<std::mutex> Lock(GEspeakMutex);
	if (GEspeakRate == 0)
	{
		GEspeakRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr, 0);
		if (GEspeakRate <= 0)
		{
			// Zero again, so the next call retries the initialization.
			GEspeakRate = 0;
			return false;
		}
		GDefaultWordsPerMinute = espeak_GetParameter(espeakRATE, 0);
	}
	espeak_SetSynthCallback(Collect);
	if (Voice.empty() || espeak_SetVoiceByName(Voice.c_str()) != EE_OK)
	{
		espeak_SetVoiceByName("en");
	}
	// Set on every call because the library keeps the value, and one call's pace would otherwise
	// carry over.
	espeak_SetParameter(espeakRATE, WordsPerMinute > 0 ? WordsPerMinute : GDefaultWordsPerMinute, 0);
	std::vector<short> Native;
	GCollecting = &Native;
	const espeak_ERROR Result = espeak_Synth(Text.c_str(), Text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
	espeak_Synchronize();
	GCollecting = nullptr;
	if (Result != EE_OK || SampleRate <= 0)
	{
		return false;
	}
	// Linear resampling from the synthesizer's rate to the asked one.
	const double Step = double(GEspeakRate) / double(SampleRate);
	// From 22050 Hz to 44100 Hz, Step is 0.5 and 100 samples become 200.
	const size_t Count = Native.empty() ? 0 : size_t(double(Native.size()) / Step);
	Out.resize(Count);
	for (size_t i = 0; i < Count; ++i)
	{
		const double At = double(i) * Step;
		// Both indexes stop at the last sample, so the tail repeats it instead of reading past the
		// end.
		const size_t A = std::min(Native.size() - 1, size_t(At));
		const size_t B = std::min(Native.size() - 1, A + 1);
		const double Frac = At - double(A);
		Out[i] = int16_t(std::lround(double(Native[A]) * (1.0 - Frac) + double(Native[B]) * Frac));
	}
	return true;
}
