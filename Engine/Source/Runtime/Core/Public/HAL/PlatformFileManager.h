// Stand-in for the engine's FPlatformFileManager: hands out the platform file
// layer (here always the POSIX one).
#pragma once

#include "GenericPlatform/GenericPlatformFile.h"

class FPlatformFileManager
{
public:
	static FPlatformFileManager& Get();
	IPlatformFile& GetPlatformFile();
};
