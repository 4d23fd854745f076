// The speech module's HTTP transport: one engine request at a time.
#pragma once

#include "VeskAlibabaCloudVoiceType.h"
#include "Interfaces/IHttpRequest.h"

// Sends HTTP requests for the speech module and reports their progress through caller-supplied
// delegates. The delegates are given once, at construction, and serve each request the object
// sends. Process starts a request, and the three callback methods match the engine's request
// delegate signatures. The idle flag links the two sides by deciding whether the next Process call
// is accepted.
struct FVeskAlibabaCloudVoiceHttpDelegates
{
	FHttpRequestCompleteDelegate OnComplete;
	FHttpRequestProgressDelegate OnProgress;
	FHttpRequestHeaderReceivedDelegate OnHeaderReceived;
};

class FVeskAlibabaCloudVoiceHttpBase : public TSharedFromThis<FVeskAlibabaCloudVoiceHttpBase>
{
public:
	virtual ~FVeskAlibabaCloudVoiceHttpBase() = default;
	virtual bool Process(const FString& URL, const FString& Content, const TMap<FString, FString>& Headers, EAlibabaCloudVoiceHTTPVerbType Verb) = 0;
	virtual bool IsIdle() const = 0;
};

class FVeskAlibabaCloudVoiceHttp : public FVeskAlibabaCloudVoiceHttpBase
{
public:
	// Every request carries its own time-out.
	static constexpr float RequestTimeout = 10.0f;

	explicit FVeskAlibabaCloudVoiceHttp(const FVeskAlibabaCloudVoiceHttpDelegates& InDelegates);
	virtual ~FVeskAlibabaCloudVoiceHttp() override;

	// False, sending nothing, while the previous request has not completed.
	virtual bool Process(const FString& URL, const FString& Content, const TMap<FString, FString>& Headers, EAlibabaCloudVoiceHTTPVerbType Verb) override;
	virtual bool IsIdle() const override { return bIdle; }

	void OnRequestComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bSucceeded);
	void OnRequestProgress(FHttpRequestPtr Request, int32 BytesSent, int32 BytesReceived);
	void OnHeaderReceived(FHttpRequestPtr Request, const FString& HeaderName, const FString& HeaderValue);

private:
	FHttpRequestPtr HttpRequest;
	// Starts true so that the first Process is accepted. A request that fails must set it back
	// too, or later Process calls would keep returning false.
	bool bIdle = true;
	FVeskAlibabaCloudVoiceHttpDelegates Delegates;
};
