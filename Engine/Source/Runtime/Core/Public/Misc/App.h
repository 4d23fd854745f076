// Stand-in for the engine's application globals the system asks for.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

class FApp
{
public:
	// The project's name: set by the primary game module (or the host); empty
	// until then.
	static const TCHAR* GetProjectName();
	static void SetProjectName(const TCHAR* InProjectName);
	static bool HasProjectName();
};
