/*
 * Supplies 16-bit interleaved recording bytes at the rate and channel count asked for. The
 * constructor settles on one source: ALSA's default capture device, else the WAV file named by
 * VESK_MIC_FILE, else silence. Read fills the caller's whole buffer from any of them, with zeros
 * where there is no sound, so callers get no short reads. A file is converted in full up front and
 * handed out piece by piece through Position.
 */
#include "Windows/VeskMicrophone.h"
#include "Windows/VeskAudioDevice.h"

#include "Containers/StringConv.h"
#include "Misc/FileHelper.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
	// Sample rates a microphone file may declare. The output is sized from the
	// ratio of the opened rate to the file's, so a file that claims a rate of a
	// few hertz would ask for gigabytes; such a file is not read (silence).
	constexpr int32 MinFileRate = 1000;
	constexpr int32 MaxFileRate = 768000;

	// The file's samples in the opened format: 16-bit, the opened rate and channel count.
	bool LoadMicFile(const char* Path, int32 SampleRate, int32 Channels, std::vector<int16>& Out)
	{
		TArray<uint8> Bytes;
		FVeskWaveData Wave;
		if (!FFileHelper::LoadFileToArray(Bytes, UTF8_TO_TCHAR(Path)) || !FVeskWaveData::Parse(Bytes, Wave) || Wave.FormatTag != 1 || Wave.BitsPerSample != 16 ||
			Wave.Channels <= 0 || Wave.SampleRate < MinFileRate || Wave.SampleRate > MaxFileRate)
		{
			return false;
		}
		const int32 Frames = Wave.Samples.Num() / (2 * Wave.Channels);
		// Averages the channels of one frame: 100 and 300 give 200. Each sample is put together
		// from two bytes, low byte first, and the cast to int16 brings back its sign.
		auto Mono = [&Wave](int32 Frame) {
			int32 Sum = 0;
			for (int32 C = 0; C < Wave.Channels; ++C)
			{
				const int32 At = (Frame * Wave.Channels + C) * 2;
				Sum += (int16)(Wave.Samples[At] | (Wave.Samples[At + 1] << 8));
			}
			return (double)Sum / Wave.Channels;
		};
		// File frames per output frame: a 48000 Hz file opened at 16000 Hz gives 3, so 4800 frames
		// become 1600.
		const double Step = (double)Wave.SampleRate / (double)SampleRate;
		const int64 OutFrames = Frames > 0 ? (int64)((double)Frames / Step) : 0;
		Out.reserve((size_t)(OutFrames * Channels));
		for (int64 i = 0; i < OutFrames; ++i)
		{
			const double At = (double)i * Step;
			const int32 A = std::min(Frames - 1, (int32)At);
			// Held at the last frame, which is then blended with itself.
			const int32 B = std::min(Frames - 1, A + 1);
			const double Frac = At - A;
			const int16 Sample = (int16)std::lround(Mono(A) * (1.0 - Frac) + Mono(B) * Frac);
			for (int32 C = 0; C < Channels; ++C)
			{
				Out.push_back(Sample);
			}
		}
		return true;
	}
}

struct FVeskMicrophone::FState
{
	int32 SampleRate = 0;
	int32 Channels = 0;
	EVeskMicrophoneSource Source = EVeskMicrophoneSource::Silence;
	snd_pcm_t* Pcm = nullptr;
	std::vector<int16> FileSamples;
	// Bytes of the file handed out so far: the next read starts here.
	int64 Position = 0;
};

FVeskMicrophone::FVeskMicrophone(int32 SampleRate, int32 Channels)
	: State(std::make_unique<FState>())
{
	State->SampleRate = SampleRate;
	State->Channels = Channels;
	FVeskAudioDevice::SilenceAlsaErrors();
	if (!FVeskAudioDevice::IsNullDevice() && snd_pcm_open(&State->Pcm, "default", SND_PCM_STREAM_CAPTURE, 0) >= 0)
	{
		if (snd_pcm_set_params(State->Pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, (unsigned)Channels, (unsigned)SampleRate, 1, 500000) >= 0)
		{
			State->Source = EVeskMicrophoneSource::Alsa;
		}
		else
		{
			snd_pcm_close(State->Pcm);
			// Null again, so the destructor does not close the device a second time.
			State->Pcm = nullptr;
		}
	}
	const char* MicFile = std::getenv("VESK_MIC_FILE");
	// A file that cannot be used leaves the source at silence, without an error to the caller.
	if (State->Source != EVeskMicrophoneSource::Alsa && MicFile && *MicFile && LoadMicFile(MicFile, SampleRate, Channels, State->FileSamples))
	{
		State->Source = EVeskMicrophoneSource::File;
	}
}

FVeskMicrophone::~FVeskMicrophone()
{
	if (State->Pcm)
	{
		snd_pcm_close(State->Pcm);
	}
}

int32 FVeskMicrophone::GetBytesPerSecond() const
{
	return State->SampleRate * State->Channels * 2;
}

int32 FVeskMicrophone::GetBlockAlign() const
{
	// At least 1, so the result can be used as a divisor.
	return std::max<int32>(1, State->Channels * 2);
}

void FVeskMicrophone::Read(uint8* Out, int32 Count)
{
	if (Count <= 0)
	{
		return;
	}
	if (State->Source == EVeskMicrophoneSource::File)
	{
		const int64 Total = (int64)State->FileSamples.size() * 2;
		// Falls to zero once Position has reached or passed the end. With 1000 bytes of samples
		// and reads of 600, the second read gets 400 bytes and 200 zeros, and later ones only
		// zeros.
		const int64 Available = std::max<int64>(0, std::min<int64>(Count, Total - State->Position));
		if (Available > 0)
		{
			std::memcpy(Out, (const uint8*)State->FileSamples.data() + State->Position, (size_t)Available);
		}
		std::memset(Out + Available, 0, (size_t)(Count - Available));
	}
	else if (State->Source == EVeskMicrophoneSource::Alsa)
	{
		const int32 FrameBytes = State->Channels * 2;
		snd_pcm_uframes_t Left = (snd_pcm_uframes_t)(Count / FrameBytes);
		uint8* At = Out;
		// Cleared first, so a read that breaks off, or the bytes of a partial frame at the end,
		// come out as silence.
		std::memset(Out, 0, (size_t)Count);
		while (Left > 0)
		{
			snd_pcm_sframes_t Got = snd_pcm_readi(State->Pcm, At, Left);
			if (Got < 0)
			{
				Got = snd_pcm_recover(State->Pcm, (int)Got, 1);
				if (Got < 0)
				{
					break;
				}
				// The device has recovered: ask again for the frames still missing, at the same
				// place.
				continue;
			}
			Left -= (snd_pcm_uframes_t)Got;
			At += Got * FrameBytes;
		}
	}
	else
	{
		std::memset(Out, 0, (size_t)Count);
	}
	// Moves on by the full Count, zeros included, for whichever source is in use.
	State->Position += Count;
}
