/*
 * Holds a process-wide exit request: a flag that other code can poll, with an exit code beside it.
 * An unforced request only raises the flag, while a forced one ends the process at once.
 */
#include "HAL/PlatformMisc.h"

#include <cstdlib>
#include <unistd.h>

std::atomic<bool> GIsRequestingExit{false};

namespace
{
	std::atomic<int32> GRequestedExitCode{0};
}

void FPlatformMisc::RequestExit(bool Force, const TCHAR* CallSite)
{
	if (Force)
	{
		// _exit runs no atexit handlers or static destructors and flushes no stdio buffers.
		_exit(GRequestedExitCode.load());
	}
	GIsRequestingExit.store(true);
}

void FPlatformMisc::RequestExitWithStatus(bool Force, uint8 ReturnCode, const TCHAR* CallSite)
{
	// Stored first, because a forced RequestExit reads it and does not return.
	GRequestedExitCode.store(ReturnCode);
	RequestExit(Force, CallSite);
}

int32 FPlatformMisc::GetRequestedExitCode()
{
	return GRequestedExitCode.load();
}

bool IsEngineExitRequested()
{
	return GIsRequestingExit.load();
}

void RequestEngineExit(const TCHAR* ReasonString)
{
	FPlatformMisc::RequestExit(false, ReasonString);
}

void VeskResetEngineExitRequest()
{
	GIsRequestingExit.store(false);
	GRequestedExitCode.store(0);
}
