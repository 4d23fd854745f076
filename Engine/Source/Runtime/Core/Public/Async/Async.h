// Stand-in for the engine's AsyncTask: run a function on a named thread.
#pragma once

#include "Async/TaskGraphInterfaces.h"
#include "CoreTypes.h"
#include "Templates/Function.h"

// GameThread work runs when the host processes the game-thread queue
// (FTaskGraphInterface::ProcessThreadUntilIdle), in posting order; any other
// target runs on a background worker.
void AsyncTask(ENamedThreads::Type Thread, TUniqueFunction<void()> Function);
