/*
 * Sends chat, image, download and transcription requests over HTTP and passes their progress,
 * headers and completion on to the delegates given at creation. Each request carries its own GUID
 * in a RequestID header and its kind in Access-Protocol; the callbacks read both back from the
 * request to find its entries in Requests and Transfers and to decide what to log. The flag
 * bLeaveUnused admits one request at a time: a sender clears it, completion sets it again, and a
 * batch of downloads reopens it between URLs. A sender that refuses to start returns an empty
 * GUID.
 */
#include "HTTP/VeskChatGPTHttp.h"

#include "Containers/StringConv.h"
#include "HttpModule.h"
#include "Misc/FileHelper.h"
#include "VeskChatGPTJson.h"

namespace
{
	// Appends the text as UTF-8 without a terminating zero, so a character beyond ASCII takes
	// several bytes.
	void AppendAscii(TArray<uint8>& Out, const FString& Text)
	{
		const FTCHARToUTF8 Utf8(*Text);
		Out.Append(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
	}

	// SetHeader replaces an earlier value, and this runs after the built-in headers: a pair named
	// RequestID or Access-Protocol would displace what the callbacks read back. Pairs with an
	// empty key or value are skipped.
	void AddCustomHeaders(const FHttpRequestRef& Request, const TMap<FString, FString>& Headers)
	{
		for (const auto& Pair : Headers)
		{
			if (!Pair.Key.IsEmpty() && !Pair.Value.IsEmpty())
			{
				Request->SetHeader(Pair.Key, Pair.Value);
			}
		}
	}

	// Count, moved back so that it does not end inside a UTF-8 sequence.
	int32 Utf8Boundary(const TArray<uint8>& Bytes, int32 Count)
	{
		// Steps back over at most three continuation bytes, the most a four-byte sequence can
		// have, to reach the byte that starts the last character.
		int32 Lead = Count - 1;
		while (Lead >= 0 && Count - Lead <= 3 && (Bytes[Lead] & 0xC0) == 0x80)
		{
			--Lead;
		}
		// Empty input ends here with Lead at -1, and so does text ending in ASCII; neither has
		// anything to hold back.
		if (Lead < 0 || Bytes[Lead] < 0x80)
		{
			return Count;
		}
		const uint8 First = Bytes[Lead];
		// With bytes 'a', 'b', E2, 82 and Count 4, Lead stops at 2 and Length is 3; 2 + 3 exceeds
		// 4, so the result is 2. Once AC arrives, Count is 5 and all of it is returned. A byte
		// that cannot start a sequence counts as length 1, so malformed input is passed on instead
		// of being held back forever.
		const int32 Length = (First & 0xE0) == 0xC0 ? 2 : (First & 0xF0) == 0xE0 ? 3 : (First & 0xF8) == 0xF0 ? 4 : 1;
		return Lead + Length <= Count ? Count : Lead;
	}
}

// BindAndTrack calls AsShared, which needs the client to be owned by a shared pointer, so create
// it here and not on the stack.
TSharedPtr<FVeskChatGPTHttp> FVeskChatGPTHttp::CreateHttpObject(FVeskChatGPTHttpDelegates InDelegates)
{
	TSharedPtr<FVeskChatGPTHttp> Client = MakeShared<FVeskChatGPTHttp>();
	Client->Delegates = MoveTemp(InDelegates);
	return Client;
}

// Used on text before it is logged. The match is case-sensitive and covers the whole key; with no
// key set the text comes back unchanged.
FString FVeskChatGPTHttp::MaskKey(const FString& InText) const
{
	if (OpenAIKey.IsEmpty())
	{
		return InText;
	}
	return InText.Replace(*OpenAIKey, TEXT("********"), ESearchCase::CaseSensitive);
}

// A null request, or a header that is absent or does not parse, gives an invalid GUID, which
// matches no tracked transfer.
FGuid FVeskChatGPTHttp::ReadRequestID(const FHttpRequestPtr& InRequest)
{
	FGuid ID;
	if (!InRequest.IsValid() || !FGuid::Parse(InRequest->GetHeader(TEXT("RequestID")), ID))
	{
		ID.Invalidate();
	}
	return ID;
}

FHttpRequestRef FVeskChatGPTHttp::NewRequest(const FString& InURL, FGuid& OutID)
{
	FHttpRequestRef HttpRequest = FHttpModule::Get().CreateRequest();
	HttpRequest->SetURL(InURL);
	OutID = FGuid::NewGuid();
	return HttpRequest;
}

// Must run before ProcessRequest, so that no event is missed. The bindings hold the client weakly
// and do not keep it alive. InTimeout serves twice: as the first limit, and as the idle allowance
// that OnRequestProgress grants again whenever bytes move.
void FVeskChatGPTHttp::BindAndTrack(const FHttpRequestRef& InRequest, const FGuid& InID, float InTimeout)
{
	InRequest->SetTimeout(InTimeout);
	InRequest->OnProcessRequestComplete().BindThreadSafeSP(AsShared(), &FVeskChatGPTHttp::OnRequestComplete);
	InRequest->OnRequestProgress().BindThreadSafeSP(AsShared(), &FVeskChatGPTHttp::OnRequestProgress);
	InRequest->OnHeaderReceived().BindThreadSafeSP(AsShared(), &FVeskChatGPTHttp::OnHeaderReceived);
	FTransferState State;
	State.IdleTimeout = InTimeout;
	Transfers.Add(InID, State);
}

FGuid FVeskChatGPTHttp::Request(const FString& InURL, const FString& InContent, const TMap<FString, FString>& InCustomMetadataHeader,
	EVeskChatGPTProtocol InProtocol, EVeskChatGPTVerbType InVerb)
{
	// Both checks come before the flag is cleared, so a refused call leaves a running request's
	// state alone.
	if (OpenAIKey.IsEmpty() || !bLeaveUnused)
	{
		return FGuid();
	}
	bLeaveUnused = false;
	FGuid ID;
	const FHttpRequestRef HttpRequest = NewRequest(InURL, ID);
	HttpRequest->SetHeader(TEXT("Content-Type"), TEXT("application/json"));
	HttpRequest->SetHeader(TEXT("Authorization"), FString::Printf(TEXT("Bearer %s"), *OpenAIKey));
	HttpRequest->SetHeader(TEXT("Access-Protocol"), ProtocolToString(InProtocol));
	HttpRequest->SetHeader(TEXT("RequestID"), ID.ToString(EGuidFormats::Digits));
	AddCustomHeaders(HttpRequest, InCustomMetadataHeader);
	HttpRequest->SetVerb(VerbToString(InVerb));
	HttpRequest->SetContentAsString(InContent);
	BindAndTrack(HttpRequest, ID, JsonRequestTimeout);
	if (!HttpRequest->ProcessRequest())
	{
		return FGuid();
	}
	Requests.Add(ID, HttpRequest);
	return ID;
}

FGuid FVeskChatGPTHttp::RequestByParam(const FChatGPTCompletionParam& InParam, const TMap<FString, FString>& InCustomMetadataHeader, EVeskChatGPTVerbType InVerb)
{
	FString Body;
	CompletionParamToJson(InParam, Body);
	// The mode in the parameters selects the address, while the protocol passed below only labels
	// the request for the callbacks.
	const FString URL = GetCompletionsURL(InParam.Mode);
	UE_LOG(VeskChatGPTLog, Log, TEXT("URL=%s"), *MaskKey(URL));
	UE_LOG(VeskChatGPTLog, Log, TEXT("URL=%s"), *MaskKey(Body));
	return Request(URL, Body, InCustomMetadataHeader, EVeskChatGPTProtocol::CHATGPT_CHAT, InVerb);
}

FGuid FVeskChatGPTHttp::RequestContext(const FString& InContent, const FChatGPTCompletionContextParam& InParam, const TMap<FString, FString>& InCustomMetadataHeader,
	EVeskChatGPTVerbType InVerb)
{
	FString Body;
	ContextParamToJson(InContent, InParam, Body);
	const FString URL = GetCompletionsURL(InParam.Mode);
	UE_LOG(VeskChatGPTLog, Log, TEXT("URL=%s"), *MaskKey(URL));
	UE_LOG(VeskChatGPTLog, Log, TEXT("URL=%s"), *MaskKey(Body));
	return Request(URL, Body, InCustomMetadataHeader, EVeskChatGPTProtocol::CHATGPT_CONTEXT_CHAT, InVerb);
}

FGuid FVeskChatGPTHttp::RequestImage(const FChatGPTImageGenerationParam& InParam, const TMap<FString, FString>& InCustomMetadataHeader, EVeskChatGPTVerbType InVerb)
{
	FString Body;
	ImageGenerationParamToJson(InParam, Body);
	// The path is appended directly, so the base URL has to end with a slash.
	return Request(GetChatGPTBaseURL() + TEXT("v1/images/generations"), Body, InCustomMetadataHeader, EVeskChatGPTProtocol::CHATGPT_GENERATE_IMAGES, InVerb);
}

// Needs no key and adds no Authorization header, since the URL may point to another host.
FGuid FVeskChatGPTHttp::RequestDownloadIamge(const FString& InURL, const TMap<FString, FString>& InCustomMetadataHeader, EVeskChatGPTProtocol InProtocol,
	EVeskChatGPTVerbType InVerb)
{
	if (!bLeaveUnused)
	{
		return FGuid();
	}
	bLeaveUnused = false;
	FGuid ID;
	const FHttpRequestRef HttpRequest = NewRequest(InURL, ID);
	HttpRequest->SetHeader(TEXT("Access-Protocol"), ProtocolToString(InProtocol));
	HttpRequest->SetHeader(TEXT("RequestID"), ID.ToString(EGuidFormats::Digits));
	AddCustomHeaders(HttpRequest, InCustomMetadataHeader);
	HttpRequest->SetVerb(VerbToString(InVerb));
	BindAndTrack(HttpRequest, ID, TransferTimeout);
	// Registered before the start, so a completion that fires inside ProcessRequest finds the
	// entry to remove.
	Requests.Add(ID, HttpRequest);
	return HttpRequest->ProcessRequest() ? ID : FGuid();
}

FGuid FVeskChatGPTHttp::RequestDownloadIamge(const FString& InURL, EVeskChatGPTProtocol InProtocol, EVeskChatGPTVerbType InVerb)
{
	return RequestDownloadIamge(InURL, TMap<FString, FString>(), InProtocol, InVerb);
}

TArray<FGuid> FVeskChatGPTHttp::RequestDownloadIamges(const TArray<FString>& InURLs, const TMap<FString, FString>& InCustomMetadataHeader,
	EVeskChatGPTProtocol InProtocol, EVeskChatGPTVerbType InVerb)
{
	TArray<FGuid> IDs;
	for (const FString& URL : InURLs)
	{
		IDs.Add(RequestDownloadIamge(URL, InCustomMetadataHeader, InProtocol, InVerb));
		// The call above cleared the flag; without this the second URL would be refused. The
		// downloads therefore overlap, and the IDs stay in the order of InURLs.
		bLeaveUnused = true;
	}
	return IDs;
}

FGuid FVeskChatGPTHttp::RequestTranscriptions(const TArray<uint8>& InData, EVeskChatGPTProtocol InProtocol, EVeskChatGPTVerbType InVerb)
{
	if (InData.Num() == 0 || !bLeaveUnused)
	{
		return FGuid();
	}
	bLeaveUnused = false;
	FGuid ID;
	const FHttpRequestRef HttpRequest = NewRequest(GetChatGPTBaseURL() + TEXT("v1/audio/transcriptions"), ID);
	HttpRequest->SetVerb(VerbToString(InVerb));

	// The header names the boundary as it stands, while each delimiter line in the body puts two
	// more dashes before it.
	const FString Boundary = FString::Printf(TEXT("--VOSKELD_%s"), *FGuid::NewGuid().ToString(EGuidFormats::Digits));
	HttpRequest->SetHeader(TEXT("Authorization"), FString::Printf(TEXT("Bearer %s"), *OpenAIKey));
	HttpRequest->SetHeader(TEXT("Access-Protocol"), ProtocolToString(InProtocol));
	HttpRequest->SetHeader(TEXT("Content-Type"), TEXT("multipart/form-data; boundary=") + Boundary);
	HttpRequest->SetHeader(TEXT("RequestID"), ID.ToString(EGuidFormats::Digits));

	TArray<uint8> Body;
	// The extra 512 bytes leave room for the part headers, to avoid regrowing the buffer around
	// the audio.
	Body.Reserve(InData.Num() + 512);
	AppendAscii(Body, FString::Printf(TEXT("--%s\r\n"), *Boundary));
	AppendAscii(Body, TEXT("Content-Disposition: form-data; name=\"model\"\r\n\r\n"));
	AppendAscii(Body, TEXT("whisper-1\r\n"));
	AppendAscii(Body, FString::Printf(TEXT("--%s\r\n"), *Boundary));
	AppendAscii(Body, TEXT("Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"));
	AppendAscii(Body, TEXT("Content-Type: audio/wav\r\n\r\n"));
	Body.Append(InData);
	AppendAscii(Body, TEXT("\r\n"));
	AppendAscii(Body, FString::Printf(TEXT("\r\n--%s--\r\n"), *Boundary));
	HttpRequest->SetContent(MoveTemp(Body));

	BindAndTrack(HttpRequest, ID, TransferTimeout);
	Requests.Add(ID, HttpRequest);
	return HttpRequest->ProcessRequest() ? ID : FGuid();
}

FGuid FVeskChatGPTHttp::RequestTranscriptionsFormFile(const FString& InPath, EVeskChatGPTProtocol InProtocol, EVeskChatGPTVerbType InVerb)
{
	TArray<uint8> Data;
	// An unreadable file returns before the flag is touched; an empty one is turned away by
	// RequestTranscriptions.
	if (!FFileHelper::LoadFileToArray(Data, *InPath))
	{
		return FGuid();
	}
	return RequestTranscriptions(Data, InProtocol, InVerb);
}

// An unknown or finished ID does nothing. The entry is not erased here but in OnRequestComplete.
void FVeskChatGPTHttp::CancelRequest(const FGuid& InRequestID)
{
	if (const FHttpRequestPtr* Found = Requests.Find(InRequestID))
	{
		if (Found->IsValid())
		{
			(*Found)->CancelRequest();
		}
	}
}

void FVeskChatGPTHttp::OnRequestComplete(FHttpRequestPtr InRequest, FHttpResponsePtr InResponse, bool bConnectedSuccessfully)
{
	// The flag and both maps are updated before the delegate runs, so a handler can start the next
	// request from inside it.
	bLeaveUnused = true;
	const FGuid ID = ReadRequestID(InRequest);
	Requests.Remove(ID);
	Transfers.Remove(ID);

	Delegates.OnComplete.ExecuteIfBound(InRequest, InResponse, bConnectedSuccessfully);

	if (bConnectedSuccessfully)
	{
		const FString Protocol = InRequest.IsValid() ? InRequest->GetHeader(TEXT("Access-Protocol")) : FString();
		// Compared exactly with the header text that ProtocolToString produced; a change there
		// would silence this log.
		if (InResponse.IsValid() && (Protocol.Equals(TEXT("GPT_CHAT"), ESearchCase::CaseSensitive) || Protocol.Equals(TEXT("GPT_CONTEXT_CHAT"), ESearchCase::CaseSensitive)))
		{
			UE_LOG(VeskChatGPTLog, Log, TEXT("[OnRequestComplete] %s"), *MaskKey(InResponse->GetContentAsString()));
		}
	}
	else if (InResponse.IsValid())
	{
		UE_LOG(VeskChatGPTLog, Error, TEXT("[OnRequestComplete] %s"), *MaskKey(InResponse->GetContentAsString()));
	}
}

void FVeskChatGPTHttp::OnRequestProgress(FHttpRequestPtr InRequest, int32 InBytesSent, int32 InBytesReceived)
{
	Delegates.OnProgress.ExecuteIfBound(InRequest, InBytesSent, InBytesReceived);
	if (!InRequest.IsValid())
	{
		return;
	}
	// Looked up after the delegate has run, because a handler that starts another request may move
	// the map's entries. Nothing is found once completion has removed the transfer.
	FTransferState* State = Transfers.Find(ReadRequestID(InRequest));
	if (!State)
	{
		return;
	}
	// Bytes moved: the time-out now counts from here.
	if (InBytesSent != State->LastSent || InBytesReceived != State->LastReceived)
	{
		State->LastSent = InBytesSent;
		State->LastReceived = InBytesReceived;
		// The limit counts from the start of the request, hence the elapsed time: with an
		// allowance of 60, bytes moving at second 45 push the limit to 105.
		InRequest->SetTimeout(InRequest->GetElapsedTime() + State->IdleTimeout);
	}
	// Only what arrived since the last event goes to the log, not the whole body
	// again; and only answers that are text (downloads are images).
	const FString Protocol = InRequest->GetHeader(TEXT("Access-Protocol"));
	const bool bTextAnswer = Protocol.Equals(TEXT("GPT_CHAT"), ESearchCase::CaseSensitive) || Protocol.Equals(TEXT("GPT_CONTEXT_CHAT"), ESearchCase::CaseSensitive);
	const FHttpResponsePtr Response = InRequest->GetResponse();
	if (bTextAnswer && Response.IsValid())
	{
		const TArray<uint8>& Content = Response->GetContent();
		// A character cut off at the end waits for a later event. With 10 bytes logged and 15
		// received, the last one opening a three-byte character, End is 14: four bytes are logged
		// and the next piece starts at 14.
		const int32 End = Utf8Boundary(Content, Content.Num());
		if (End > State->LoggedBytes)
		{
			const FString Piece = VeskUtf8ToString(std::string_view(reinterpret_cast<const char*>(Content.GetData()) + State->LoggedBytes, End - State->LoggedBytes));
			State->LoggedBytes = End;
			UE_LOG(VeskChatGPTLog, Log, TEXT("[OnRequestProgress] %s"), *MaskKey(Piece));
		}
	}
}

void FVeskChatGPTHttp::OnHeaderReceived(FHttpRequestPtr InRequest, const FString& InHeaderName, const FString& InHeaderValue)
{
	Delegates.OnHeaderReceived.ExecuteIfBound(InRequest, InHeaderName, InHeaderValue);
}
