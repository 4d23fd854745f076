// The lip-sync settings: the guest token (memory only) and when it was fetched.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

UCLASS(config = AudioToLipsync)
class UVeskAudioToLipsyncSetting : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UVeskAudioToLipsyncSetting, UObject)

public:
	// Never written anywhere: it lives for one run.
	UPROPERTY(EditAnywhere) FString Token;
	// FDateTime ticks of the last fetch; the only value kept in the file.
	UPROPERTY(Config) int64 TimeStamp = 0;
	// Page opened when an upload fails at transport level; no built-in address.
	UPROPERTY(Config) FString HelpURL;

	// TimeStamp into <ProjectConfigDir>/DefaultAudioToLipsync.ini.
	virtual void SaveSettings();
	// TimeStamp and HelpURL from that file, then the HTTP flush-limit raise
	// (FVeskAudioToLipsyncBSModule::RaiseHttpFlushLimits) on GEngineIni.
	virtual void LoadSettings();

	static FString GetSettingsFilePath();
	static const TCHAR* GetSectionName();
	// The engine configuration file the flush limits live in.
	static FString GetEngineIniPath();
};
