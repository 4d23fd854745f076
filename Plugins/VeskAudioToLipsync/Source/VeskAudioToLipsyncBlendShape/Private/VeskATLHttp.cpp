/*
 * Sends HTTP requests for the lip-sync client and passes their events on. ProcessATLHttpRequest
 * fills in a request, binds the three handlers and starts it; each handler then hands its
 * arguments to the matching delegate from the constructor, if that is bound. The object must be
 * owned by a shared pointer, which the weak bindings need, and kept alive until the completion has
 * arrived.
 */
#include "VeskATLHttp.h"

#include "HttpModule.h"
#include "Interfaces/IHttpResponse.h"

namespace
{
	// Every lip-sync request carries its own limit, whatever the module default is.
	constexpr float ATLRequestTimeout = 120.f;
}

FVeskATLHttp::FVeskATLHttp(FVeskATLHttpDelegates&& InDelegates)
	: Delegates(MoveTemp(InDelegates))
{
}

// Returns whether the request was started; how it ended is only told through OnComplete.
bool FVeskATLHttp::ProcessATLHttpRequest(const FString& URL, const FString& Content, const TArray<uint8>& ByteContent,
	const TMap<FString, FString>& Headers, EVeskATLVerbType VerbType)
{
	FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
	Request->SetURL(URL);
	Request->SetTimeout(ATLRequestTimeout);
	for (const TPair<FString, FString>& Header : Headers)
	{
		Request->SetHeader(Header.Key, Header.Value);
	}
	switch (VerbType)
	{
	case EVeskATLVerbType::ATL_PUT: Request->SetVerb(TEXT("PUT")); break;
	case EVeskATLVerbType::ATL_GET: Request->SetVerb(TEXT("GET")); break;
	case EVeskATLVerbType::ATL_DELETE: Request->SetVerb(TEXT("DELETE")); break;
	default: Request->SetVerb(TEXT("POST")); break;
	}
	// Bytes take precedence over text. With both empty no body is set, as for the token request.
	if (ByteContent.Num() > 0)
	{
		Request->SetContent(ByteContent);
	}
	else if (!Content.IsEmpty())
	{
		Request->SetContentAsString(Content);
	}
	// Weak bindings: a request that outlives this object finds nobody to call.
	Request->OnProcessRequestComplete().BindSP(this, &FVeskATLHttp::OnRequestComplete);
	Request->OnRequestProgress().BindSP(this, &FVeskATLHttp::OnRequestProgress);
	Request->OnHeaderReceived().BindSP(this, &FVeskATLHttp::OnHeaderReceived);
	return Request->ProcessRequest();
}

void FVeskATLHttp::OnRequestComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnectedSuccessfully)
{
	Delegates.OnComplete.ExecuteIfBound(Request, Response, bConnectedSuccessfully);
}

void FVeskATLHttp::OnRequestProgress(FHttpRequestPtr Request, int32 BytesSent, int32 BytesReceived)
{
	Delegates.OnProgress.ExecuteIfBound(Request, BytesSent, BytesReceived);
}

void FVeskATLHttp::OnHeaderReceived(FHttpRequestPtr Request, const FString& HeaderName, const FString& HeaderValue)
{
	Delegates.OnHeaderReceived.ExecuteIfBound(Request, HeaderName, HeaderValue);
}
