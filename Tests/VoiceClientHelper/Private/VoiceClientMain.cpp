// VeskVoiceClient for tests. Arguments: -log -Protocol= -UserInfo= -CofigInfo=
// -Contents= -AudioFile= -OutTime=, each value Base64; -Contents holds UTF-16LE
// JSON ended by a zero unit, the others UTF-8.
//
// VESK_VOICE_HELPER_DUMP=<dir>   writes each decoded value to <dir>/<Switch>.bin,
//                                the raw arguments, one a line, to <dir>/args.txt
//                                and what a read of standard input gave to stdin.txt
// VESK_VOICE_HELPER_MODE=        (empty) one result line per run
//                      noisy     log lines around it (a percent sign, an empty
//                                line, a JSON object, a character cut between two
//                                writes) and the result line cut between two writes
//                      hang      one line, then waits for ever
//                      exit=N    the result line, then exit code N
#include "Misc/Base64.h"
#include "Misc/ProgramFlags.h"
#include "Windows/VeskEspeakVoice.h"

#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
	// Goes straight to the descriptor, without stdio buffering, so each call is handed to the pipe
	// before the next step runs; WriteInTwo depends on that. write() may take only part of the
	// text, so the loop goes on from Done.
	void Write(const std::string& Text)
	{
		size_t Done = 0;
		while (Done < Text.size())
		{
			const ssize_t Written = ::write(STDOUT_FILENO, Text.data() + Done, Text.size() - Done);
			if (Written <= 0)
			{
				return;
			}
			Done += size_t(Written);
		}
	}

	// Two writes far enough apart that the reader sees them in two reads.
	void WriteInTwo(const std::string& Text, size_t Cut)
	{
		Write(Text.substr(0, Cut));
		std::this_thread::sleep_for(std::chrono::milliseconds(300));
		Write(Text.substr(Cut));
	}

	// The string keeps its length from the array, so zero bytes survive; the UTF-16LE of -Contents
	// is full of them.
	std::string Decode(const std::string& Base64)
	{
		TArray<uint8> Bytes;
		FBase64::Decode(FString(Base64.c_str()), Bytes);
		return std::string((const char*)Bytes.GetData(), size_t(Bytes.Num()));
	}

	// Works in two passes: bytes to UTF-16 units up to the first zero unit, then units to code
	// points to UTF-8. An odd last byte is dropped.
	std::string Utf16LeToUtf8(const std::string& Bytes)
	{
		std::u16string Units;
		for (size_t i = 0; i + 1 < Bytes.size(); i += 2)
		{
			// The casts to uint8_t matter where char is signed: a byte from 0x80 up would
			// otherwise spread its sign bit over the high byte.
			const char16_t Unit = char16_t(uint8_t(Bytes[i]) | (uint8_t(Bytes[i + 1]) << 8));
			if (Unit == 0)
			{
				break;
			}
			Units.push_back(Unit);
		}
		std::string Out;
		for (size_t i = 0; i < Units.size(); ++i)
		{
			uint32_t Code = Units[i];
			if (Code >= 0xD800 && Code < 0xDC00 && i + 1 < Units.size())
			{
				// Joins a surrogate pair and steps over its second unit. D83D DE00 gives 0x10000 +
				// (0x3D << 10) + 0x200 = 0x1F600, written below as F0 9F 98 80.
				Code = 0x10000 + ((Code - 0xD800) << 10) + (Units[++i] - 0xDC00);
			}
			if (Code < 0x80)
			{
				Out += char(Code);
			}
			else if (Code < 0x800)
			{
				Out += char(0xC0 | (Code >> 6));
				Out += char(0x80 | (Code & 0x3F));
			}
			else if (Code < 0x10000)
			{
				Out += char(0xE0 | (Code >> 12));
				Out += char(0x80 | ((Code >> 6) & 0x3F));
				Out += char(0x80 | (Code & 0x3F));
			}
			else
			{
				Out += char(0xF0 | (Code >> 18));
				Out += char(0x80 | ((Code >> 12) & 0x3F));
				Out += char(0x80 | ((Code >> 6) & 0x3F));
				Out += char(0x80 | (Code & 0x3F));
			}
		}
		return Out;
	}

	std::string EncodeBase64(const std::string& Text)
	{
		// Base64 is plain ASCII, so narrowing each character loses nothing.
		const FString Encoded = FBase64::Encode((const uint8*)Text.data(), uint32(Text.size()));
		std::string Out;
		for (int32 i = 0; i < Encoded.Len(); ++i)
		{
			Out += char(Encoded[i]);
		}
		return Out;
	}

	bool WriteWav(const std::string& Path, const std::vector<int16_t>& Samples, int SampleRate)
	{
		SF_INFO Info{};
		Info.samplerate = SampleRate;
		Info.channels = 1;
		Info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
		SNDFILE* File = sf_open(Path.c_str(), SFM_WRITE, &Info);
		if (!File)
		{
			return false;
		}
		const sf_count_t Written = sf_write_short(File, Samples.data(), sf_count_t(Samples.size()));
		// Closing completes the WAV header, so the file must be closed before its path goes into
		// the result line.
		sf_close(File);
		return Written == sf_count_t(Samples.size());
	}
}

int main(int Argc, char** Argv)
{
	FVeskProgramFlags Flags;
	Flags.Program = "VeskVoiceClient";
	Flags.Usage = "-log -Protocol=<b64> -UserInfo=<b64> -CofigInfo=<b64> -Contents=<b64> -AudioFile=<b64> -OutTime=<b64>";
	Flags.About = "The tests' stand-in of the outside speech helper: speaks each text of -Contents with espeak-ng into a\n"
				  "WAV file and prints one result line (VESK_VOICE_HELPER_DUMP and VESK_VOICE_HELPER_MODE change that).";
	Flags.Add("-log", "accepted, as the speech client passes it")
		.Add("-Protocol=", "Base64 of the protocol name")
		.Add("-UserInfo=", "Base64 of the user's keys")
		.Add("-CofigInfo=", "Base64 of the synthesis settings (JSON)")
		.Add("-Contents=", "Base64 of the texts (UTF-16LE JSON)")
		.Add("-AudioFile=", "Base64 of the WAV file to write")
		.Add("-OutTime=", "Base64 of the time-out");
	// A negative code means go on; anything else is the exit code, and nothing is decoded or
	// spoken.
	if (const int Code = Flags.Check(Argc, Argv); Code >= 0)
	{
		return Code;
	}
	std::map<std::string, std::string> Values;
	for (int i = 1; i < Argc; ++i)
	{
		const std::string Arg = Argv[i];
		// Only the first '=' splits, so Base64 padding stays in the value. Keys lose their dash,
		// and -log, having no '=', is passed over.
		const size_t Equals = Arg.find('=');
		if (Arg.size() > 1 && Arg[0] == '-' && Equals != std::string::npos)
		{
			Values[Arg.substr(1, Equals - 1)] = Decode(Arg.substr(Equals + 1));
		}
	}
	// The dump comes before the mode is looked at, so a run that hangs leaves its files too. The
	// directory must exist already, as nothing here creates it.
	if (const char* Dump = std::getenv("VESK_VOICE_HELPER_DUMP"); Dump && *Dump)
	{
		std::ofstream Args(std::string(Dump) + "/args.txt", std::ios::binary);
		for (int i = 1; i < Argc; ++i)
		{
			Args << Argv[i] << "\n";
		}
		for (const auto& [Name, Value] : Values)
		{
			std::ofstream(std::string(Dump) + "/" + Name + ".bin", std::ios::binary) << Value;
		}
		char Byte = 0;
		// Only a read of 0 is the end of input. With standard input open but silent, this read
		// blocks and the run stops here.
		std::ofstream(std::string(Dump) + "/stdin.txt") << (::read(STDIN_FILENO, &Byte, 1) == 0 ? "end of file" : "readable");
	}
	const std::string Mode = std::getenv("VESK_VOICE_HELPER_MODE") ? std::getenv("VESK_VOICE_HELPER_MODE") : "";
	if (Mode == "hang")
	{
		Write("VeskVoiceClient: waiting\r\n");
		for (;;)
		{
			::pause();
		}
	}

	// With exceptions off, an empty or broken value parses to a discarded one, which is no object,
	// and the rate falls back to 16000. The key is spelled as the switch is.
	const nlohmann::json Config = nlohmann::json::parse(Values["CofigInfo"], nullptr, false);
	const int SampleRate = Config.is_object() ? Config.value("SampleRate", 16000) : 16000;
	const nlohmann::json Contents = nlohmann::json::parse(Utf16LeToUtf8(Values["Contents"]), nullptr, false);
	nlohmann::json Results = nlohmann::json::array();
	if (Contents.is_array())
	{
		for (const nlohmann::json& Entry : Contents)
		{
			const int Key = Entry.value("Key", 0);
			std::string AudioFile = Values["AudioFile"];
			if (AudioFile.empty())
			{
				// Process id and Key keep simultaneous runs, and entries with different keys, in
				// separate files.
				AudioFile = "/tmp/VeskVoiceClient-" + std::to_string(::getpid()) + "-" + std::to_string(Key) + ".wav";
			}
			std::vector<int16_t> Samples;
			if (VeskSpeakWithEspeak(Entry.value("Value", std::string()), "en", SampleRate, Samples) && WriteWav(AudioFile, Samples, SampleRate))
			{
				// An entry that could not be spoken or written is left out; with none, the line is
				// "[]". The path goes back as Base64: /tmp/a.wav becomes L3RtcC9hLndhdg==.
				Results.push_back({{"Key", Key}, {"Value", EncodeBase64(AudioFile)}});
			}
		}
	}
	const std::string ResultLine = Results.dump() + "\r\n";
	if (Mode == "noisy")
	{
		Write("VeskVoiceClient: 100% of the texts spoken\r\n\r\n");
		Write("{\"Key\":1,\"Value\":\"an object is no result\"}\r\n");
		// Byte 9 falls inside a character: "Gr", two 2-byte letters, "e" and a space make 8 bytes,
		// so the first write ends after one byte of a 3-byte character. The literal is split
		// because "e" would count as a hex digit of \x9F.
		WriteInTwo("Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC\r\n", 9);
		WriteInTwo(ResultLine, ResultLine.size() / 2);
		// No line end here: the output stops in an unfinished line after the result.
		Write("VeskVoiceClient: done");
		return 0;
	}
	Write(ResultLine);
	// rfind at position 0 is a prefix test, and 5 is the length of "exit=". A value that is no
	// number gives exit code 0.
	if (Mode.rfind("exit=", 0) == 0)
	{
		return std::atoi(Mode.c_str() + 5);
	}
	return 0;
}
