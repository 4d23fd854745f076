// Stand-in for the Windows waveIn microphone calls and the event handles they notify (mmeapi, synchapi).
//
// The device behind WAVE_MAPPER is the microphone seam (VeskMicrophone.h),
// chosen when it is opened: the ALSA capture device, else the WAV file named
// by VESK_MIC_FILE played in real time (then silence), else silence. A buffer
// added and started captures until waveInReset, which hands
// it back with the bytes of the time that passed (at most its length). The
// source runs on between captures as a microphone would, but nothing it
// produced is lost: each capture continues exactly where the last one ended.
#pragma once

#include "CoreTypes.h"

typedef void* HANDLE;
typedef int32 BOOL;
typedef uint32 DWORD;
typedef uint32 MMRESULT;
typedef uintptr_t DWORD_PTR;
typedef char* LPSTR;

struct FVeskWaveInDevice;
typedef FVeskWaveInDevice* HWAVEIN;

#define WAVE_MAPPER ((uint32)-1)
#define WAVE_FORMAT_PCM 1
#define CALLBACK_EVENT 0x00050000u
#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_INVALPARAM 11
#define WAVERR_BADFORMAT 32
#define WAVERR_UNPREPARED 34
#define WHDR_DONE 0x00000001u
#define WHDR_PREPARED 0x00000002u
#define WHDR_INQUEUE 0x00000010u

struct WAVEFORMATEX
{
	uint16 wFormatTag = 0;
	uint16 nChannels = 0;
	uint32 nSamplesPerSec = 0;
	uint32 nAvgBytesPerSec = 0;
	uint16 nBlockAlign = 0;
	uint16 wBitsPerSample = 0;
	uint16 cbSize = 0;
};

struct WAVEHDR
{
	LPSTR lpData = nullptr;
	DWORD dwBufferLength = 0;
	DWORD dwBytesRecorded = 0;
	DWORD_PTR dwUser = 0;
	DWORD dwFlags = 0;
	DWORD dwLoops = 0;
	WAVEHDR* lpNext = nullptr;
	DWORD_PTR reserved = 0;
};

// 16-bit PCM only, any rate and channel count; the event (fdwOpen CALLBACK_EVENT) is set when a buffer is done.
MMRESULT waveInOpen(HWAVEIN* phwi, uint32 uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT waveInClose(HWAVEIN hwi);
MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, uint32 cbwh);
MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, uint32 cbwh);
MMRESULT waveInStart(HWAVEIN hwi);
MMRESULT waveInReset(HWAVEIN hwi);

// Event objects: security attributes and name are not supported (pass null).
HANDLE CreateEventW(void* lpEventAttributes, BOOL bManualReset, BOOL bInitialState, const char16_t* lpName);
BOOL CloseHandle(HANDLE hObject);
