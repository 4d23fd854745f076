#include "VeskAudioToLipsyncSetting.h"

#include "CoreGlobals.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "UObject/Class.h"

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
	GConfig->LoadFile(File);
	GConfig->GetInt64(GetSectionName(), TEXT("TimeStamp"), TimeStamp, File);
	GConfig->GetString(GetSectionName(), TEXT("HelpURL"), HelpURL, File);
	RaiseHttpFlushLimits();
}

void UVeskAudioToLipsyncSetting::RaiseHttpFlushLimits()
{
	const FString EngineIni = GetEngineIniPath();
	double Soft = 2.0;
	double Hard = 4.0;
	GConfig->GetDouble(TEXT("HTTP"), TEXT("FlushSoftTimeLimitDefault"), Soft, EngineIni);
	GConfig->GetDouble(TEXT("HTTP"), TEXT("FlushHardTimeLimitDefault"), Hard, EngineIni);
	bool bChanged = false;
	if (Soft > 0.0 && Soft <= 120.0)
	{
		Soft = 120.0;
		GConfig->SetDouble(TEXT("HTTP"), TEXT("FlushSoftTimeLimitDefault"), Soft, EngineIni);
		bChanged = true;
	}
	if (Hard > 0.0 && Hard <= 240.0)
	{
		Hard = 240.0;
		GConfig->SetDouble(TEXT("HTTP"), TEXT("FlushHardTimeLimitDefault"), Hard, EngineIni);
		bChanged = true;
	}
	if (bChanged)
	{
		FHttpModule::Get().GetHttpManager().UpdateConfigs();
	}
}
