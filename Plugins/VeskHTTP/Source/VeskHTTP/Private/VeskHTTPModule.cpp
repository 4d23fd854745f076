/*
 * Ties the request manager's end to the module's own shutdown.
 */
#include "VeskHTTP.h"

#include "Modules/ModuleManager.h"
#include "VeskHTTPManage.h"

void FVeskHTTPModule::ShutdownModule()
{
	FVeskHTTPManage::Destroy();
}

IMPLEMENT_MODULE(FVeskHTTPModule, VeskHTTP)
