/*
 * Creates the engine request through the HTTP module when a wrapper is constructed, then passes
 * start and cancel on to it.
 */
#include "Request/RequestInterface.h"

#include "HttpModule.h"
#include "VeskHTTPType.h"

FVeskHttpClientRequest::FVeskHttpClientRequest()
	: HttpRequest(FHttpModule::Get().CreateRequest())
{
}

bool FVeskHttpClientRequest::Process()
{
	UE_LOG(LogVeskHTTP, Log, TEXT("Process Request."));
	return HttpRequest->ProcessRequest();
}

void FVeskHttpClientRequest::Cancel()
{
	UE_LOG(LogVeskHTTP, Log, TEXT("Cancel Request."));
	HttpRequest->CancelRequest();
}
