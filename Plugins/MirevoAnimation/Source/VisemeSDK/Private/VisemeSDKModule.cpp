#include "VisemeSDKModule.h"

#include "CoreGlobals.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "Misc/ConfigCacheIni.h"
#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FVisemeSDKModule, VisemeSDK)

void FVisemeSDKModule::StartupModule()
{
	RaiseHttpFlushLimits();
}

bool FVisemeSDKModule::RaiseHttpFlushLimits()
{
	const FString EngineIni = GEngineIni;
	double Soft = 2.0;
	double Hard = 4.0;
	GConfig->GetDouble(TEXT("HTTP"), TEXT("FlushSoftTimeLimitDefault"), Soft, EngineIni);
	GConfig->GetDouble(TEXT("HTTP"), TEXT("FlushHardTimeLimitDefault"), Hard, EngineIni);
	bool bChanged = false;
	if (Soft > 0.0 && Soft <= 120.0)
	{
		GConfig->SetDouble(TEXT("HTTP"), TEXT("FlushSoftTimeLimitDefault"), 120.0, EngineIni);
		bChanged = true;
	}
	if (Hard > 0.0 && Hard <= 240.0)
	{
		GConfig->SetDouble(TEXT("HTTP"), TEXT("FlushHardTimeLimitDefault"), 240.0, EngineIni);
		bChanged = true;
	}
	if (bChanged)
	{
		FHttpModule::Get().GetHttpManager().UpdateConfigs();
	}
	return bChanged;
}
