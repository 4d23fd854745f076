// Stand-in for the engine's platform miscellany the system calls: asking the
// program to end. The engine loop (client) and the main loop (local server)
// poll IsEngineExitRequested() once per pass.
#pragma once

#include "CoreTypes.h"

#include <atomic>

// Set once an exit was requested; never cleared except by tests.
extern std::atomic<bool> GIsRequestingExit;

struct FPlatformMisc
{
	// Force ends the process at once with exit code 0; otherwise only the
	// flag is set and the loop finishes its pass and shuts down cleanly.
	// Safe from any thread and from a signal handler (when Force is false).
	static void RequestExit(bool Force, const TCHAR* CallSite = nullptr);
	// As RequestExit(false), remembering the code the program should return.
	static void RequestExitWithStatus(bool Force, uint8 ReturnCode, const TCHAR* CallSite = nullptr);
	// The code given to RequestExitWithStatus, 0 otherwise.
	static int32 GetRequestedExitCode();
};

bool IsEngineExitRequested();
void RequestEngineExit(const TCHAR* ReasonString);
// Clears the request again, so one process can run several engine loops in tests.
void VeskResetEngineExitRequest();
