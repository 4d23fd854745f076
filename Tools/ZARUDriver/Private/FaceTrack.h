// What lip sync is, in numbers: the face curves of one sentence sampled while
// it played, the loudness envelope of its WAV, and how closely the jaw and
// the mouth followed that loudness.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ZARUDriver
{
	// RMS loudness of a sound in windows of Step seconds.
	struct FLoudness
	{
		double Step = 0;
		std::vector<float> Rms;

		double Seconds() const { return Step * (double)Rms.size(); }
		// The window that holds Time; 0 outside the sound.
		float At(double Time) const;
		// Mono 16-bit PCM samples (channels interleaved) at Rate.
		static FLoudness FromPcm16(const int16_t* Samples, size_t Frames, int Channels, int Rate, double Step);
		// A 16-bit PCM WAV file; empty when it cannot be read.
		static FLoudness FromWavFile(const std::string& Path, double Step);
	};

	// Pearson correlation of two series of one length; 0 when either stands still.
	double Correlation(const std::vector<double>& A, const std::vector<double>& B);

	// One curve's movement: its name, peak, lowest value and how it followed the loudness.
	struct FCurveSummary
	{
		std::string Name;
		float Peak = 0;
		float Low = 0;
		float Moved() const { return Peak - Low; }
		// Correlation with the WAV's loudness at the same play times (-1..1).
		double FollowsLoudness = 0;
	};

	struct FLipSync
	{
		bool bHasJaw = false;
		bool bHasMouth = false;
		FCurveSummary Jaw;
		FCurveSummary Mouth;
	};

	// The face while one sentence played: one row of curve values per frame, at the face's play time.
	class FFaceTrack
	{
	public:
		void Add(double PlayTime, const std::vector<std::pair<std::string, float>>& Curves);

		const std::vector<double>& Times() const { return PlayTimes; }
		// The values of one curve, one per frame (empty when it never showed).
		const std::vector<float>& Curve(const std::string& Name) const;
		bool Empty() const { return PlayTimes.empty(); }

		// The jaw curve and the mouth-opening curve that moved most, each with how it followed Loudness.
		FLipSync Summarise(const FLoudness& Loudness) const;

	private:
		// The curve whose name holds Part and none of Unless (any case) that moved most.
		bool MostMoved(const std::string& Part, const std::vector<std::string>& Unless, const FLoudness& Loudness, FCurveSummary& Out) const;

		std::vector<double> PlayTimes;
		std::map<std::string, std::vector<float>> Curves;
	};
}
