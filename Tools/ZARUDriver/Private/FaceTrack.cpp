/*
 * A sound is cut into windows of RMS loudness: FromWavFile decodes a WAV and hands its samples to
 * FromPcm16. Separately, Add appends one frame of face values at a time and keeps each curve as
 * long as PlayTimes, so one index means one moment in both. Summarise has MostMoved choose a jaw
 * and a mouth curve by range, then correlates the chosen curve with the loudness looked up at the
 * same play times. Frames stay in the order they were added.
 */
#include "FaceTrack.h"

#include "Windows/VeskAudioDevice.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace ZARUDriver
{
	namespace
	{
		std::string Lower(std::string Text)
		{
			// The lambda takes unsigned char because std::tolower is undefined for negative
			// values, which bytes above 127 are where char is signed.
			std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char C) { return (char)std::tolower(C); });
			return Text;
		}
	}

	float FLoudness::At(double Time) const
	{
		if (Step <= 0 || Time < 0)
		{
			return 0;
		}
		// The cast cuts off the fraction: with Step 0.1, time 0.25 gives 2.5 and so window 2,
		// which covers 0.2 to 0.3.
		const size_t Index = (size_t)(Time / Step);
		return Index < Rms.size() ? Rms[Index] : 0.0f;
	}

	FLoudness FLoudness::FromPcm16(const int16_t* Samples, size_t Frames, int Channels, int Rate, double Step)
	{
		FLoudness Out;
		Out.Step = Step;
		if (!Samples || Channels <= 0 || Rate <= 0 || Step <= 0)
		{
			return Out;
		}
		// At least one frame per window, or the loop below would never advance. A rate of 48000
		// with Step 0.02 gives 960 frames.
		const size_t Window = std::max<size_t>(1, (size_t)std::llround(Rate * Step));
		for (size_t Begin = 0; Begin < Frames; Begin += Window)
		{
			const size_t End = std::min(Frames, Begin + Window);
			double Energy = 0;
			for (size_t Frame = Begin; Frame < End; ++Frame)
			{
				double Mono = 0;
				for (int Channel = 0; Channel < Channels; ++Channel)
				{
					Mono += Samples[Frame * Channels + Channel] / 32768.0;
				}
				// Channels are averaged before squaring, so opposite signals in two channels
				// cancel out.
				Mono /= Channels;
				Energy += Mono * Mono;
			}
			// The last window may be short, so the sum is divided by the frames it really holds.
			Out.Rms.push_back((float)std::sqrt(Energy / double(End - Begin)));
		}
		return Out;
	}

	FLoudness FLoudness::FromWavFile(const std::string& Path, double Step)
	{
		std::ifstream In(Path, std::ios::binary);
		const std::string Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
		TArray<uint8> Bytes;
		Bytes.Append(reinterpret_cast<const uint8*>(Data.data()), (int32)Data.size());
		FVeskWaveData Wave;
		if (Data.empty() || !FVeskWaveData::Parse(Bytes, Wave) || Wave.FormatTag != 1 || Wave.BitsPerSample != 16 || Wave.Channels <= 0)
		{
			FLoudness Empty;
			Empty.Step = Step;
			return Empty;
		}
		// Integer division drops an odd last byte here, and an incomplete last frame in the call
		// below.
		std::vector<int16_t> Samples((size_t)Wave.Samples.Num() / 2);
		std::memcpy(Samples.data(), Wave.Samples.GetData(), Samples.size() * 2);
		return FromPcm16(Samples.data(), Samples.size() / (size_t)Wave.Channels, Wave.Channels, Wave.SampleRate, Step);
	}

	double Correlation(const std::vector<double>& A, const std::vector<double>& B)
	{
		const size_t Count = std::min(A.size(), B.size());
		if (Count < 2)
		{
			return 0;
		}
		double MeanA = 0, MeanB = 0;
		for (size_t i = 0; i < Count; ++i)
		{
			MeanA += A[i];
			MeanB += B[i];
		}
		MeanA /= Count;
		MeanB /= Count;
		double Cov = 0, VarA = 0, VarB = 0;
		for (size_t i = 0; i < Count; ++i)
		{
			Cov += (A[i] - MeanA) * (B[i] - MeanB);
			VarA += (A[i] - MeanA) * (A[i] - MeanA);
			VarB += (B[i] - MeanB) * (B[i] - MeanB);
		}
		// A flat series has no variance and would divide by zero. For A = 0, 1, 2 and B = 0, 2, 4:
		// Cov 4, VarA 2, VarB 8, so 4 / sqrt(16) = 1.
		return VarA > 0 && VarB > 0 ? Cov / std::sqrt(VarA * VarB) : 0.0;
	}

	void FFaceTrack::Add(double PlayTime, const std::vector<std::pair<std::string, float>>& Row)
	{
		const size_t Frame = PlayTimes.size();
		PlayTimes.push_back(PlayTime);
		for (const auto& [Name, Value] : Row)
		{
			std::vector<float>& Values = Curves[Name];
			// A curve that shows first now stood at 0 before.
			Values.resize(Frame, 0.0f);
			// If a row names a curve twice, the resize above cuts off the first value, so the last
			// one counts.
			Values.push_back(Value);
		}
		// A curve missing from this frame keeps its last value.
		for (auto& [Name, Values] : Curves)
		{
			if (Values.size() <= Frame)
			{
				Values.resize(Frame + 1, Values.empty() ? 0.0f : Values.back());
			}
		}
	}

	const std::vector<float>& FFaceTrack::Curve(const std::string& Name) const
	{
		// Static, so the reference returned for an unknown name stays valid after the call.
		static const std::vector<float> None;
		const auto Found = Curves.find(Name);
		return Found == Curves.end() ? None : Found->second;
	}

	bool FFaceTrack::MostMoved(const std::string& Part, const std::vector<std::string>& Unless, const FLoudness& Loudness, FCurveSummary& Out) const
	{
		bool bFound = false;
		for (const auto& [Name, Values] : Curves)
		{
			// Only the curve's name is lowered; Part and the words in Unless must come in lower
			// case.
			const std::string Named = Lower(Name);
			const bool bLeftOut = std::any_of(Unless.begin(), Unless.end(), [&](const std::string& Word) { return Named.find(Word) != std::string::npos; });
			if (Values.empty() || Named.find(Part) == std::string::npos || bLeftOut)
			{
				continue;
			}
			const auto [Low, High] = std::minmax_element(Values.begin(), Values.end());
			// On equal movement the first curve in the map's name order stays.
			if (!bFound || *High - *Low > Out.Moved())
			{
				bFound = true;
				Out.Name = Name;
				Out.Peak = *High;
				Out.Low = *Low;
			}
		}
		if (!bFound)
		{
			return false;
		}
		std::vector<double> Face, Loud;
		const std::vector<float>& Values = Curve(Out.Name);
		for (size_t i = 0; i < PlayTimes.size() && i < Values.size(); ++i)
		{
			Face.push_back(Values[i]);
			Loud.push_back(Loudness.At(PlayTimes[i]));
		}
		Out.FollowsLoudness = Correlation(Face, Loud);
		return true;
	}

	FLipSync FFaceTrack::Summarise(const FLoudness& Loudness) const
	{
		FLipSync Out;
		Out.bHasJaw = MostMoved("jaw", {}, Loudness, Out.Jaw);
		// The mouth opening: curves that close the lips move against the voice.
		Out.bHasMouth = MostMoved("mouth", {"close", "together", "sticky"}, Loudness, Out.Mouth);
		return Out;
	}
}
