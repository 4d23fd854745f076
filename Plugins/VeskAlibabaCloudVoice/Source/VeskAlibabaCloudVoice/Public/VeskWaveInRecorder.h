// The microphone recorder over waveIn: each GetData captures one fixed slice of time.
#pragma once

#include "VeskAlibabaCloudVoiceType.h"

#include "Windows/WaveIn.h"

class FVeskRecorder : public TSharedFromThis<FVeskRecorder>
{
public:
	virtual ~FVeskRecorder() = default;
	virtual void Init(const FRecordingConfig& Config) = 0;
	virtual bool Start() = 0;
	virtual bool Stop() = 0;
	// Captures one period; the bytes stay valid until the next GetData, ClearBuffer or Init.
	virtual uint8* GetData(int32& OutSize) = 0;
	virtual void ClearBuffer() = 0;
	virtual bool IsRecording() = 0;
};

class FVeskWaveInRecorder : public FVeskRecorder
{
public:
	static TSharedPtr<FVeskRecorder, ESPMode::ThreadSafe> Create();

	FVeskWaveInRecorder();
	// Closes a device left open and frees the buffer and the event.
	virtual ~FVeskWaveInRecorder() override;
	virtual void Init(const FRecordingConfig& Config) override;
	virtual bool Start() override;
	virtual bool Stop() override;
	virtual uint8* GetData(int32& OutSize) override;
	virtual void ClearBuffer() override;
	virtual bool IsRecording() override { return bRecording; }

	const WAVEFORMATEX& GetFormat() const { return Format; }
	uint32 GetExtractDataTime() const { return ExtractDataTime; }

private:
	WAVEFORMATEX Format;
	HANDLE NotifyEvent = nullptr;
	HWAVEIN Device = nullptr;
	bool bRecording = false;
	uint8* Buffer = nullptr;
	int32 BufferSize = 10240;
	WAVEHDR Header;
	uint32 ExtractDataTime = 100;
};
