// Client of the cloud audio-to-lip-sync service: guest tokens and audio uploads.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpRequest.h"
#include "Modules/ModuleManager.h"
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
	// The same fetch without waiting: OnToken gets the token (empty when the
	// reply carried none or the request failed) in the HTTP completion, on the
	// thread that ticks the HTTP manager. Keep the returned object while the
	// answer matters: once it is released the answer is dropped unseen.
	TSharedPtr<FVeskATLHttp> RequestGuestToken(TFunction<void(const FString& Token)> OnToken);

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

// The module object; loading the module registers its wire types and log
// category. Its start-up does nothing: each program raises the flush limits
// itself, with the one raise below.
class FVeskAudioToLipsyncBSModule : public IModuleInterface
{
public:
	// Long uploads and token fetches must not be cut by a flush: in the engine
	// configuration (section "HTTP" of GEngineIni) a soft flush limit in
	// (0, 120] becomes 120 and a hard one in (0, 240] becomes 240; absent keys
	// count as 2 and 4, limits of 0 or less (none) and larger ones stay. When a
	// value was set the HTTP manager re-reads its limits at once. True then.
	static bool RaiseHttpFlushLimits();
};
