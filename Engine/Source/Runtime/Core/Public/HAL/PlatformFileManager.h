// Stand-in for the engine's FPlatformFileManager: the chain of platform file
// layers. The bottom is the operating system's layer; a layer set on top (the
// pak layer, for one) sees every file call first.
#pragma once

#include "GenericPlatform/GenericPlatformFile.h"

class FPlatformFileManager
{
public:
	static FPlatformFileManager& Get();
	// The top of the chain. Safe from any thread.
	IPlatformFile& GetPlatformFile();
	// Makes NewTopmostPlatformFile the top; it must have been initialised over
	// the old top (or a layer below it). The caller keeps it alive for as long
	// as it stands in the chain.
	void SetPlatformFile(IPlatformFile& NewTopmostPlatformFile);
	// The layer of that name in the chain, or nullptr.
	IPlatformFile* FindPlatformFile(const TCHAR* Name);
};
