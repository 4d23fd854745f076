// The HTTP request library: handle-based requests for content (the Blueprint
// library UVeskHTTPFunctionLibrary over the manager FVeskHTTPManage) and a
// one-request-at-a-time client for native callers (FVeskHttpNativeClient).
#pragma once

#include "Modules/ModuleInterface.h"

class FVeskHTTPModule : public IModuleInterface
{
public:
	// The manager singleton is made on first use; shut-down destroys it.
	virtual void ShutdownModule() override;
};
