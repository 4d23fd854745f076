// The small HTTP object every lip-sync request goes through.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpRequest.h"

enum class EVeskATLVerbType : int32
{
	ATL_POST = 0,
	ATL_PUT = 1,
	ATL_GET = 2,
	ATL_DELETE = 3,
};

struct FVeskATLHttpDelegates
{
	FHttpRequestCompleteDelegate OnComplete;
	FHttpRequestProgressDelegate OnProgress;
	FHttpRequestHeaderReceivedDelegate OnHeaderReceived;
};

class FVeskATLHttp : public TSharedFromThis<FVeskATLHttp>
{
public:
	explicit FVeskATLHttp(FVeskATLHttpDelegates&& InDelegates);

	// One new engine request per call; its events reach this object only while it lives.
	bool ProcessATLHttpRequest(const FString& URL, const FString& Content, const TArray<uint8>& ByteContent,
		const TMap<FString, FString>& Headers, EVeskATLVerbType VerbType);

	void OnRequestComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnectedSuccessfully);
	void OnRequestProgress(FHttpRequestPtr Request, int32 BytesSent, int32 BytesReceived);
	void OnHeaderReceived(FHttpRequestPtr Request, const FString& HeaderName, const FString& HeaderValue);

private:
	FVeskATLHttpDelegates Delegates;
};
