#include "VisemeSDKModule.h"

#include "Modules/ModuleManager.h"
#include "VeskAudioToLipsyncBlendShape.h"

IMPLEMENT_MODULE(FVisemeSDKModule, VisemeSDK)

void FVisemeSDKModule::StartupModule()
{
	// One raise for every lip-sync module of both programs.
	FVeskAudioToLipsyncBSModule::RaiseHttpFlushLimits();
}
