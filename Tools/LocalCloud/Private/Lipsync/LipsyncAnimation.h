// Audio in, face frames out, shared by the services that answer lip-sync uploads.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace LocalCloud::Lipsync
{
	using Json = nlohmann::ordered_json;

	// Mono samples in -1..1 and their rate, read from a RIFF WAV file.
	struct FDecodedAudio
	{
		int SampleRate = 0;
		std::vector<float> Samples;
	};

	// The guest tokens a service handed out: a fixed one when configured,
	// else a new random one per request. Thread-safe.
	class FGuestTokens
	{
	public:
		explicit FGuestTokens(std::string InFixedToken);
		std::string Issue();
		bool IsIssued(const std::string& Token) const;

	private:
		const std::string FixedToken;
		mutable std::mutex Mutex;
		std::set<std::string> Issued;
	};

	// PCM 8, 16, 24 or 32 bit and 32-bit float, read as playback reads WAV
	// files (FVeskWaveData); channels are averaged.
	bool DecodeWav(const std::string& Bytes, FDecodedAudio& Out, std::string& Why);

	// An upload's error answer: Status with {"error": Why}.
	void Fail(httplib::Response& Response, int Status, const std::string& Why);
	// DecodeWav of the uploaded audio field of a multipart body; when it does not read, answers 400
	// with the reason and returns false.
	bool DecodeUpload(const std::string& AudioPart, FDecodedAudio& Out, httplib::Response& Response);

	// The bytes of one field of a multipart body, found by its name.
	bool FindPart(const std::string& Body, const std::string& Boundary, const std::string& PartName, std::string& Out);

	// One frame per 1/fps of audio; loudness opens the jaw, rounds and
	// stretches the mouth; the lips close between syllables; the eyes blink
	// now and then. The reply's whole JSON object.
	Json MakeAnimation(const FDecodedAudio& Audio, int Fps);
}
