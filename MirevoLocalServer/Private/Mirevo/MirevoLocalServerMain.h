// Start-up, main loop and shutdown of the local server, callable from its entry point.
#pragma once

#include "CoreMinimal.h"

class FVeskNetManage;

namespace MirevoLocalServer
{
	// The whole program: 0 after a clean end (and after --help), -1 when the
	// listener cannot be opened, 2 for an unknown flag or without -LocalPort=.
	int32 Run(int32 ArgC, char** ArgV);

	// Raises the HTTP flush limits of the engine configuration (GEngineIni) with
	// the lip-sync modules' raise; true when the manager was given new limits.
	bool ResetSoftAndHardLimitSeconds();

	// The main loop's pass length.
	constexpr double PassSeconds = 0.03;

	// The work of one pass: the thread manager, the net channel (answers that
	// are ready, then what arrived), then the HTTP transfers and the work other
	// threads posted to this one, in posting order, over and over while a
	// transfer is open, waiting on the transfers' sockets for at most
	// WaitSeconds in all; then the net channel again, so that what the
	// transfers finished is answered in the same pass. With no wait each of
	// these runs once. NetManage may be null.
	void TickOnePass(FVeskNetManage* NetManage, float DeltaTime, double WaitSeconds = 0.0);

	// One whole pass of the main loop, PassSeconds long: TickOnePass with the
	// pass as its wait, then a sleep for what is left of it. InOutPrevious is
	// the clock reading of the last pass (FPlatformTime::Seconds).
	void RunPass(FVeskNetManage* NetManage, double& InOutPrevious, double PassSeconds = MirevoLocalServer::PassSeconds);
}
