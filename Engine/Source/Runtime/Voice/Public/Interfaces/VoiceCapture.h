// Stand-in for the engine's voice capture interface: one microphone capture of
// raw 16-bit PCM, polled by its owner.
#pragma once

#include "CoreMinimal.h"
#include "Templates/SharedPointer.h"

namespace EVoiceCaptureState
{
	enum Type
	{
		UnInitialized,
		NotCapturing,
		Ok,
		NoData,
		Stopping,
		BufferTooSmall,
		Error,
	};
}

class IVoiceCapture : public TSharedFromThis<IVoiceCapture>
{
public:
	virtual ~IVoiceCapture() = default;

	virtual bool Init(const FString& DeviceName, int32 SampleRate, int32 NumChannels) = 0;
	virtual void Shutdown() = 0;
	virtual bool Start() = 0;
	virtual void Stop() = 0;
	virtual bool IsCapturing() = 0;
	// Ok with the bytes ready now, NoData while none are, NotCapturing before Start or after Stop.
	virtual EVoiceCaptureState::Type GetCaptureState(uint32& OutAvailableVoiceData) const = 0;
	// Writes at most InVoiceBufferSize of the ready bytes (whole frames) and reports how many.
	virtual EVoiceCaptureState::Type GetVoiceData(uint8* OutVoiceBuffer, uint32 InVoiceBufferSize, uint32& OutBytesWritten) = 0;
};
