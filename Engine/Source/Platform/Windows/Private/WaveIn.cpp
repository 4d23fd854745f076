/*
 * Provides the waveIn recording calls on top of the microphone class, with one queued buffer. A
 * header has to be prepared before it is added, and nothing is delivered unless a buffer is queued
 * and the device started. No sound is read while recording runs: waveInReset works out from the
 * elapsed time how many bytes are due, reads them, marks the header done and triggers the caller's
 * event. The handle is the device object itself.
 */
#include "Windows/WaveIn.h"
#include "Windows/VeskMicrophone.h"

#include "HAL/Event.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

struct FVeskWaveInDevice
{
	std::mutex Mutex;
	WAVEFORMATEX Format;
	// Belongs to the caller; closing the device does not delete it.
	FEvent* Notify = nullptr;
	std::unique_ptr<FVeskMicrophone> Microphone;
	WAVEHDR* Queued = nullptr;
	bool bStarted = false;
	std::chrono::steady_clock::time_point StartedAt;

	int32 BytesPerSecond() const { return (int32)Format.nSamplesPerSec * Format.nChannels * 2; }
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
	Device->Microphone = std::make_unique<FVeskMicrophone>((int32)pwfx->nSamplesPerSec, (int32)pwfx->nChannels);
	*phwi = Device;
	return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN hwi)
{
	if (!hwi)
	{
		return MMSYSERR_INVALHANDLE;
	}
	// Also destroys the microphone. A buffer still queued is not delivered, so call waveInReset
	// first to get the recording.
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
	// WHDR_PREPARED stays set, so a header can be queued again without being prepared anew.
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
	// A repeated start keeps the first start time, so the recorded length still counts from there.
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
		// Both lengths are cut to whole frames and the smaller wins. At 16000 Hz mono, half a
		// second is 16000 bytes, but a buffer of 9001 receives 9000.
		Bytes = std::min<int64>(Bytes - Bytes % Block, (int64)Header->dwBufferLength - (int64)Header->dwBufferLength % Block);
		hwi->Microphone->Read((uint8*)Header->lpData, (int32)Bytes);
		Header->dwBytesRecorded = (DWORD)Bytes;
		// Updated before the event is triggered, so that a woken waiter finds the header finished.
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

// Only event handles exist here.
BOOL CloseHandle(HANDLE hObject)
{
	delete (FEvent*)hObject;
	return hObject ? 1 : 0;
}
