// Stand-in for the engine's process-wide globals that Core owns.
#pragma once

#include "CoreTypes.h"

// The game thread: the thread that initialised Core (static initialisation runs
// on the main thread), unless the host sets it before starting its loop.
extern uint32 GGameThreadId;

// True on the game thread.
bool IsInGameThread();
