// Client of the cloud audio-to-lip-sync service: guest tokens and audio uploads.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpRequest.h"
#include "VeskATLHttp.h"
#include "VeskAudioToLipsyncType.h"

DECLARE_LOG_CATEGORY_EXTERN(VeskAudioToLipsyncBlendShapeLog, Log, All);

class FVeskAudioToLipsyncBlendShape : public TSharedFromThis<FVeskAudioToLipsyncBlendShape>
{
public:
	FVeskAudioToLipsyncBlendShape();

	// "dh/api/v2/atl". False, with nothing sent, when the token is empty.
	bool RequestATL(FVeskATLRequest& InRequest, const FVeskATLRequestParam& InParam, const TArray<uint8>& InAudio);
	// "dh/api/v1/atl_stream".
	bool RequestATLStream(FVeskATLRequest& InRequest, const FVeskATLRequestParam& InParam, const TArray<uint8>& InAudio);
	// Overwrites PrevSize, Latency and PrevAudioLength of the request's Meta first.
	bool SendATLRequest(const FString& URL, FVeskATLRequest& InRequest, const FVeskATLRequestParam& InParam, const TArray<uint8>& InAudio);

	// Blocking guest-token fetch: returns after a flush of the HTTP manager,
	// with the token in OutToken when the reply carried one.
	void GenerateToken(FString& OutToken);

	void OnATLHttpComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnectedSuccessfully);
	void OnATLHttpProgress(FHttpRequestPtr Request, int32 BytesSent, int32 BytesReceived);
	void OnATLHttpHeaderReceived(FHttpRequestPtr Request, const FString& HeaderName, const FString& HeaderValue);

	// The service's base address, ending in '/': VESK_ATL_URL when set, else
	// the local cloud's lip-sync service on 127.0.0.1.
	static FString GetBaseURL();
	// What a log line may show of a token: its length only.
	static FString MaskToken(const FString& Token);
	// The multipart body of an upload around the request JSON and the audio.
	static TArray<uint8> BuildMultipartBody(const FString& RequestJson, const TArray<uint8>& InAudio);

	FHttpRequestCompleteDelegate RequestCompleteDelegate;
	FHttpRequestProgressDelegate RequestProgressDelegate;
	FHttpRequestHeaderReceivedDelegate HeaderReceivedDelegate;

	int32 PrevAudioLength = 0;

private:
	TSharedPtr<FVeskATLHttp> HttpObject;
	int32 PrevSize = 0;
	float Latency = 0.f;
	double LastSendTime = 0.0;
};

// The module object; loading the module registers its wire types and log category.
class FVeskAudioToLipsyncBSModule
{
public:
	void StartupModule() {}
	void ShutdownModule() {}
};
