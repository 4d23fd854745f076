/*
 * Loads the module and keeps in it the pak platform file that the static getter finds or installs;
 * a null result is tried again next call.
 */
#include "VeskHotPak.h"
#include "IPlatformFilePak.h"
#include "Modules/ModuleManager.h"

DEFINE_LOG_CATEGORY(VeskHotPakLog);

IMPLEMENT_MODULE(FVeskHotPakModule, VeskHotPak)

FPakPlatformFile* FVeskHotPakModule::GetPakPlatformFile()
{
	FVeskHotPakModule* Module = static_cast<FVeskHotPakModule*>(FModuleManager::Get().LoadModule(TEXT("VeskHotPak")));
	if (!Module)
	{
		return nullptr;
	}
	if (!Module->PakPlatformFile)
	{
		Module->PakPlatformFile = FPakPlatformFile::FindOrInstall();
	}
	return Module->PakPlatformFile;
}
