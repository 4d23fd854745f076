// SpeakToWav <out.wav> <text> [voice] [words-per-minute]
//
// Speaks the text with the machine's voice and writes it as 16-bit mono PCM
// at 16 kHz, the rate the microphone and the recogniser take. Exit code 0 when
// written, 1 when the voice or the file failed, 2 on wrong arguments.
#include "VeskWaveFile.h"
#include "Windows/VeskEspeakVoice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

int main(int ArgC, char** ArgV)
{
	if (ArgC >= 2 && (std::strcmp(ArgV[1], "--help") == 0 || std::strcmp(ArgV[1], "-h") == 0))
	{
		std::printf("usage: SpeakToWav <out.wav> <text> [voice] [words-per-minute]\n");
		return 0;
	}
	if (ArgC < 3 || ArgC > 5)
	{
		std::fprintf(stderr, "usage: SpeakToWav <out.wav> <text> [voice] [words-per-minute]\n");
		return 2;
	}
	const std::string Voice = ArgC > 3 ? ArgV[3] : "en";
	const int WordsPerMinute = ArgC > 4 ? std::atoi(ArgV[4]) : 0;
	constexpr int Rate = 16000;
	std::vector<int16_t> Samples;
	if (!VeskSpeakWithEspeak(ArgV[2], Voice, Rate, Samples, WordsPerMinute) || Samples.empty())
	{
		std::fprintf(stderr, "SpeakToWav: the voice %s could not speak the text\n", Voice.c_str());
		return 1;
	}
	TArray<uint8> Bytes;
	VeskWave::WriteWav(reinterpret_cast<const uint8*>(Samples.data()), (int32)(Samples.size() * sizeof(int16_t)), 1, Rate, false, Bytes);
	std::ofstream Out(ArgV[1], std::ios::binary | std::ios::trunc);
	Out.write(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num());
	if (!Out)
	{
		std::fprintf(stderr, "SpeakToWav: cannot write %s\n", ArgV[1]);
		return 1;
	}
	return 0;
}
