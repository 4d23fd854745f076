// The face summary and picture of a session: loudness envelopes of WAV
// files, how closely a curve follows them, and the PNG read back.
#include "FacePlot.h"
#include "FaceTrack.h"

#include "VeskWaveFile.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace ZARUDriver;

namespace
{
	constexpr int Rate = 16000;
	constexpr double Pi = 3.14159265358979323846;

	// A 200 Hz tone whose amplitude follows Level(t), 16-bit mono.
	template <typename F>
	std::vector<int16_t> Tone(double Seconds, F Level)
	{
		std::vector<int16_t> Out((size_t)(Seconds * Rate));
		for (size_t i = 0; i < Out.size(); ++i)
		{
			const double Time = (double)i / Rate;
			Out[i] = (int16_t)std::lround(32767.0 * Level(Time) * std::sin(2 * Pi * 200 * Time));
		}
		return Out;
	}

	// Loud from 0.5 s to 1.0 s and from 1.5 s to 1.8 s, quiet around it.
	double Speech(double Time) { return (Time >= 0.5 && Time < 1.0) || (Time >= 1.5 && Time < 1.8) ? 0.8 : 0.02; }

	std::string WriteWav(const fs::path& Path, const std::vector<int16_t>& Samples)
	{
		TArray<uint8> Bytes;
		VeskWave::WriteWav(reinterpret_cast<const uint8*>(Samples.data()), (int32)(Samples.size() * 2), 1, Rate, false, Bytes);
		std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num());
		return Path.string();
	}

	// The face a lip sync makes of that sound at 30 frames a second: the jaw
	// opens with the loudness, the mouth funnels a little, the lips close in
	// the quiet, and one blink on the first frame.
	FFaceTrack FaceOf(const FLoudness& Loudness, double Seconds)
	{
		FFaceTrack Face;
		for (double Time = 0; Time < Seconds; Time += 1.0 / 30)
		{
			const float Level = Loudness.At(Time) / 0.8f * 1.41421356f;
			Face.Add(Time, {{"CTRL_expressions_jawOpen", 0.7f * Level},
							   {"CTRL_expressions_mouthFunnelDL", 0.3f * Level},
							   {"CTRL_expressions_mouthLipsTogetherDL", Level < 0.1f ? 1.0f : 0.1f},
							   {"CTRL_expressions_eyeBlinkL", Time < 0.05 ? 1.0f : 0.0f}});
		}
		return Face;
	}
}

TEST(FaceTrack, LoudnessIsTheRmsOfEachWindow)
{
	struct FCase
	{
		const char* What;
		double Amplitude;
		float Expected;
	};
	for (const FCase& Case : {FCase{"silence", 0.0, 0.0f}, FCase{"full tone", 1.0, 0.7071f}, FCase{"half tone", 0.5, 0.3536f}})
	{
		SCOPED_TRACE(Case.What);
		const std::vector<int16_t> Samples = Tone(1.0, [&](double) { return Case.Amplitude; });
		const FLoudness Loudness = FLoudness::FromPcm16(Samples.data(), Samples.size(), 1, Rate, 0.05);
		ASSERT_EQ(Loudness.Rms.size(), 20u);
		for (float Rms : Loudness.Rms)
		{
			EXPECT_NEAR(Rms, Case.Expected, 0.002f);
		}
		EXPECT_DOUBLE_EQ(Loudness.Seconds(), 1.0);
	}
	// Stereo is averaged to mono; outside the sound it is quiet.
	const std::vector<int16_t> Stereo = {16384, 16384, -16384, -16384};
	const FLoudness Two = FLoudness::FromPcm16(Stereo.data(), 2, 2, 2, 1.0);
	ASSERT_EQ(Two.Rms.size(), 1u);
	EXPECT_NEAR(Two.At(0.5), 0.5f, 1e-4f);
	EXPECT_EQ(Two.At(1.5), 0.0f);
	EXPECT_EQ(Two.At(-0.1), 0.0f);
}

TEST(FaceTrack, AWavFileReadsAsItsSamplesAndAnythingElseAsNoLoudness)
{
	const fs::path Dir = fs::temp_directory_path() / ("zaru-face-" + std::to_string(::getpid()));
	fs::create_directories(Dir);
	const std::vector<int16_t> Samples = Tone(2.0, Speech);
	const FLoudness FromFile = FLoudness::FromWavFile(WriteWav(Dir / "speech.wav", Samples), 1.0 / 60);
	const FLoudness FromSamples = FLoudness::FromPcm16(Samples.data(), Samples.size(), 1, Rate, 1.0 / 60);
	EXPECT_EQ(FromFile.Rms, FromSamples.Rms);
	EXPECT_GT(FromFile.At(0.7), 10 * FromFile.At(0.2));
	std::ofstream(Dir / "text.wav") << "not a sound";
	EXPECT_TRUE(FLoudness::FromWavFile((Dir / "text.wav").string(), 0.1).Rms.empty());
	EXPECT_TRUE(FLoudness::FromWavFile((Dir / "missing.wav").string(), 0.1).Rms.empty());
	fs::remove_all(Dir);
}

TEST(FaceTrack, CorrelationOfSeries)
{
	const std::vector<double> Rising = {0, 1, 2, 3, 4};
	EXPECT_NEAR(Correlation(Rising, {0, 2, 4, 6, 8}), 1.0, 1e-12);
	EXPECT_NEAR(Correlation(Rising, {4, 3, 2, 1, 0}), -1.0, 1e-12);
	EXPECT_EQ(Correlation(Rising, {1, 1, 1, 1, 1}), 0.0) << "a curve that stands still follows nothing";
	EXPECT_EQ(Correlation({1}, {1}), 0.0);
	EXPECT_NEAR(Correlation({0, 1, 0, 1}, {0, 1, 0, 1, 7}), 1.0, 1e-12) << "only the common length counts";
}

TEST(FaceTrack, TheSummaryIsTheJawAndTheMouthOpeningNotABlink)
{
	const std::vector<int16_t> Samples = Tone(2.0, Speech);
	const FLoudness Loudness = FLoudness::FromPcm16(Samples.data(), Samples.size(), 1, Rate, 1.0 / 60);
	const FFaceTrack Face = FaceOf(Loudness, 2.0);
	const FLipSync LipSync = Face.Summarise(Loudness);
	ASSERT_TRUE(LipSync.bHasJaw);
	ASSERT_TRUE(LipSync.bHasMouth);
	EXPECT_EQ(LipSync.Jaw.Name, "CTRL_expressions_jawOpen");
	EXPECT_NEAR(LipSync.Jaw.Peak, 0.7f, 0.02f);
	EXPECT_GT(LipSync.Jaw.Moved(), 0.6f);
	EXPECT_GT(LipSync.Jaw.FollowsLoudness, 0.95);
	// The lips-together curve moved more, but against the voice: the mouth is its opening.
	EXPECT_EQ(LipSync.Mouth.Name, "CTRL_expressions_mouthFunnelDL");
	EXPECT_GT(LipSync.Mouth.FollowsLoudness, 0.95);

	// A face that does not move with the voice shows it.
	FFaceTrack Still;
	for (double Time = 0; Time < 2.0; Time += 1.0 / 30)
	{
		Still.Add(Time, {{"JawOpen", (float)(0.5 + 0.4 * std::sin(Time * 40))}});
	}
	const FLipSync Unrelated = Still.Summarise(Loudness);
	ASSERT_TRUE(Unrelated.bHasJaw);
	EXPECT_FALSE(Unrelated.bHasMouth);
	EXPECT_LT(std::fabs(Unrelated.Jaw.FollowsLoudness), 0.5);
	EXPECT_FALSE(FFaceTrack().Summarise(Loudness).bHasJaw);
}

TEST(FaceTrack, ACurveShowingLateOrMissingAFrameKeepsOneValuePerFrame)
{
	FFaceTrack Face;
	Face.Add(0.0, {{"A", 1.0f}});
	Face.Add(0.1, {{"B", 2.0f}});
	Face.Add(0.2, {{"A", 3.0f}, {"B", 4.0f}});
	EXPECT_EQ(Face.Curve("A"), (std::vector<float>{1.0f, 1.0f, 3.0f}));
	EXPECT_EQ(Face.Curve("B"), (std::vector<float>{0.0f, 2.0f, 4.0f}));
	EXPECT_TRUE(Face.Curve("C").empty());
	EXPECT_EQ(Face.Times().size(), 3u);
}

TEST(FacePlot, ThePictureShowsTheJawHighWhereTheVoiceIsLoud)
{
	const fs::path Dir = fs::temp_directory_path() / ("zaru-plot-" + std::to_string(::getpid()));
	fs::create_directories(Dir);
	const std::vector<int16_t> Samples = Tone(2.0, Speech);
	FPlotSentence Sentence;
	Sentence.Index = 3;
	Sentence.Loudness = FLoudness::FromPcm16(Samples.data(), Samples.size(), 1, Rate, 1.0 / 60);
	const FFaceTrack Face = FaceOf(Sentence.Loudness, 2.0);
	Sentence.Times = Face.Times();
	Sentence.Jaw = Face.Curve("CTRL_expressions_jawOpen");
	Sentence.Mouth = Face.Curve("CTRL_expressions_mouthFunnelDL");
	const std::string Path = (Dir / "session-face.png").string();
	std::string Why;
	ASSERT_TRUE(WriteFacePlot(Path, {Sentence, Sentence}, Why)) << Why;

	// Read back with libpng itself.
	png_image Image{};
	Image.version = PNG_IMAGE_VERSION;
	ASSERT_TRUE(png_image_begin_read_from_file(&Image, Path.c_str())) << Image.message;
	Image.format = PNG_FORMAT_RGBA;
	std::vector<uint8_t> Pixels(PNG_IMAGE_SIZE(Image));
	ASSERT_TRUE(png_image_finish_read(&Image, nullptr, Pixels.data(), 0, nullptr)) << Image.message;
	ASSERT_EQ((int)Image.width, FacePlot::Width);
	ASSERT_EQ((int)Image.height, FacePlot::Height(2));

	auto Is = [&](int X, int Y, FacePlot::FColour C) {
		const uint8_t* P = &Pixels[((size_t)Y * Image.width + X) * 4];
		return P[0] == C.R && P[1] == C.G && P[2] == C.B;
	};
	// The highest jaw pixel of a column, in the first panel; -1 when none.
	auto JawTop = [&](double Time) {
		const int X = FacePlot::Margin + (int)std::lround(Time / 2.0 * (FacePlot::Width - 2 * FacePlot::Margin - 1));
		for (int Y = FacePlot::Margin; Y < FacePlot::Margin + FacePlot::PanelHeight; ++Y)
		{
			if (Is(X, Y, FacePlot::Jaw))
			{
				return Y;
			}
		}
		return -1;
	};
	const int Loud = JawTop(0.75), Quiet = JawTop(0.25);
	ASSERT_GT(Loud, 0);
	ASSERT_GT(Quiet, 0);
	EXPECT_LT(Loud + FacePlot::PanelHeight / 3, Quiet) << "the jaw stands high where the voice is loud";
	// The loudness envelope is drawn under it where the voice is loud, not where it is quiet.
	const int X = FacePlot::Margin + (int)std::lround(0.75 / 2.0 * (FacePlot::Width - 2 * FacePlot::Margin - 1));
	EXPECT_TRUE(Is(X, FacePlot::Margin + FacePlot::PanelHeight - 4, FacePlot::Loudness));
	bool bMouth = false;
	for (size_t i = 0; i + 3 < Pixels.size(); i += 4)
	{
		bMouth = bMouth || (Pixels[i] == FacePlot::Mouth.R && Pixels[i + 1] == FacePlot::Mouth.G && Pixels[i + 2] == FacePlot::Mouth.B);
	}
	EXPECT_TRUE(bMouth);

	EXPECT_FALSE(WriteFacePlot((Dir / "no-such-folder" / "x.png").string(), {Sentence}, Why));
	EXPECT_NE(Why.find("cannot write"), std::string::npos) << Why;
	fs::remove_all(Dir);
}
