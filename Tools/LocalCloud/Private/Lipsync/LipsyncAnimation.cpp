// Audio in, face frames out: what the lip-sync and vendor services answer an upload with.
#include "LipsyncAnimation.h"

#include "Windows/VeskAudioDevice.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace LocalCloud::Lipsync
{
	namespace
	{
		// Turns an uploaded WAV file into the JSON of a face animation, and keeps the guest tokens
		// that a service gives out and later checks. FindPart cuts one field out of a multipart
		// body, DecodeUpload passes such a field to DecodeWav and turns a failure into a 400
		// answer, and MakeAnimation computes frames from the decoded mono samples. The animation
		// depends on nothing but the samples, their rate and the frame rate, so equal input gives
		// equal output. FGuestTokens is the one piece with shared state, a set of tokens behind a
		// mutex.
		const std::vector<std::string> BlendShapeNames = {
			"JawOpen", "MouthClose", "MouthFunnel", "MouthPucker", "MouthSmileLeft", "MouthSmileRight", "MouthStretchLeft", "MouthStretchRight",
			"MouthLowerDownLeft", "MouthLowerDownRight", "MouthUpperUpLeft", "MouthUpperUpRight", "EyeBlinkLeft", "EyeBlinkRight"};
		// The order is a contract: each frame's "bones" array in MakeAnimation holds its angles in
		// this same order, head first, then the two eyes.
		const std::vector<std::string> BoneNames = {"head01_bind", "r_eye_bind", "l_eye_bind"};
		// In seconds. With the 3.7 s period used in MakeAnimation, blinks start at 1.8, 5.5 and
		// 9.2.
		constexpr double FirstBlink = 1.8;
	}

	FGuestTokens::FGuestTokens(std::string InFixedToken)
		: FixedToken(std::move(InFixedToken))
	{
		if (!FixedToken.empty())
		{
			// A configured token counts as issued from the start, so IsIssued accepts it before
			// the first call of Issue.
			Issued.insert(FixedToken);
		}
	}

	// With a fixed token every call returns that same one, and inserting it again changes nothing.
	// Otherwise the token is "guest-" and 32 hex digits, and it stays valid as long as this object
	// lives.
	std::string FGuestTokens::Issue()
	{
		std::string Token = FixedToken;
		if (Token.empty())
		{
			unsigned char Bytes[16];
			RAND_bytes(Bytes, sizeof(Bytes));
			static const char* Hex = "0123456789abcdef";
			Token = "guest-";
			for (unsigned char B : Bytes)
			{
				Token += Hex[B >> 4];
				Token += Hex[B & 15];
			}
		}
		std::lock_guard<std::mutex> Lock(Mutex);
		Issued.insert(Token);
		return Token;
	}

	bool FGuestTokens::IsIssued(const std::string& Token) const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return !Token.empty() && Issued.count(Token) > 0;
	}

	void Fail(httplib::Response& Response, int Status, const std::string& Why)
	{
		Response.status = Status;
		Response.set_content(Json{{"error", Why}}.dump(), "application/json");
	}

	bool DecodeUpload(const std::string& AudioPart, FDecodedAudio& Out, httplib::Response& Response)
	{
		std::string Why;
		if (!DecodeWav(AudioPart, Out, Why))
		{
			Fail(Response, 400, Why);
			return false;
		}
		return true;
	}

	// Read as playback reads it; channels are averaged.
	bool DecodeWav(const std::string& Bytes, FDecodedAudio& Out, std::string& Why)
	{
		// The length test must come first: compare(8, ...) throws on a string shorter than 8
		// bytes.
		if (Bytes.size() < 12 || Bytes.compare(0, 4, "RIFF") != 0 || Bytes.compare(8, 4, "WAVE") != 0)
		{
			Why = "audio is not a RIFF WAVE file";
			return false;
		}
		TArray<uint8> File;
		File.Append(reinterpret_cast<const uint8*>(Bytes.data()), int32(Bytes.size()));
		FVeskWaveData Wave;
		if (!FVeskWaveData::Parse(File, Wave))
		{
			Why = "unsupported WAV format or no data chunk";
			return false;
		}
		const int32 Width = Wave.BitsPerSample / 8;
		const int32 FrameBytes = Width * Wave.Channels;
		// Whole frames only: 16-bit stereo has 4-byte frames, so 10 bytes give 2 samples and the
		// last 2 bytes are dropped.
		const int32 Count = Wave.Samples.Num() / FrameBytes;
		const uint8* Data = Wave.Samples.GetData();
		Out.SampleRate = Wave.SampleRate;
		Out.Samples.resize(size_t(Count));
		for (int32 i = 0; i < Count; ++i)
		{
			double Sum = 0;
			for (int32 c = 0; c < Wave.Channels; ++c)
			{
				const uint8* At = Data + size_t(i) * size_t(FrameBytes) + size_t(c) * size_t(Width);
				uint32_t Raw = 0;
				for (int32 k = 0; k < Width; ++k)
				{
					// Little-endian: the bytes 34 12 become 0x1234.
					Raw |= uint32_t(At[k]) << (8 * k);
				}
				double Value;
				if (Wave.FormatTag == 3)
				{
					float F;
					std::memcpy(&F, &Raw, 4);
					Value = F;
				}
				else if (Width == 1)
				{
					// 8-bit samples are unsigned around 128: 0 gives -1, 128 gives 0, 255 gives
					// about 0.992.
					Value = (double(Raw) - 128.0) / 128.0;
				}
				else
				{
					const int Shift = 32 - Wave.BitsPerSample;
					// Moves the sample's sign bit to bit 31 and shifts back, which copies the sign
					// down. The 24-bit value 0xFFFFFF becomes -1 instead of 16777215.
					const int32_t Signed = int32_t(Raw << Shift) >> Shift;
					Value = double(Signed) / double(1u << (Wave.BitsPerSample - 1));
				}
				Sum += Value;
			}
			Out.Samples[size_t(i)] = float(Sum / Wave.Channels);
		}
		return true;
	}

	// The bytes of one part of the upload's multipart body, found by its name.
	bool FindPart(const std::string& Body, const std::string& Boundary, const std::string& PartName, std::string& Out)
	{
		const std::string Delimiter = "--" + Boundary;
		const std::string NameMark = "name=\"" + PartName + "\"";
		size_t Start = Body.find(Delimiter);
		while (Start != std::string::npos)
		{
			const size_t HeaderStart = Start + Delimiter.size();
			const size_t HeaderEnd = Body.find("\r\n\r\n", HeaderStart);
			if (HeaderEnd == std::string::npos)
			{
				return false;
			}
			// The line break before the delimiter belongs to the delimiter, so it is searched for
			// together with it and stays out of the part's bytes.
			const size_t Next = Body.find("\r\n" + Delimiter, HeaderEnd + 4);
			if (Next == std::string::npos)
			{
				return false;
			}
			if (Body.substr(HeaderStart, HeaderEnd - HeaderStart).find(NameMark) != std::string::npos)
			{
				Out = Body.substr(HeaderEnd + 4, Next - (HeaderEnd + 4));
				return true;
			}
			// Skips the line break, so Start is again at a delimiter: the one that ends this part
			// also opens the next.
			Start = Next + 2;
		}
		return false;
	}

	// One frame per 1/fps of audio; loudness (RMS, scaled so normal speech
	// reaches the top) opens the jaw, rounds and stretches the mouth; the
	// lips close between syllables; the eyes blink now and then.
	Json MakeAnimation(const FDecodedAudio& Audio, int Fps)
	{
		const uint64_t Rate = uint64_t(Audio.SampleRate);
		// Rounds up, so a rest of audio gets its own frame: at 16000 Hz and 30 fps, 24000 samples
		// give 45 frames and 24001 give 46. Empty audio still gives one frame.
		const size_t FrameCount = std::max<size_t>(1, size_t((uint64_t(Audio.Samples.size()) * uint64_t(Fps) + Rate - 1) / Rate));
		Json Frames = Json::array();
		double Previous = 0;
		for (size_t f = 0; f < FrameCount; ++f)
		{
			double Energy = 0;
			// Both bounds are computed from the frame number, so rounding does not add up: at
			// 16000 Hz and 30 fps the frames start at 0, 533, 1066 and 1600.
			const size_t Begin = size_t(uint64_t(f) * Rate / uint64_t(Fps));
			const size_t End = std::min(Audio.Samples.size(), size_t(uint64_t(f + 1) * Rate / uint64_t(Fps)));
			for (size_t i = Begin; i < End; ++i)
			{
				Energy += double(Audio.Samples[i]) * Audio.Samples[i];
			}
			const double Rms = End > Begin ? std::sqrt(Energy / double(End - Begin)) : 0.0;
			const double Level = std::clamp(Rms * 4.0, 0.0, 1.0);
			// Softens jumps between frames: full loudness after silence gives 0.6, 0.84, 0.936.
			// Since it works per frame, a higher Fps makes the mouth react faster.
			const double Smoothed = 0.6 * Level + 0.4 * Previous;
			Previous = Smoothed;
			const double Time = double(f) / Fps;
			const double Wobble = 0.5 + 0.5 * std::sin(Time * 11.0);
			// The first blink comes a while in, never on the first frame, where
			// it would stand for the whole face of a short sentence.
			const bool bBlink = Time >= FirstBlink && std::fmod(Time - FirstBlink, 3.7) < 0.12;
			auto Round = [](double Percent) { return std::round(Percent * 1000.0) / 1000.0; };
			// Percentages in the order of BlendShapeNames; a change to one list needs the same
			// change in the other.
			const std::vector<double> Weights = {
				Round(100.0 * Smoothed),                          // JawOpen
				Round(100.0 * (Smoothed < 0.08 ? 0.3 : 0.05)),   // MouthClose
				Round(60.0 * Smoothed * Wobble),                  // MouthFunnel
				Round(40.0 * Smoothed * (1.0 - Wobble)),          // MouthPucker
				Round(15.0 * Smoothed), Round(15.0 * Smoothed),   // MouthSmile L/R
				Round(30.0 * Smoothed * (1.0 - Wobble)), Round(30.0 * Smoothed * (1.0 - Wobble)),
				Round(50.0 * Smoothed), Round(50.0 * Smoothed),   // MouthLowerDown L/R
				Round(35.0 * Smoothed), Round(35.0 * Smoothed),   // MouthUpperUp L/R
				bBlink ? 100.0 : 0.0, bBlink ? 100.0 : 0.0,       // EyeBlink L/R
			};
			const double Nod = Round(3.0 * Smoothed * std::sin(Time * 2.0));
			// Both eyes get the same angle and so turn together. Unlike the nod, the sway of head
			// and eyes does not depend on loudness and goes on in silence.
			Json Bones = Json::array({
				Json{{"eul", {Nod, 0.0, Round(2.0 * std::sin(Time * 0.7))}}},
				Json{{"eul", {0.0, Round(1.5 * std::sin(Time * 1.3)), 0.0}}},
				Json{{"eul", {0.0, Round(1.5 * std::sin(Time * 1.3)), 0.0}}},
			});
			Frames.push_back(Json{{"timesec", Time}, {"blendshapes", Weights}, {"bones", Bones}});
		}
		return Json{
			{"version", "1.0"},
			{"platform", "unreal"},
			{"fps", Fps},
			{"blendShapesNames", BlendShapeNames},
			{"bonesNames", BoneNames},
			{"frames", Frames},
		};
	}
}
