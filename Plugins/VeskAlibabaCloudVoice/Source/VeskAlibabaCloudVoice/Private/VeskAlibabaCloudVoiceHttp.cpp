/*
 * Runs one HTTP request at a time and passes its completion, progress and header callbacks on to
 * the delegates given at construction. Process marks the object busy and completion marks it idle
 * again, so one object can serve a chain of requests. It has to be owned by a shared pointer,
 * because completion calls AsShared.
 */
#include "VeskAlibabaCloudVoiceHttp.h"

#include "HttpModule.h"

FVeskAlibabaCloudVoiceHttp::FVeskAlibabaCloudVoiceHttp(const FVeskAlibabaCloudVoiceHttpDelegates& InDelegates)
	: Delegates(InDelegates)
{
}

FVeskAlibabaCloudVoiceHttp::~FVeskAlibabaCloudVoiceHttp()
{
	if (HttpRequest.IsValid())
	{
		// A request still running must not call back into a freed object.
		HttpRequest->OnProcessRequestComplete().Unbind();
		HttpRequest->OnRequestProgress().Unbind();
		HttpRequest->OnHeaderReceived().Unbind();
	}
}

// Returns false without touching the running request when one is still under way. Otherwise the
// result tells whether the request was started; the answer comes later through OnComplete.
bool FVeskAlibabaCloudVoiceHttp::Process(const FString& URL, const FString& Content, const TMap<FString, FString>& Headers, EAlibabaCloudVoiceHTTPVerbType Verb)
{
	if (!bIdle)
	{
		return false;
	}
	bIdle = false;
	HttpRequest = FHttpModule::Get().CreateRequest();
	HttpRequest->SetURL(URL);
	HttpRequest->SetTimeout(RequestTimeout);
	for (const TPair<FString, FString>& Header : Headers)
	{
		HttpRequest->SetHeader(Header.Key, Header.Value);
	}
	HttpRequest->SetVerb(GetHttpVerbName(Verb));
	HttpRequest->SetContentAsString(Content);
	// These bindings hold a raw pointer to this object, which is why the destructor unbinds them.
	HttpRequest->OnProcessRequestComplete().BindRaw(this, &FVeskAlibabaCloudVoiceHttp::OnRequestComplete);
	HttpRequest->OnRequestProgress().BindRaw(this, &FVeskAlibabaCloudVoiceHttp::OnRequestProgress);
	HttpRequest->OnHeaderReceived().BindRaw(this, &FVeskAlibabaCloudVoiceHttp::OnHeaderReceived);
	return HttpRequest->ProcessRequest();
}

void FVeskAlibabaCloudVoiceHttp::OnRequestComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bSucceeded)
{
	// Set before the handler runs, because the handler may call Process on this same object for
	// the next step.
	bIdle = true;
	// The handler may release this object (the last owner is its request context).
	TSharedPtr<FVeskAlibabaCloudVoiceHttpBase> KeepAlive = AsShared();
	Delegates.OnComplete.ExecuteIfBound(Request, Response, bSucceeded);
}

void FVeskAlibabaCloudVoiceHttp::OnRequestProgress(FHttpRequestPtr Request, int32 BytesSent, int32 BytesReceived)
{
	Delegates.OnProgress.ExecuteIfBound(Request, BytesSent, BytesReceived);
}

void FVeskAlibabaCloudVoiceHttp::OnHeaderReceived(FHttpRequestPtr Request, const FString& HeaderName, const FString& HeaderValue)
{
	Delegates.OnHeaderReceived.ExecuteIfBound(Request, HeaderName, HeaderValue);
}
