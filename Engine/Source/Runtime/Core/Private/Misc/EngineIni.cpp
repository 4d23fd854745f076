/*
 * Picks the engine ini path under a lock: a name stored by VeskSetEngineIni wins, and an empty one
 * brings back the default below the project's saved directory.
 */
#include "CoreGlobals.h"
#include "HAL/CriticalSection.h"
#include "Misc/Paths.h"

namespace
{
	FCriticalSection& EngineIniLock()
	{
		static FCriticalSection Lock;
		return Lock;
	}

	FString& ExplicitEngineIni()
	{
		static FString Name;
		return Name;
	}
}

FString VeskGetEngineIni()
{
	{
		FScopeLock Lock(&EngineIniLock());
		if (!ExplicitEngineIni().IsEmpty())
		{
			return ExplicitEngineIni();
		}
	}
	return FPaths::ProjectSavedDir() + TEXT("Config/Linux/Engine.ini");
}

void VeskSetEngineIni(const FString& Filename)
{
	FScopeLock Lock(&EngineIniLock());
	ExplicitEngineIni() = Filename;
}
