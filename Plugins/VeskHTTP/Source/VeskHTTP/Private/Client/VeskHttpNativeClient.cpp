/*
 * Sends one HTTP request at a time through the engine's HTTP module and forwards its events to the
 * delegates given at creation. bIdle links the two halves: a send clears it and the completion
 * handler sets it, so a send in between returns false. The two shorter SendRequest overloads
 * supply an empty value for the missing body and join the full one. The client must be owned by a
 * shared pointer, which Create provides, because the event bindings refer to it through one.
 */
#include "VeskHttpNativeClient.h"

#include "Core/VeskHTTPMethod.h"
#include "CoreGlobals.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "Misc/ConfigCacheIni.h"

namespace
{
	// The default stands when there is no config or the key is missing, since GetFloat then leaves
	// Seconds alone. The value is read for each request, so a changed setting applies from the
	// next send.
	float NativeClientTimeout()
	{
		float Seconds = FVeskHttpNativeClient::DefaultTimeoutSeconds;
		if (GConfig)
		{
			GConfig->GetFloat(TEXT("VeskHTTP"), TEXT("NativeClientTimeout"), Seconds, GEngineIni);
		}
		return Seconds;
	}
}

TSharedPtr<FVeskHttpNativeClient, ESPMode::ThreadSafe> FVeskHttpNativeClient::Create(FVeskHttpNativeClientDelegates InDelegates)
{
	return TSharedPtr<FVeskHttpNativeClient, ESPMode::ThreadSafe>(new FVeskHttpNativeClient(MoveTemp(InDelegates)));
}

FVeskHttpNativeClient::FVeskHttpNativeClient(FVeskHttpNativeClientDelegates InDelegates)
	: ClientDelegates(MoveTemp(InDelegates))
{
}

bool FVeskHttpNativeClient::SendRequest(const FString& URL, const FString& TextBody, const TArray<uint8>& ByteBody, const TMap<FString, FString>& Headers, bool bAsynchronous, int32 VerbCode)
{
	if (!bIdle)
	{
		return false;
	}
	bIdle = false;
	FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
	Request->SetURL(URL);
	Request->SetTimeout(NativeClientTimeout());
	for (const TPair<FString, FString>& Header : Headers)
	{
		Request->SetHeader(Header.Key, Header.Value);
	}
	Request->SetVerb(VeskHTTP::VerbOf(VerbCode));
	// Text takes precedence: when both bodies are filled the bytes are ignored, and when both are
	// empty no content is set.
	if (TextBody.Len() > 0)
	{
		Request->SetContentAsString(TextBody);
	}
	else if (ByteBody.Num() > 0)
	{
		Request->SetContent(ByteBody);
	}
	// Bound before ProcessRequest, so that no event raised during the start is missed.
	Request->OnProcessRequestComplete().BindThreadSafeSP(this, &FVeskHttpNativeClient::OnComplete);
	Request->OnRequestProgress().BindThreadSafeSP(this, &FVeskHttpNativeClient::OnProgress);
	Request->OnHeaderReceived().BindThreadSafeSP(this, &FVeskHttpNativeClient::OnHeaderReceived);
	const bool bStarted = Request->ProcessRequest();
	if (!bAsynchronous)
	{
		// This flushes the whole HTTP manager, not this request alone, and callbacks may run
		// before SendRequest returns.
		FHttpModule::Get().GetHttpManager().Flush(EHttpFlushReason::Default);
	}
	return bStarted;
}

bool FVeskHttpNativeClient::SendRequest(const FString& URL, const FString& TextBody, const TMap<FString, FString>& Headers, bool bAsynchronous, int32 VerbCode)
{
	return SendRequest(URL, TextBody, TArray<uint8>(), Headers, bAsynchronous, VerbCode);
}

bool FVeskHttpNativeClient::SendRequest(const FString& URL, const TArray<uint8>& ByteBody, const TMap<FString, FString>& Headers, bool bAsynchronous, int32 VerbCode)
{
	return SendRequest(URL, FString(), ByteBody, Headers, bAsynchronous, VerbCode);
}

void FVeskHttpNativeClient::OnComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnectedSuccessfully)
{
	// Set before the delegate runs, so that the callback can already send the next request on this
	// client.
	bIdle = true;
	ClientDelegates.RequestCompleteDelegate.ExecuteIfBound(Request, Response, bConnectedSuccessfully);
}

void FVeskHttpNativeClient::OnProgress(FHttpRequestPtr Request, int32 BytesSent, int32 BytesReceived)
{
	ClientDelegates.RequestProgressDelegate.ExecuteIfBound(Request, BytesSent, BytesReceived);
}

void FVeskHttpNativeClient::OnHeaderReceived(FHttpRequestPtr Request, const FString& HeaderName, const FString& NewHeaderValue)
{
	ClientDelegates.RequestHeaderReceivedDelegate.ExecuteIfBound(Request, HeaderName, NewHeaderValue);
}
