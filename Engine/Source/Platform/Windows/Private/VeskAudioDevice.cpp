/*
 * Parses WAV bytes into a format and samples, and plays them on ALSA's default device or on a null
 * device that waits out the sound's length and records it. Play lowers the stop flag, chooses the
 * device and blocks; Stop, from another thread, raises the flag, which ALSA playback polls between
 * chunks and the null device waits on. The flag is shared by all playbacks, so Stop is not tied to
 * one sound. Once the default device fails to open, the process stays on the null device.
 */
#include "Windows/VeskAudioDevice.h"
#include "Containers/StringConv.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace
{
	std::mutex GDeviceMutex;
	std::condition_variable GStopWake;
	// Raised by Stop, lowered when the next playback starts.
	bool GStopRequested = false;
	// Filled by the null device alone; sounds that went out through ALSA are not listed. Guarded
	// by GDeviceMutex, like the stop flag.
	TArray<FVeskPlayedSound> GPlayed;

	// Little-endian: the bytes 44 AC 00 00 read as 44100. The caller has to make sure that Offset
	// + Size lies inside the array and that Size is at most 4.
	uint32 ReadLE(const TArray<uint8>& Bytes, int32 Offset, int32 Size)
	{
		uint32 Value = 0;
		for (int32 i = 0; i < Size; ++i)
		{
			Value |= (uint32)Bytes[Offset + i] << (8 * i);
		}
		return Value;
	}

	// ALSA's own messages go nowhere: a machine without a sound card would
	// otherwise get a screenful of them on every try.
	void QuietAlsaError(const char*, int, const char*, int, const char*, ...)
	{
	}

	// Set once ALSA's default device could not be opened: every later sound
	// goes to the null device without trying again.
	std::atomic<bool> GAlsaMissing{false};
	std::mutex GFallbackMutex;
	std::string GFallbackReason;

	// Returns true for a sound cut short by Stop as well as for one played to its end. Of the
	// failures, only a device that cannot be opened sets GAlsaMissing, which is how Play tells it
	// from a refused format or a failed write.
	bool PlayOnAlsa(const FVeskWaveData& Wave)
	{
		snd_pcm_format_t Format = SND_PCM_FORMAT_UNKNOWN;
		if (Wave.FormatTag == 3)
		{
			Format = SND_PCM_FORMAT_FLOAT_LE;
		}
		else
		{
			switch (Wave.BitsPerSample)
			{
			case 8: Format = SND_PCM_FORMAT_U8; break;
			case 16: Format = SND_PCM_FORMAT_S16_LE; break;
			case 24: Format = SND_PCM_FORMAT_S24_3LE; break;
			case 32: Format = SND_PCM_FORMAT_S32_LE; break;
			default: return false;
			}
		}
		snd_pcm_t* Pcm = nullptr;
		FVeskAudioDevice::SilenceAlsaErrors();
		if (const int Error = snd_pcm_open(&Pcm, "default", SND_PCM_STREAM_PLAYBACK, 0); Error < 0)
		{
			std::lock_guard<std::mutex> Lock(GFallbackMutex);
			if (!GAlsaMissing.exchange(true))
			{
				GFallbackReason = std::string("ALSA's default device cannot be opened (") + snd_strerror(Error) + "): sound goes to the null device";
				std::fprintf(stderr, "Warning: %s\n", GFallbackReason.c_str());
			}
			return false;
		}
		if (snd_pcm_set_params(Pcm, Format, SND_PCM_ACCESS_RW_INTERLEAVED, (unsigned)Wave.Channels, (unsigned)Wave.SampleRate, 1, 100000) < 0)
		{
			snd_pcm_close(Pcm);
			return false;
		}
		const int32 FrameBytes = Wave.Channels * (Wave.BitsPerSample / 8);
		// Rounded down, so a partial frame at the end of the data is not played.
		const snd_pcm_uframes_t Total = (snd_pcm_uframes_t)(Wave.Samples.Num() / FrameBytes);
		snd_pcm_uframes_t Done = 0;
		bool bOk = true;
		while (Done < Total)
		{
			{
				std::lock_guard<std::mutex> Lock(GDeviceMutex);
				if (GStopRequested)
				{
					break;
				}
			}
			// About a twentieth of a second per write, so the stop flag is looked at often: 2206
			// frames at 44100 Hz. The + 1 keeps the chunk above zero at rates below 20 Hz, where
			// the loop would otherwise never advance.
			const snd_pcm_uframes_t Chunk = std::min<snd_pcm_uframes_t>(Total - Done, (snd_pcm_uframes_t)(Wave.SampleRate / 20 + 1));
			snd_pcm_sframes_t Written = snd_pcm_writei(Pcm, Wave.Samples.GetData() + Done * FrameBytes, Chunk);
			if (Written < 0)
			{
				// A successful recovery returns 0, so Done stays put and the same chunk is written
				// again.
				Written = snd_pcm_recover(Pcm, (int)Written, 1);
			}
			if (Written < 0)
			{
				bOk = false;
				break;
			}
			Done += (snd_pcm_uframes_t)Written;
		}
		if (bOk)
		{
			// Blocks until the frames already handed to ALSA have been played; closing at once
			// could cut off the end of the sound.
			snd_pcm_drain(Pcm);
		}
		snd_pcm_close(Pcm);
		return bOk;
	}
}

double FVeskWaveData::GetSeconds() const
{
	const int32 FrameBytes = Channels * (BitsPerSample / 8);
	// Guards both divisions below. With 16-bit stereo at 44100 Hz a frame is 4 bytes, so 176400
	// bytes last one second.
	if (FrameBytes <= 0 || SampleRate <= 0)
	{
		return 0.0;
	}
	return double(Samples.Num() / FrameBytes) / double(SampleRate);
}

// Walks the chunks after the 12-byte header and finishes at the first data chunk, so the format
// chunk has to come before it. On failure Out may already hold the format fields.
bool FVeskWaveData::Parse(const TArray<uint8>& Bytes, FVeskWaveData& Out)
{
	if (Bytes.Num() < 12 || std::memcmp(Bytes.GetData(), "RIFF", 4) != 0 || std::memcmp(Bytes.GetData() + 8, "WAVE", 4) != 0)
	{
		return false;
	}
	bool bFormat = false;
	int32 Offset = 12;
	while (Offset + 8 <= Bytes.Num())
	{
		const uint32 Size = ReadLE(Bytes, Offset + 4, 4);
		const int32 Body = Offset + 8;
		// A chunk may claim more bytes than are left. A data chunk that claims 1000 with 600
		// present is read as 600.
		const int32 Available = (int32)std::min<int64>((int64)Size, (int64)(Bytes.Num() - Body));
		if (std::memcmp(Bytes.GetData() + Offset, "fmt ", 4) == 0 && Available >= 16)
		{
			Out.FormatTag = (int32)ReadLE(Bytes, Body, 2);
			Out.Channels = (int32)ReadLE(Bytes, Body + 2, 2);
			Out.SampleRate = (int32)ReadLE(Bytes, Body + 4, 4);
			Out.BitsPerSample = (int32)ReadLE(Bytes, Body + 14, 2);
			// 0xFFFE marks the extensible format; the actual tag is the first two bytes of the
			// subformat, 24 bytes into the body.
			if (Out.FormatTag == 0xFFFE && Available >= 26)
			{
				Out.FormatTag = (int32)ReadLE(Bytes, Body + 24, 2);
			}
			bFormat = true;
		}
		else if (std::memcmp(Bytes.GetData() + Offset, "data", 4) == 0)
		{
			const bool bPcm = Out.FormatTag == 1 && (Out.BitsPerSample == 8 || Out.BitsPerSample == 16 || Out.BitsPerSample == 24 || Out.BitsPerSample == 32);
			const bool bFloat = Out.FormatTag == 3 && Out.BitsPerSample == 32;
			// A rate of 2^31 or more has turned negative in the cast to int32 and is refused here
			// too.
			if (!bFormat || Out.Channels <= 0 || Out.SampleRate <= 0 || !(bPcm || bFloat))
			{
				return false;
			}
			Out.Samples.SetNum(Available);
			if (Available > 0)
			{
				std::memcpy(Out.Samples.GetData(), Bytes.GetData() + Body, (size_t)Available);
			}
			return true;
		}
		// Sizes come from the file: the next chunk is found in 64 bits and
		// only while it lies inside the bytes present.
		const int64 Next = (int64)Body + (int64)Size + (int64)(Size & 1);
		if (Next > (int64)Bytes.Num())
		{
			break;
		}
		// Next is no greater than the array's length, so it fits int32. Chunks are padded to an
		// even size: a body at 20 with size 5 puts the next chunk at 26.
		Offset = (int32)Next;
	}
	return false;
}

bool FVeskAudioDevice::IsNullDevice()
{
	const char* Choice = std::getenv("VESK_AUDIO_DEVICE");
	return Choice && std::strcmp(Choice, "null") == 0;
}

bool FVeskAudioDevice::Play(const FString& Path, const FVeskWaveData& Wave)
{
	{
		std::lock_guard<std::mutex> Lock(GDeviceMutex);
		GStopRequested = false;
	}
	if (!IsNullDevice() && !GAlsaMissing.load())
	{
		const bool bPlayed = PlayOnAlsa(Wave);
		if (bPlayed || !GAlsaMissing.load())
		{
			return bPlayed;
		}
		// No device at all: this sound and every later one on the null device.
	}
	const double Seconds = Wave.GetSeconds();
	std::unique_lock<std::mutex> Lock(GDeviceMutex);
	// The predicate covers spurious wakeups and a Stop that arrives before the wait begins. The
	// result is the flag itself, so true means the sound was cut short.
	const bool bStopped = GStopWake.wait_for(Lock, std::chrono::duration<double>(Seconds), [] { return GStopRequested; });
	FVeskPlayedSound Played;
	Played.Path = Path;
	Played.Seconds = Seconds;
	Played.bCompleted = !bStopped;
	GPlayed.Add(Played);
	return true;
}

void FVeskAudioDevice::SilenceAlsaErrors()
{
	static std::once_flag Once;
	std::call_once(Once, [] { snd_lib_error_set_handler(&QuietAlsaError); });
}

bool FVeskAudioDevice::IsPlayingOnNullDevice()
{
	return IsNullDevice() || GAlsaMissing.load();
}

FString FVeskAudioDevice::GetFallbackReason()
{
	std::lock_guard<std::mutex> Lock(GFallbackMutex);
	return FString(UTF8_TO_TCHAR(GFallbackReason.c_str()));
}

void FVeskAudioDevice::Stop()
{
	{
		std::lock_guard<std::mutex> Lock(GDeviceMutex);
		GStopRequested = true;
	}
	GStopWake.notify_all();
}

TArray<FVeskPlayedSound> FVeskAudioDevice::GetPlayed()
{
	std::lock_guard<std::mutex> Lock(GDeviceMutex);
	return GPlayed;
}

void FVeskAudioDevice::ClearPlayed()
{
	std::lock_guard<std::mutex> Lock(GDeviceMutex);
	GPlayed.Empty();
}
