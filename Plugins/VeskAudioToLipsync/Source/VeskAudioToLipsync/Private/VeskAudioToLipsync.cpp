/*
 * Defines the module's log category, registers its script library and bone codec with the
 * reflection system, and loads the lip-sync settings when the module starts.
 */
#include "VeskAudioToLipsync.h"

#include "ATLAnimBoneCompressibleCodec.h"
#include "UObject/UObjectGlobals.h"
#include "VeskAudioToLipsyncSetting.h"

DEFINE_LOG_CATEGORY(VeskAudioToLipsyncLog);

IMPLEMENT_VESK_CLASS(UVeskAudioToLipsyncBPLibrary, "/Script/VeskAudioToLipsync") {}
IMPLEMENT_VESK_CLASS(UATLAnimBoneCompressibleCodec, "/Script/VeskAudioToLipsync") {}

void FVeskAudioToLipsyncModule::StartupModule()
{
	GetMutableDefault<UVeskAudioToLipsyncSetting>()->LoadSettings();
}

IMPLEMENT_MODULE(FVeskAudioToLipsyncModule, VeskAudioToLipsync)
