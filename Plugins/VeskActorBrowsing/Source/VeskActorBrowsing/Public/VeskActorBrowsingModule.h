/*
 * Declares the plugin's module, which does no work at startup or shutdown.
 */
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleManager.h"

class FVeskActorBrowsingModule : public IModuleInterface
{
public:
	virtual void StartupModule() override {}
	virtual void ShutdownModule() override {}
};
