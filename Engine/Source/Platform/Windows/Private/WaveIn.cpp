#include "Windows/WaveIn.h"
#include "Windows/VeskAudioDevice.h"

#include "Containers/StringConv.h"
#include "HAL/Event.h"
#include "Misc/FileHelper.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
	enum class ESource
	{
		Alsa,
		File,
		Silence,
	};

	// The file's samples in the opened format: 16-bit, the opened rate and channel count.
	bool LoadMicFile(const char* Path, const WAVEFORMATEX& Format, std::vector<int16>& Out)
	{
		TArray<uint8> Bytes;
		FVeskWaveData Wave;
		if (!FFileHelper::LoadFileToArray(Bytes, UTF8_TO_TCHAR(Path)) || !FVeskWaveData::Parse(Bytes, Wave) || Wave.FormatTag != 1 || Wave.BitsPerSample != 16 ||
			Wave.Channels <= 0 || Wave.SampleRate <= 0)
		{
			return false;
		}
		const int32 Frames = Wave.Samples.Num() / (2 * Wave.Channels);
		auto Mono = [&Wave](int32 Frame) {
			int32 Sum = 0;
			for (int32 C = 0; C < Wave.Channels; ++C)
			{
				const int32 At = (Frame * Wave.Channels + C) * 2;
				Sum += (int16)(Wave.Samples[At] | (Wave.Samples[At + 1] << 8));
			}
			return (double)Sum / Wave.Channels;
		};
		const double Step = (double)Wave.SampleRate / (double)Format.nSamplesPerSec;
		const int64 OutFrames = Frames > 0 ? (int64)((double)Frames / Step) : 0;
		Out.reserve((size_t)(OutFrames * Format.nChannels));
		for (int64 i = 0; i < OutFrames; ++i)
		{
			const double At = (double)i * Step;
			const int32 A = std::min(Frames - 1, (int32)At);
			const int32 B = std::min(Frames - 1, A + 1);
			const double Frac = At - A;
			const int16 Sample = (int16)std::lround(Mono(A) * (1.0 - Frac) + Mono(B) * Frac);
			for (int32 C = 0; C < Format.nChannels; ++C)
			{
				Out.push_back(Sample);
			}
		}
		return true;
	}
}

struct FVeskWaveInDevice
{
	std::mutex Mutex;
	WAVEFORMATEX Format;
	FEvent* Notify = nullptr;
	ESource Source = ESource::Silence;
	snd_pcm_t* Pcm = nullptr;
	std::vector<int16> FileSamples;
	// Bytes of the source handed out so far: the next capture starts here.
	int64 Position = 0;
	WAVEHDR* Queued = nullptr;
	bool bStarted = false;
	std::chrono::steady_clock::time_point StartedAt;

	int32 BytesPerSecond() const { return (int32)Format.nSamplesPerSec * Format.nChannels * 2; }

	// Fills Count bytes of Out from the source, following on from the last capture.
	void Read(uint8* Out, int32 Count)
	{
		if (Source == ESource::File)
		{
			const int64 Total = (int64)FileSamples.size() * 2;
			const int64 Available = std::max<int64>(0, std::min<int64>(Count, Total - Position));
			if (Available > 0)
			{
				std::memcpy(Out, (const uint8*)FileSamples.data() + Position, (size_t)Available);
			}
			std::memset(Out + Available, 0, (size_t)(Count - Available));
		}
		else if (Source == ESource::Alsa)
		{
			const int32 FrameBytes = Format.nChannels * 2;
			snd_pcm_uframes_t Left = (snd_pcm_uframes_t)(Count / FrameBytes);
			uint8* At = Out;
			std::memset(Out, 0, (size_t)Count);
			while (Left > 0)
			{
				snd_pcm_sframes_t Got = snd_pcm_readi(Pcm, At, Left);
				if (Got < 0)
				{
					Got = snd_pcm_recover(Pcm, (int)Got, 1);
					if (Got < 0)
					{
						break;
					}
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
		Position += Count;
	}
};

MMRESULT waveInOpen(HWAVEIN* phwi, uint32 uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen)
{
	if (!phwi || !pwfx)
	{
		return MMSYSERR_INVALPARAM;
	}
	if (pwfx->wFormatTag != WAVE_FORMAT_PCM || pwfx->wBitsPerSample != 16 || pwfx->nChannels == 0 || pwfx->nSamplesPerSec == 0)
	{
		return WAVERR_BADFORMAT;
	}
	FVeskWaveInDevice* Device = new FVeskWaveInDevice();
	Device->Format = *pwfx;
	Device->Notify = (fdwOpen & CALLBACK_EVENT) ? (FEvent*)dwCallback : nullptr;
	if (!FVeskAudioDevice::IsNullDevice() && snd_pcm_open(&Device->Pcm, "default", SND_PCM_STREAM_CAPTURE, 0) >= 0)
	{
		if (snd_pcm_set_params(Device->Pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, pwfx->nChannels, pwfx->nSamplesPerSec, 1, 500000) >= 0)
		{
			Device->Source = ESource::Alsa;
		}
		else
		{
			snd_pcm_close(Device->Pcm);
			Device->Pcm = nullptr;
		}
	}
	const char* MicFile = std::getenv("VESK_MIC_FILE");
	if (Device->Source != ESource::Alsa && MicFile && *MicFile && LoadMicFile(MicFile, *pwfx, Device->FileSamples))
	{
		Device->Source = ESource::File;
	}
	*phwi = Device;
	return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN hwi)
{
	if (!hwi)
	{
		return MMSYSERR_INVALHANDLE;
	}
	if (hwi->Pcm)
	{
		snd_pcm_close(hwi->Pcm);
	}
	delete hwi;
	return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, uint32 cbwh)
{
	if (!hwi)
	{
		return MMSYSERR_INVALHANDLE;
	}
	if (!pwh || cbwh < sizeof(WAVEHDR))
	{
		return MMSYSERR_INVALPARAM;
	}
	pwh->dwFlags |= WHDR_PREPARED;
	return MMSYSERR_NOERROR;
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, uint32 cbwh)
{
	if (!hwi)
	{
		return MMSYSERR_INVALHANDLE;
	}
	if (!pwh || cbwh < sizeof(WAVEHDR))
	{
		return MMSYSERR_INVALPARAM;
	}
	pwh->dwFlags &= ~WHDR_PREPARED;
	return MMSYSERR_NOERROR;
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, uint32 cbwh)
{
	if (!hwi)
	{
		return MMSYSERR_INVALHANDLE;
	}
	if (!pwh || cbwh < sizeof(WAVEHDR))
	{
		return MMSYSERR_INVALPARAM;
	}
	if (!(pwh->dwFlags & WHDR_PREPARED))
	{
		return WAVERR_UNPREPARED;
	}
	std::lock_guard<std::mutex> Lock(hwi->Mutex);
	pwh->dwFlags = (pwh->dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
	pwh->dwBytesRecorded = 0;
	hwi->Queued = pwh;
	return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN hwi)
{
	if (!hwi)
	{
		return MMSYSERR_INVALHANDLE;
	}
	std::lock_guard<std::mutex> Lock(hwi->Mutex);
	if (!hwi->bStarted)
	{
		hwi->bStarted = true;
		hwi->StartedAt = std::chrono::steady_clock::now();
	}
	return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN hwi)
{
	if (!hwi)
	{
		return MMSYSERR_INVALHANDLE;
	}
	std::lock_guard<std::mutex> Lock(hwi->Mutex);
	if (hwi->bStarted && hwi->Queued)
	{
		WAVEHDR* Header = hwi->Queued;
		const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - hwi->StartedAt).count();
		const int32 Block = std::max<int32>(1, hwi->Format.nChannels * 2);
		int64 Bytes = (int64)(Seconds * hwi->BytesPerSecond());
		Bytes = std::min<int64>(Bytes - Bytes % Block, (int64)Header->dwBufferLength - (int64)Header->dwBufferLength % Block);
		hwi->Read((uint8*)Header->lpData, (int32)Bytes);
		Header->dwBytesRecorded = (DWORD)Bytes;
		Header->dwFlags = (Header->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
		if (hwi->Notify)
		{
			hwi->Notify->Trigger();
		}
	}
	hwi->Queued = nullptr;
	hwi->bStarted = false;
	return MMSYSERR_NOERROR;
}

HANDLE CreateEventW(void* lpEventAttributes, BOOL bManualReset, BOOL bInitialState, const char16_t* lpName)
{
	FEvent* Event = new FEvent(bManualReset != 0);
	if (bInitialState)
	{
		Event->Trigger();
	}
	return Event;
}

BOOL SetEvent(HANDLE hEvent)
{
	if (!hEvent)
	{
		return 0;
	}
	((FEvent*)hEvent)->Trigger();
	return 1;
}

// Only event handles exist here.
BOOL CloseHandle(HANDLE hObject)
{
	delete (FEvent*)hObject;
	return hObject ? 1 : 0;
}
