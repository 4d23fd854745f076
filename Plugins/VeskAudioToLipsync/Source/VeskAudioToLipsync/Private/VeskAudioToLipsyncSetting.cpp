/*
 * Keeps the lip-sync settings in an ini file of their own, reached through GConfig. Module start
 * loads them into the class default object, which the subsystem then reads and updates. Saving
 * writes the time stamp alone, so the token is gone after the run and the help page is only ever
 * read.
 */
#include "VeskAudioToLipsyncSetting.h"

#include "CoreGlobals.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "UObject/Class.h"
#include "VeskAudioToLipsyncBlendShape.h"

IMPLEMENT_VESK_CLASS(UVeskAudioToLipsyncSetting, "/Script/VeskAudioToLipsync")
{
	VESK_CONFIG("AudioToLipsync");
	VESK_PROPERTY(Token, CPF_Edit);
	VESK_PROPERTY(TimeStamp, CPF_Config);
	VESK_PROPERTY(HelpURL, CPF_Config);
}

const TCHAR* UVeskAudioToLipsyncSetting::GetSectionName()
{
	return TEXT("/Script/VeskAudioToLipsync.VeskAudioToLipsyncSetting");
}

FString UVeskAudioToLipsyncSetting::GetSettingsFilePath()
{
	return FPaths::ProjectConfigDir() + TEXT("Default") + StaticClass()->GetConfigName().ToString() + TEXT(".ini");
}

FString UVeskAudioToLipsyncSetting::GetEngineIniPath()
{
	return GEngineIni;
}

void UVeskAudioToLipsyncSetting::SaveSettings()
{
	const FString File = GetSettingsFilePath();
	GConfig->SetInt64(GetSectionName(), TEXT("TimeStamp"), TimeStamp, File);
	GConfig->Flush(false, File);
}

void UVeskAudioToLipsyncSetting::LoadSettings()
{
	const FString File = GetSettingsFilePath();
	// The file must be in GConfig's cache before the two reads below can find its keys.
	GConfig->LoadFile(File);
	GConfig->GetInt64(GetSectionName(), TEXT("TimeStamp"), TimeStamp, File);
	GConfig->GetString(GetSectionName(), TEXT("HelpURL"), HelpURL, File);
	// The one raise of both programs, on the engine configuration, never on this file.
	FVeskAudioToLipsyncBSModule::RaiseHttpFlushLimits();
}
