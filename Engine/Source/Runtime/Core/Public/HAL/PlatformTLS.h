// Stand-in for the engine's thread-identity helpers.
#pragma once

#include "CoreTypes.h"

struct FPlatformTLS
{
	// The kernel's id of the calling thread (as shown by the system tools).
	static uint32 GetCurrentThreadId();
};
