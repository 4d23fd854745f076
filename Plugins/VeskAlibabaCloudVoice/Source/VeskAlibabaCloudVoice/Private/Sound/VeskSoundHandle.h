// The playback queue of synthesized speech and its MCI commands.
#pragma once

#include "VeskAlibabaCloudVoiceType.h"
#include "HAL/CriticalSection.h"
#include "Windows/MMSystem.h"

// True for 0; the general MCI error codes also log "Error".
bool CheckMCIResult(MCIERROR Result);

class FVeskSoundHandle : public TSharedFromThis<FVeskSoundHandle>
{
public:
	static TSharedPtr<FVeskSoundHandle, ESPMode::ThreadSafe> Create();

	int32 ReserveFilePath();
	void SetFilePath(int32 Key, const FString& Path);
	void StartQueue();
	bool PlayNextFile();

	static bool PlayFileBlocking(const FString& FilePath);
	static bool StopMusic();
	static bool CloseMusic();
	static bool ResumeMusic();

	bool IsPlaying() const { return bPlaying; }
	TMap<int32, FString> GetFilePaths();

	TMap<int32, FString> FilePaths;
	int32 NextKey = 0;
	bool bPlaying = false;
	FCriticalSection Lock;
};
