// Stand-in for the engine's voice module. Voice support is switched on by the
// project's engine configuration, Config/DefaultEngine.ini:
//
//   [Voice]
//   bEnabled=true
//
// Without it no capture is made. A capture reads the microphone seam
// (Windows/VeskMicrophone.h) from its Start on: the bytes ready at a moment
// are those of the engine time (FPlatformTime) that passed since, so a test's
// fake clock paces it, and nothing is lost between two reads.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/VoiceCapture.h"
#include "Modules/ModuleInterface.h"

class FVoiceModule : public IModuleInterface
{
public:
	// Loads the module "Voice".
	static FVoiceModule& Get();

	// [Voice] bEnabled of the project's DefaultEngine.ini, read on each call.
	bool IsVoiceEnabled() const;
	// Null when voice support is off or the capture cannot start up. An empty
	// DeviceName is the default input device, the only one here.
	TSharedPtr<IVoiceCapture> CreateVoiceCapture(const FString& DeviceName, int32 SampleRate = 16000, int32 NumChannels = 1);
};
