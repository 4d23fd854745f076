// A client for native callers that sends one engine HTTP request at a time
// with the caller's verb, headers and body, and hands the engine's own
// request events unchanged to the three delegates given at creation. No
// handles, records, URL encoding or log lines.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpRequest.h"
#include "Templates/SharedPointer.h"

struct FVeskHttpNativeClientDelegates
{
	FHttpRequestCompleteDelegate RequestCompleteDelegate;
	FHttpRequestProgressDelegate RequestProgressDelegate;
	FHttpRequestHeaderReceivedDelegate RequestHeaderReceivedDelegate;
};

class FVeskHttpNativeClient : public TSharedFromThis<FVeskHttpNativeClient, ESPMode::ThreadSafe>
{
public:
	// Every request's time-out, in seconds, unless the engine configuration
	// sets "NativeClientTimeout" in section "VeskHTTP" (read at each send).
	static constexpr float DefaultTimeoutSeconds = 20.0f;

	static TSharedPtr<FVeskHttpNativeClient, ESPMode::ThreadSafe> Create(FVeskHttpNativeClientDelegates InDelegates);
	explicit FVeskHttpNativeClient(FVeskHttpNativeClientDelegates InDelegates);

	// False while a request of this client is in flight; otherwise the engine's
	// start result. Verb code: 1 PUT, 2 GET, 3 DELETE, anything else POST. A
	// non-empty text body wins over the bytes. bAsynchronous false flushes the
	// engine HTTP manager, so the request has ended when this returns.
	bool SendRequest(const FString& URL, const FString& TextBody, const TArray<uint8>& ByteBody, const TMap<FString, FString>& Headers, bool bAsynchronous, int32 VerbCode);
	bool SendRequest(const FString& URL, const FString& TextBody, const TMap<FString, FString>& Headers, bool bAsynchronous, int32 VerbCode);
	bool SendRequest(const FString& URL, const TArray<uint8>& ByteBody, const TMap<FString, FString>& Headers, bool bAsynchronous, int32 VerbCode);

private:
	void OnComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnectedSuccessfully);
	void OnProgress(FHttpRequestPtr Request, int32 BytesSent, int32 BytesReceived);
	void OnHeaderReceived(FHttpRequestPtr Request, const FString& HeaderName, const FString& NewHeaderValue);

	bool bIdle = true;
	FVeskHttpNativeClientDelegates ClientDelegates;
};
