// One picture of a session (PNG): a panel per spoken sentence, left to right
// over its play time, with the WAV's loudness envelope as a grey area, the
// jaw curve in red and the mouth curve in blue over it, and a faint line at
// every second, so one sees the face follow the voice.
#pragma once

#include "FaceTrack.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZARUDriver
{
	namespace FacePlot
	{
		constexpr int Width = 960;
		constexpr int PanelHeight = 150;
		constexpr int Gap = 12;
		constexpr int Margin = 12;
		struct FColour
		{
			uint8_t R, G, B;
		};
		constexpr FColour Background{255, 255, 255};
		constexpr FColour Frame{190, 190, 190};
		constexpr FColour SecondLine{232, 232, 232};
		constexpr FColour Loudness{200, 200, 200};
		constexpr FColour Jaw{205, 30, 30};
		constexpr FColour Mouth{30, 70, 205};

		// The picture's height for that many sentences.
		constexpr int Height(int Sentences) { return Margin + (Sentences > 0 ? Sentences : 1) * (PanelHeight + Gap) - Gap + Margin; }
	}

	struct FPlotSentence
	{
		int Index = 0;
		FLoudness Loudness;
		// Play times of the face, and the jaw and mouth values at them (either may be empty).
		std::vector<double> Times;
		std::vector<float> Jaw;
		std::vector<float> Mouth;
	};

	// Writes the PNG; false with the reason when it cannot.
	bool WriteFacePlot(const std::string& Path, const std::vector<FPlotSentence>& Sentences, std::string& Why);
}
