// The pak library's module: holds the pak platform file it works through.
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

class FPakPlatformFile;

DECLARE_LOG_CATEGORY_EXTERN(VeskHotPakLog, Log, All);

class FVeskHotPakModule : public IModuleInterface
{
public:
	// The pak layer of the platform file chain, installed on first use; null
	// when none could be made (an uninitialised layer is never handed out).
	static FPakPlatformFile* GetPakPlatformFile();

private:
	FPakPlatformFile* PakPlatformFile = nullptr;
};
