// Start-up, main loop and shutdown of the local server, callable from its entry point.
#pragma once

#include "CoreMinimal.h"

class FVeskNetManage;

namespace MirevoLocalServer
{
	// The whole program: 0 after a clean end, -1 when the listener cannot be opened.
	int32 Run(int32 ArgC, char** ArgV);

	// Raises the HTTP flush limits of the engine configuration (GEngineIni) with
	// the lip-sync modules' raise; true when the manager was given new limits.
	bool ResetSoftAndHardLimitSeconds();

	// One pass of the main loop after its sleep: thread manager, HTTP
	// completions, the net channel, then the work other threads posted to
	// this one, in posting order. NetManage may be null.
	void TickOnePass(FVeskNetManage* NetManage, float DeltaTime);
}
