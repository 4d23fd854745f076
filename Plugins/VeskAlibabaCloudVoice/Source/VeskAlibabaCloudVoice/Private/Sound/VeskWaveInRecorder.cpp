/*
 * Records from the default wave input device in separate blocking captures. Init sets the format
 * and the buffer, Start opens the device, each GetData call fills the buffer once, and Stop closes
 * the device. The object owns the buffer, the event and the device handle.
 */
#include "VeskWaveInRecorder.h"

#include "HAL/PlatformProcess.h"

#include <cstring>

TSharedPtr<FVeskRecorder, ESPMode::ThreadSafe> FVeskWaveInRecorder::Create()
{
	return MakeShared<FVeskWaveInRecorder>();
}

FVeskWaveInRecorder::FVeskWaveInRecorder()
{
	Format.wFormatTag = WAVE_FORMAT_PCM;
	Format.nChannels = 1;
	Format.nSamplesPerSec = 16000;
	// 16000 samples of 2 bytes each give 32000 bytes per second.
	Format.nAvgBytesPerSec = 32000;
	Format.nBlockAlign = 2;
	Format.wBitsPerSample = 16;
	Format.cbSize = 0;
	Buffer = new uint8[BufferSize];
	std::memset(Buffer, 0, (size_t)BufferSize);
}

FVeskWaveInRecorder::~FVeskWaveInRecorder()
{
	if (Device)
	{
		waveInClose(Device);
		Device = nullptr;
	}
	if (NotifyEvent)
	{
		CloseHandle(NotifyEvent);
	}
	delete[] Buffer;
}

void FVeskWaveInRecorder::Init(const FRecordingConfig& Config)
{
	Format.wFormatTag = WAVE_FORMAT_PCM;
	Format.nSamplesPerSec = (uint32)Config.SampleRate;
	Format.wBitsPerSample = (uint16)Config.BitsPerSample;
	Format.nChannels = (uint16)Config.Channels;
	Format.cbSize = 0;
	Format.nBlockAlign = (uint16)(Config.Channels * Config.BitsPerSample / 8);
	// The product is in bits and the shift divides by 8: 1 channel * 16 bits * 16000 Hz = 256000,
	// which gives 32000.
	Format.nAvgBytesPerSec = ((uint32)(Config.Channels * Config.BitsPerSample * Config.SampleRate)) >> 3;
	ExtractDataTime = (uint32)Config.ExtractDataTime;
	BufferSize = Config.BufferSize > 0 ? Config.BufferSize : 0;
	delete[] Buffer;
	// At least one byte is allocated, so Buffer stays a valid pointer when the configured size is
	// zero or negative.
	Buffer = new uint8[BufferSize > 0 ? BufferSize : 1];
	ClearBuffer();
}

bool FVeskWaveInRecorder::Start()
{
	if (!NotifyEvent)
	{
		NotifyEvent = CreateEventW(nullptr, 0, 0, nullptr);
	}
	// A device that cannot be opened leaves every capture empty.
	waveInOpen(&Device, WAVE_MAPPER, &Format, (DWORD_PTR)NotifyEvent, 0, CALLBACK_EVENT);
	bRecording = true;
	return true;
}

bool FVeskWaveInRecorder::Stop()
{
	bRecording = false;
	if (Device)
	{
		waveInClose(Device);
		// The null handle keeps the destructor from closing the device again and makes GetData
		// report zero bytes.
		Device = nullptr;
	}
	return true;
}

// Blocks the caller for ExtractDataTime milliseconds. The result is the recorder's own buffer,
// which the next GetData or Init overwrites or frees, so a caller must copy what it keeps.
uint8* FVeskWaveInRecorder::GetData(int32& OutSize)
{
	ClearBuffer();
	Header = WAVEHDR();
	Header.lpData = (LPSTR)Buffer;
	Header.dwBufferLength = (DWORD)BufferSize;
	Header.dwLoops = 1;
	waveInPrepareHeader(Device, &Header, sizeof(WAVEHDR));
	waveInAddBuffer(Device, &Header, sizeof(WAVEHDR));
	waveInStart(Device);
	FPlatformProcess::Sleep((float)ExtractDataTime / 1000.0f);
	// The reset hands the pending buffer back, full or not, so the byte count can be read
	// afterwards.
	waveInReset(Device);
	OutSize = Device ? (int32)Header.dwBytesRecorded : 0;
	return Buffer;
}

void FVeskWaveInRecorder::ClearBuffer()
{
	if (BufferSize > 0)
	{
		std::memset(Buffer, 0, (size_t)BufferSize);
	}
}
