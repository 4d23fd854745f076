// The chat service's HTTP client: one request in flight per client, tagged with
// a request ID and its kind, callbacks handed to the owner's bundle.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpRequest.h"
#include "Interfaces/IHttpResponse.h"
#include "Misc/Guid.h"
#include "VeskChatGPTType.h"

struct VESKCHATGPT_API FVeskChatGPTHttpDelegates
{
	FHttpRequestCompleteDelegate OnComplete;
	FHttpRequestProgressDelegate OnProgress;
	FHttpRequestHeaderReceivedDelegate OnHeaderReceived;
};

class VESKCHATGPT_API FVeskChatGPTHttp : public TSharedFromThis<FVeskChatGPTHttp>
{
public:
	static TSharedPtr<FVeskChatGPTHttp> CreateHttpObject(FVeskChatGPTHttpDelegates InDelegates);

	// Each returns the request ID, or the zero GUID when nothing was started.
	FGuid Request(const FString& InURL, const FString& InContent, const TMap<FString, FString>& InCustomMetadataHeader,
		EVeskChatGPTProtocol InProtocol, EVeskChatGPTVerbType InVerb = EVeskChatGPTVerbType::CHATGPT_POST);
	FGuid RequestByParam(const FChatGPTCompletionParam& InParam, const TMap<FString, FString>& InCustomMetadataHeader,
		EVeskChatGPTVerbType InVerb = EVeskChatGPTVerbType::CHATGPT_POST);
	FGuid RequestContext(const FString& InContent, const FChatGPTCompletionContextParam& InParam, const TMap<FString, FString>& InCustomMetadataHeader,
		EVeskChatGPTVerbType InVerb = EVeskChatGPTVerbType::CHATGPT_POST);
	FGuid RequestImage(const FChatGPTImageGenerationParam& InParam, const TMap<FString, FString>& InCustomMetadataHeader,
		EVeskChatGPTVerbType InVerb = EVeskChatGPTVerbType::CHATGPT_POST);
	// No key and no body; the custom headers follow "Access-Protocol" and "RequestID".
	FGuid RequestDownloadIamge(const FString& InURL, const TMap<FString, FString>& InCustomMetadataHeader, EVeskChatGPTProtocol InProtocol,
		EVeskChatGPTVerbType InVerb = EVeskChatGPTVerbType::CHATGPT_GET);
	FGuid RequestDownloadIamge(const FString& InURL, EVeskChatGPTProtocol InProtocol, EVeskChatGPTVerbType InVerb = EVeskChatGPTVerbType::CHATGPT_GET);
	// Starts every download at once; one ID per URL, in order.
	TArray<FGuid> RequestDownloadIamges(const TArray<FString>& InURLs, const TMap<FString, FString>& InCustomMetadataHeader,
		EVeskChatGPTProtocol InProtocol, EVeskChatGPTVerbType InVerb = EVeskChatGPTVerbType::CHATGPT_GET);
	// A multipart upload of the audio as "audio.wav" with the model "whisper-1".
	FGuid RequestTranscriptions(const TArray<uint8>& InData, EVeskChatGPTProtocol InProtocol = EVeskChatGPTProtocol::CHATGPT_WHISPER_1,
		EVeskChatGPTVerbType InVerb = EVeskChatGPTVerbType::CHATGPT_POST);
	FGuid RequestTranscriptionsFormFile(const FString& InPath, EVeskChatGPTProtocol InProtocol = EVeskChatGPTProtocol::CHATGPT_WHISPER_1,
		EVeskChatGPTVerbType InVerb = EVeskChatGPTVerbType::CHATGPT_POST);

	// Asks the engine to end a running request; its completion removes it.
	void CancelRequest(const FGuid& InRequestID);

	void OnRequestComplete(FHttpRequestPtr InRequest, FHttpResponsePtr InResponse, bool bConnectedSuccessfully);
	void OnRequestProgress(FHttpRequestPtr InRequest, int32 InBytesSent, int32 InBytesReceived);
	void OnHeaderReceived(FHttpRequestPtr InRequest, const FString& InHeaderName, const FString& InHeaderValue);

	// The text with every occurrence of the key replaced by a mask: what may go to a log.
	FString MaskKey(const FString& InText) const;

	// Seconds without a received (or sent) byte after which a request ends:
	// the engine's time-out is moved on whenever bytes move, so a long streamed
	// answer is never cut off while it keeps arriving.
	static constexpr float JsonRequestTimeout = 10.0f;
	static constexpr float TransferTimeout = 60.0f;

	// Key sent as the bearer token; set by the owner.
	FString OpenAIKey;
	// Started and not yet finished.
	TMap<FGuid, FHttpRequestPtr> Requests;
	// True while no request is in flight.
	bool bLeaveUnused = true;
	FVeskChatGPTHttpDelegates Delegates;

private:
	struct FTransferState
	{
		float IdleTimeout = JsonRequestTimeout;
		int32 LastSent = 0;
		int32 LastReceived = 0;
		// Bytes of the answer already written to the log.
		int32 LoggedBytes = 0;
	};

	FHttpRequestRef NewRequest(const FString& InURL, FGuid& OutID);
	void BindAndTrack(const FHttpRequestRef& InRequest, const FGuid& InID, float InTimeout);
	static FGuid ReadRequestID(const FHttpRequestPtr& InRequest);

	TMap<FGuid, FTransferState> Transfers;
};
