// The "lipsync" service of the local cloud over loopback: the face it answers
// an upload with follows the audio's loudness, and no blink opens a sentence.
#include "LocalCloudProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using LocalCloud::FLocalCloudProcess;
using Json = nlohmann::json;

namespace
{
	// At 30 frames a second one frame spans 16000 / 30 samples, which is no whole number: frames
	// take 533 or 534 samples.
	constexpr int Rate = 16000;

	// Quiet, loud from 0.6 s to 1.4 s, quiet again: 3 s of 16-bit mono.
	std::vector<int16_t> Syllables()
	{
		std::vector<int16_t> Samples(3 * Rate);
		for (size_t i = 0; i < Samples.size(); ++i)
		{
			const double Time = (double)i / Rate;
			// The quiet parts are a faint tone rather than silence: the peak is about 328 there
			// and about 16384 in the loud part.
			const double Level = Time >= 0.6 && Time < 1.4 ? 0.5 : 0.01;
			Samples[i] = (int16_t)std::lround(32767.0 * Level * std::sin(2 * 3.14159265358979 * 180 * Time));
		}
		return Samples;
	}

	std::string Wav(const std::vector<int16_t>& Samples)
	{
		// Appends the low Size bytes of Value, lowest first, as WAV wants them: 16 in 4 bytes
		// becomes 10 00 00 00.
		auto Le = [](std::string& Out, uint32_t Value, int Size) {
			for (int i = 0; i < Size; ++i)
			{
				Out.push_back((char)((Value >> (8 * i)) & 0xFF));
			}
		};
		const uint32_t Bytes = (uint32_t)(Samples.size() * 2);
		std::string Out = "RIFF";
		// The RIFF size leaves out its own 8 leading bytes: the header's 44 - 8 = 36 plus the
		// samples, so 96036 for 48000 samples.
		Le(Out, 36 + Bytes, 4);
		Out += "WAVEfmt ";
		Le(Out, 16, 4);
		Le(Out, 1, 2);
		Le(Out, 1, 2);
		Le(Out, Rate, 4);
		// Bytes per second for one channel of 2-byte samples, 32000; the block size and the bits
		// per sample that follow must agree with it.
		Le(Out, Rate * 2, 4);
		Le(Out, 2, 2);
		Le(Out, 16, 2);
		Out += "data";
		Le(Out, Bytes, 4);
		Out.append(reinterpret_cast<const char*>(Samples.data()), Bytes);
		return Out;
	}

	// Pearson correlation, from -1 to 1, which ignores the scale and offset of either series. Both
	// must have the same length and neither may be constant: the divisor would be 0.
	double Correlation(const std::vector<double>& A, const std::vector<double>& B)
	{
		double Ma = 0, Mb = 0;
		for (size_t i = 0; i < A.size(); ++i)
		{
			Ma += A[i] / A.size();
			Mb += B[i] / B.size();
		}
		double Cov = 0, Va = 0, Vb = 0;
		for (size_t i = 0; i < A.size(); ++i)
		{
			Cov += (A[i] - Ma) * (B[i] - Mb);
			Va += (A[i] - Ma) * (A[i] - Ma);
			Vb += (B[i] - Mb) * (B[i] - Mb);
		}
		return Cov / std::sqrt(Va * Vb);
	}
}

TEST(LocalCloudLipsync, TheJawFollowsTheLoudnessAndNoBlinkOpensTheSentence)
{
	FLocalCloudProcess Cloud;
	ASSERT_TRUE(Cloud.Start(R"({"services":{"lipsync":{"kind":"lipsync","fps":30}}})")) << Cloud.Error();
	httplib::Client Client("127.0.0.1", Cloud.Port("lipsync"));
	Client.set_read_timeout(30, 0);
	// The upload below needs this token as its Authorization value, so it has to be fetched first.
	const httplib::Result Token = Client.Post("/dh/api/v1/guest-token", "", "application/json");
	ASSERT_TRUE(Token);
	const std::string Guest = Json::parse(Token->body)["token"].get<std::string>();
	const std::vector<int16_t> Samples = Syllables();
	httplib::MultipartFormDataItems Items = {
		{"json", R"({"data":{},"meta":{}})", "", "application/json"},
		{"audio", Wav(Samples), "speech.wav", "audio/wav"},
	};
	const httplib::Result Reply = Client.Post("/dh/api/v2/atl", httplib::Headers{{"Authorization", Guest}}, Items);
	ASSERT_TRUE(Reply);
	ASSERT_EQ(Reply->status, 200) << Reply->body;
	const Json Face = Json::parse(Reply->body);
	const Json& Names = Face["blendShapesNames"];
	size_t Jaw = 0, Blink = 0;
	for (size_t i = 0; i < Names.size(); ++i)
	{
		Jaw = Names[i] == "JawOpen" ? i : Jaw;
		Blink = Names[i] == "EyeBlinkLeft" ? i : Blink;
	}
	// Index 0 also stands for "not found", so this fails when the blink shape is missing.
	ASSERT_GT(Blink, 0u);
	const Json& Frames = Face["frames"];
	ASSERT_EQ(Frames.size(), 90u);
	std::vector<double> JawValues, Loudness;
	// Stays -1 when no frame blinks, which then fails the check against 1.0 below.
	double FirstBlink = -1;
	for (size_t f = 0; f < Frames.size(); ++f)
	{
		const double Time = Frames[f]["timesec"].get<double>();
		JawValues.push_back(Frames[f]["blendshapes"][Jaw].get<double>());
		double Energy = 0;
		// Multiplying before dividing makes the windows join without gaps: frame 1 covers samples
		// 533 to 1065, and frame 89 ends at 48000.
		for (size_t i = f * Rate / 30; i < (f + 1) * Rate / 30; ++i)
		{
			Energy += (Samples[i] / 32768.0) * (Samples[i] / 32768.0);
		}
		Loudness.push_back(std::sqrt(Energy / (Rate / 30)));
		if (FirstBlink < 0 && Frames[f]["blendshapes"][Blink].get<double>() > 0)
		{
			FirstBlink = Time;
		}
	}
	EXPECT_EQ(Frames[0]["blendshapes"][Blink].get<double>(), 0.0) << "no blink on the first frame";
	EXPECT_GT(FirstBlink, 1.0) << "the eyes blink a while in";
	EXPECT_GT(Correlation(JawValues, Loudness), 0.9);
	EXPECT_EQ(Cloud.Stop(), 0);
}
