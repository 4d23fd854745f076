/*
 * Turns microphone input into a polled stream paced by the engine clock. The module checks the
 * project configuration, builds a capture and initialises it, so a caller gets either an
 * initialised capture or null. From Start on, elapsed time gives the bytes produced, and
 * subtracting those already taken gives what a poll may read. One mutex guards the microphone and
 * the counters, and the public methods take it.
 */
#include "VoiceModule.h"

#include "HAL/PlatformTime.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Windows/VeskMicrophone.h"

#include <algorithm>
#include <memory>
#include <mutex>

IMPLEMENT_MODULE(FVoiceModule, Voice)

namespace
{
	class FVeskVoiceCapture final : public IVoiceCapture
	{
	public:
		virtual bool Init(const FString& DeviceName, int32 SampleRate, int32 NumChannels) override
		{
			// A named device is refused because only the default input is served, and only mono
			// and stereo pass.
			if (!DeviceName.IsEmpty() || SampleRate <= 0 || NumChannels <= 0 || NumChannels > 2)
			{
				return false;
			}
			std::lock_guard<std::mutex> Lock(Mutex);
			Microphone = std::make_unique<FVeskMicrophone>(SampleRate, NumChannels);
			return true;
		}

		virtual void Shutdown() override
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			bCapturing = false;
			Microphone.reset();
		}

		virtual bool Start() override
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			if (!Microphone)
			{
				return false;
			}
			// A repeated Start leaves the running capture alone; resetting the time and count here
			// would drop bytes still waiting. After a Stop, counting begins afresh.
			if (!bCapturing)
			{
				bCapturing = true;
				StartedAt = FPlatformTime::Seconds();
				Taken = 0;
			}
			return true;
		}

		virtual void Stop() override
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			bCapturing = false;
		}

		virtual bool IsCapturing() override
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			return bCapturing;
		}

		virtual EVoiceCaptureState::Type GetCaptureState(uint32& OutAvailableVoiceData) const override
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			OutAvailableVoiceData = 0;
			if (!Microphone)
			{
				return EVoiceCaptureState::UnInitialized;
			}
			if (!bCapturing)
			{
				return EVoiceCaptureState::NotCapturing;
			}
			OutAvailableVoiceData = (uint32)Ready();
			return OutAvailableVoiceData > 0 ? EVoiceCaptureState::Ok : EVoiceCaptureState::NoData;
		}

		virtual EVoiceCaptureState::Type GetVoiceData(uint8* OutVoiceBuffer, uint32 InVoiceBufferSize, uint32& OutBytesWritten) override
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			OutBytesWritten = 0;
			if (!Microphone)
			{
				return EVoiceCaptureState::UnInitialized;
			}
			if (!bCapturing)
			{
				return EVoiceCaptureState::NotCapturing;
			}
			const int64 Available = Ready();
			if (Available == 0)
			{
				return EVoiceCaptureState::NoData;
			}
			const int32 Block = Microphone->GetBlockAlign();
			// The buffer size is rounded down to whole frames, so samples never split across
			// reads: with 2-byte frames a 1001-byte buffer takes 1000.
			const int64 Count = std::min<int64>(Available, (int64)InVoiceBufferSize - (int64)InVoiceBufferSize % Block);
			if (Count <= 0 || !OutVoiceBuffer)
			{
				return EVoiceCaptureState::BufferTooSmall;
			}
			Microphone->Read(OutVoiceBuffer, (int32)Count);
			Taken += Count;
			OutBytesWritten = (uint32)Count;
			return EVoiceCaptureState::Ok;
		}

	private:
		// Whole frames of the time since Start that were not read yet.
		int64 Ready() const
		{
			const double Seconds = std::max(0.0, FPlatformTime::Seconds() - StartedAt);
			const int32 Block = Microphone->GetBlockAlign();
			// The small addend keeps a product such as 1599.9999999 from being cut to 1599, which
			// would then lose a whole frame.
			int64 Produced = (int64)(Seconds * Microphone->GetBytesPerSecond() + 1e-6);
			Produced -= Produced % Block;
			return std::max<int64>(0, Produced - Taken);
		}

		// Mutable so that the const state query can lock it too. It is not recursive, so no locked
		// method may call another.
		mutable std::mutex Mutex;
		std::unique_ptr<FVeskMicrophone> Microphone;
		bool bCapturing = false;
		double StartedAt = 0.0;
		int64 Taken = 0;
	};
}

FVoiceModule& FVoiceModule::Get()
{
	return FModuleManager::Get().LoadModuleChecked<FVoiceModule>(TEXT("Voice"));
}

bool FVoiceModule::IsVoiceEnabled() const
{
	// Stays false when the file or key is absent, which makes voice opt-in.
	bool bEnabled = false;
	GConfig->GetBool(TEXT("Voice"), TEXT("bEnabled"), bEnabled, FPaths::ProjectConfigDir() + TEXT("DefaultEngine.ini"));
	return bEnabled;
}

TSharedPtr<IVoiceCapture> FVoiceModule::CreateVoiceCapture(const FString& DeviceName, int32 SampleRate, int32 NumChannels)
{
	if (!IsVoiceEnabled())
	{
		return nullptr;
	}
	TSharedPtr<IVoiceCapture> Capture = MakeShared<FVeskVoiceCapture>();
	if (!Capture->Init(DeviceName, SampleRate, NumChannels))
	{
		return nullptr;
	}
	return Capture;
}
