// "lipsync": the cloud audio-to-lip-sync service. Hands out guest tokens and
// answers an upload of WAV audio with blend-shape frames whose jaw and mouth
// follow the loudness of that audio, so a face driven by them visibly speaks.
//
// Config entry: {"kind": "lipsync", "port": 0, "fps": 30, "token": "..."}
// (fps defaults to 30; without "token" each guest-token request draws a new
// random one). Uploads must carry a token this service issued (or the
// configured one) in "Authorization", else 401.
#include "HttpService.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace LocalCloud
{
	namespace
	{
		// Mono samples in -1..1 and their rate, read from a RIFF WAV file.
		struct FDecodedAudio
		{
			int SampleRate = 0;
			std::vector<float> Samples;
		};

		uint32_t ReadLE(const std::string& Bytes, size_t Offset, int Size)
		{
			uint32_t Value = 0;
			for (int i = 0; i < Size; ++i)
			{
				Value |= uint32_t(uint8_t(Bytes[Offset + i])) << (8 * i);
			}
			return Value;
		}

		// PCM 8, 16, 24 or 32 bit and 32-bit float; channels are averaged.
		bool DecodeWav(const std::string& Bytes, FDecodedAudio& Out, std::string& Why)
		{
			if (Bytes.size() < 12 || Bytes.compare(0, 4, "RIFF") != 0 || Bytes.compare(8, 4, "WAVE") != 0)
			{
				Why = "audio is not a RIFF WAVE file";
				return false;
			}
			int Format = 0, Channels = 0, Bits = 0;
			size_t Offset = 12;
			while (Offset + 8 <= Bytes.size())
			{
				const std::string Id = Bytes.substr(Offset, 4);
				const size_t Size = ReadLE(Bytes, Offset + 4, 4);
				const size_t Body = Offset + 8;
				const size_t Available = std::min(Size, Bytes.size() - Body);
				if (Id == "fmt " && Available >= 16)
				{
					Format = int(ReadLE(Bytes, Body, 2));
					Channels = int(ReadLE(Bytes, Body + 2, 2));
					Out.SampleRate = int(ReadLE(Bytes, Body + 4, 4));
					Bits = int(ReadLE(Bytes, Body + 14, 2));
					if (Format == 0xFFFE && Available >= 26)
					{
						Format = int(ReadLE(Bytes, Body + 24, 2));
					}
				}
				else if (Id == "data")
				{
					if (Channels <= 0 || Out.SampleRate <= 0 || (Format != 1 && Format != 3) || Bits % 8 != 0 || Bits < 8 || Bits > 32 || (Format == 3 && Bits != 32))
					{
						Why = "unsupported WAV format";
						return false;
					}
					const size_t Width = size_t(Bits / 8);
					const size_t FrameBytes = Width * size_t(Channels);
					const size_t Count = Available / FrameBytes;
					Out.Samples.resize(Count);
					for (size_t i = 0; i < Count; ++i)
					{
						double Sum = 0;
						for (int c = 0; c < Channels; ++c)
						{
							const size_t At = Body + i * FrameBytes + size_t(c) * Width;
							const uint32_t Raw = ReadLE(Bytes, At, int(Width));
							double Value;
							if (Format == 3)
							{
								float F;
								std::memcpy(&F, &Raw, 4);
								Value = F;
							}
							else if (Width == 1)
							{
								Value = (double(Raw) - 128.0) / 128.0;
							}
							else
							{
								const int Shift = 32 - Bits;
								const int32_t Signed = int32_t(Raw << Shift) >> Shift;
								Value = double(Signed) / double(1u << (Bits - 1));
							}
							Sum += Value;
						}
						Out.Samples[i] = float(Sum / Channels);
					}
					return true;
				}
				Offset = Body + Size + (Size & 1);
			}
			Why = "WAV file has no data chunk";
			return false;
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
				Start = Next + 2;
			}
			return false;
		}

		const std::vector<std::string> BlendShapeNames = {
			"JawOpen", "MouthClose", "MouthFunnel", "MouthPucker", "MouthSmileLeft", "MouthSmileRight", "MouthStretchLeft", "MouthStretchRight",
			"MouthLowerDownLeft", "MouthLowerDownRight", "MouthUpperUpLeft", "MouthUpperUpRight", "EyeBlinkLeft", "EyeBlinkRight"};
		const std::vector<std::string> BoneNames = {"head01_bind", "r_eye_bind", "l_eye_bind"};

		// One frame per 1/fps of audio; loudness (RMS, scaled so normal speech
		// reaches the top) opens the jaw, rounds and stretches the mouth; the
		// lips close between syllables; the eyes blink now and then.
		Json MakeAnimation(const FDecodedAudio& Audio, int Fps)
		{
			const uint64_t Rate = uint64_t(Audio.SampleRate);
			const size_t FrameCount = std::max<size_t>(1, size_t((uint64_t(Audio.Samples.size()) * uint64_t(Fps) + Rate - 1) / Rate));
			Json Frames = Json::array();
			double Previous = 0;
			for (size_t f = 0; f < FrameCount; ++f)
			{
				double Energy = 0;
				const size_t Begin = size_t(uint64_t(f) * Rate / uint64_t(Fps));
				const size_t End = std::min(Audio.Samples.size(), size_t(uint64_t(f + 1) * Rate / uint64_t(Fps)));
				for (size_t i = Begin; i < End; ++i)
				{
					Energy += double(Audio.Samples[i]) * Audio.Samples[i];
				}
				const double Rms = End > Begin ? std::sqrt(Energy / double(End - Begin)) : 0.0;
				const double Level = std::clamp(Rms * 4.0, 0.0, 1.0);
				const double Smoothed = 0.6 * Level + 0.4 * Previous;
				Previous = Smoothed;
				const double Time = double(f) / Fps;
				const double Wobble = 0.5 + 0.5 * std::sin(Time * 11.0);
				const bool bBlink = std::fmod(Time, 3.7) < 0.12;
				auto Round = [](double Percent) { return std::round(Percent * 1000.0) / 1000.0; };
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

		class FLipsyncService : public FHttpService
		{
		public:
			explicit FLipsyncService(const FServiceContext& Context)
				: FHttpService(Context)
			{
				Fps = Config.value("fps", 30);
				FixedToken = Config.value("token", std::string());
				if (!FixedToken.empty())
				{
					Issued.insert(FixedToken);
				}
			}

		protected:
			void RegisterRoutes() override
			{
				Route("POST", "/dh/api/v1/guest-token", [this](const httplib::Request& Request, httplib::Response& Response) {
					const std::string Token = FixedToken.empty() ? NewToken() : FixedToken;
					{
						std::lock_guard<std::mutex> Lock(Mutex);
						Issued.insert(Token);
					}
					Response.set_content(Json{{"token", Token}}.dump(), "application/json");
				});
				for (const char* Path : {"/dh/api/v2/atl", "/dh/api/v1/atl_stream"})
				{
					Route("POST", Path, [this](const httplib::Request& Request, httplib::Response& Response) { Upload(Request, Response); });
				}
			}

		private:
			static std::string NewToken()
			{
				unsigned char Bytes[16];
				RAND_bytes(Bytes, sizeof(Bytes));
				static const char* Hex = "0123456789abcdef";
				std::string Token = "guest-";
				for (unsigned char B : Bytes)
				{
					Token += Hex[B >> 4];
					Token += Hex[B & 15];
				}
				return Token;
			}

			void Fail(httplib::Response& Response, int Status, const std::string& Why)
			{
				Response.status = Status;
				Response.set_content(Json{{"error", Why}}.dump(), "application/json");
			}

			void Upload(const httplib::Request& Request, httplib::Response& Response)
			{
				const std::string Token = Request.get_header_value("Authorization");
				{
					std::lock_guard<std::mutex> Lock(Mutex);
					if (Token.empty() || !Issued.count(Token))
					{
						Fail(Response, 401, "unknown guest token");
						return;
					}
				}
				const std::string ContentType = Request.get_header_value("Content-Type");
				const std::string BoundaryMark = "boundary=";
				const size_t At = ContentType.find(BoundaryMark);
				if (ContentType.rfind("multipart/form-data", 0) != 0 || At == std::string::npos)
				{
					Fail(Response, 400, "expected multipart/form-data with a boundary");
					return;
				}
				const std::string Boundary = ContentType.substr(At + BoundaryMark.size());
				// cpp-httplib may already have split a multipart body into files.
				std::string JsonPart, AudioPart;
				const bool bFromFiles = Request.body.empty() && Request.has_file("json") && Request.has_file("audio");
				if (bFromFiles)
				{
					JsonPart = Request.get_file_value("json").content;
					AudioPart = Request.get_file_value("audio").content;
				}
				else if (!FindPart(Request.body, Boundary, "json", JsonPart) || !FindPart(Request.body, Boundary, "audio", AudioPart))
				{
					Fail(Response, 400, "multipart body needs the parts json and audio");
					return;
				}
				const Json Envelope = Json::parse(JsonPart, nullptr, false);
				if (Envelope.is_discarded() || !Envelope.contains("data") || !Envelope.contains("meta"))
				{
					Fail(Response, 400, "json part is not the request envelope");
					return;
				}
				FDecodedAudio Audio;
				std::string Why;
				if (!DecodeWav(AudioPart, Audio, Why))
				{
					Fail(Response, 400, Why);
					return;
				}
				Response.set_content(MakeAnimation(Audio, std::max(1, Fps)).dump(), "application/json");
			}

			int Fps = 30;
			std::string FixedToken;
			std::mutex Mutex;
			std::set<std::string> Issued;
		};
	}

	LOCALCLOUD_REGISTER_SERVICE("lipsync", [](const FServiceContext& Context) { return std::make_unique<FLipsyncService>(Context); });
}
