// The vendor lip-sync module: start-up raises the HTTP manager's flush limits.
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

class FVisemeSDKModule : public IModuleInterface
{
public:
	virtual void StartupModule() override;
	virtual void ShutdownModule() override {}

	// In the engine configuration's [HTTP] section: a soft flush limit in
	// (0, 120] becomes 120 and a hard one in (0, 240] becomes 240 (absent keys
	// count as 2 and 4); the HTTP manager re-reads its limits when one changed.
	// True when one changed.
	static bool RaiseHttpFlushLimits();
};
