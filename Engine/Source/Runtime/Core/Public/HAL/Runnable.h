// Stand-in for the engine's runnable: the work object a FRunnableThread runs.
#pragma once

#include "CoreTypes.h"

class FRunnable
{
public:
	virtual ~FRunnable() = default;

	// Runs on the new thread before Run; returning false skips Run.
	virtual bool Init() { return true; }
	virtual uint32 Run() = 0;
	// Called from another thread to ask Run to finish early.
	virtual void Stop() {}
	// Runs on the thread after Run has returned.
	virtual void Exit() {}
};
