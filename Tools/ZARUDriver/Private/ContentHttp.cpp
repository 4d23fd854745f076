/*
 * Keeps the outcome of HTTP requests in plain fields that a caller can poll: the bundle ties both
 * handlers to the listener, one stores connection, code and body, the other marks the end of all
 * requests.
 */
#include "ContentHttp.h"

#include "Containers/StringConv.h"

IMPLEMENT_VESK_CLASS(UZARUDriverHttpListener, "/Script/ZARUDriver")
{
	VESK_FUNCTION(OnComplete);
	VESK_FUNCTION(OnAllComplete);
}

void UZARUDriverHttpListener::OnComplete(const FVeskHttpRequest& Request, const FVeskHttpResponse& Response, bool bConnectedSuccessfully)
{
	// Each completed request overwrites the one before.
	bConnected = bConnectedSuccessfully;
	Code = Response.ResponseCode;
	Body = VeskStringToUtf8(Response.ResponseMessage);
}

void UZARUDriverHttpListener::OnAllComplete()
{
	bDone = true;
}

FVeskHTTPBPResponseDelegate UZARUDriverHttpListener::Bundle()
{
	FVeskHTTPBPResponseDelegate Result;
	Result.VeskHttpRequestCompleteDelegate.BindDynamic(this, &UZARUDriverHttpListener::OnComplete);
	Result.AllRequestCompleteDelegate.BindDynamic(this, &UZARUDriverHttpListener::OnAllComplete);
	return Result;
}
