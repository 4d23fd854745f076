// Stand-in for the engine's process-wide globals that Core owns.
#pragma once

#include "CoreTypes.h"

// The game thread: the thread that initialised Core (static initialisation runs
// on the main thread), unless the host sets it before starting its loop.
extern uint32 GGameThreadId;

// True on the game thread.
bool IsInGameThread();

#include "Containers/UnrealString.h"

// The engine configuration file that GConfig is addressed with (HTTP flush
// limits and the like): <ProjectSaved>/Config/Linux/Engine.ini unless a host
// names another. Worked out on each use, so it follows -ProjectDir= even when
// read before the command line was set.
FString VeskGetEngineIni();
void VeskSetEngineIni(const FString& Filename);
#define GEngineIni (VeskGetEngineIni())
