// The vendor lip-sync module: start-up raises the HTTP manager's flush limits.
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

class FVisemeSDKModule : public IModuleInterface
{
public:
	virtual void StartupModule() override;
	virtual void ShutdownModule() override {}
};
