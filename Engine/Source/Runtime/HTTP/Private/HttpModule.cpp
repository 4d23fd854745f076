/*
 * Holds the module object, made on the first Get, which owns the one FHttpManager that its
 * requests are bound to.
 */
#include "HttpModule.h"

#include "CurlHttp.h"
#include "HttpManager.h"

FHttpModule::FHttpModule()
	: HttpManager(new FHttpManager())
{
}

FHttpModule::~FHttpModule()
{
	delete HttpManager;
}

FHttpModule& FHttpModule::Get()
{
	static FHttpModule Module;
	return Module;
}

FHttpRequestRef FHttpModule::CreateRequest()
{
	return MakeShared<FCurlHttpRequest>(*HttpManager);
}

FHttpManager& FHttpModule::GetHttpManager()
{
	return *HttpManager;
}
