/*
 * Lets game code send ChatGPT requests and hear the answers through delegates. The request methods
 * pass their arguments to HttpObject and return a request ID, or an invalid FGuid when HttpObject
 * is null. Answers come back later in OnRequestComplete, which picks a decoder by the
 * Access-Protocol header and ends in OnSuccess, OnFailure or a saved file. DownloadPaths links a
 * download's ID to its target file between those two moments.
 */
#include "Object/VeskChatGPTObject.h"

#include "Misc/FileHelper.h"
#include "UObject/UObjectGlobals.h"
#include "VeskChatGPTJson.h"

IMPLEMENT_VESK_CLASS(UVeskChatGPTObject, "/Script/VeskChatGPT")
{
	VESK_FUNCTION(CancelRequest);
	VESK_FUNCTION(CreateObject);
	VESK_FUNCTION(IsLeaveUnused);
	VESK_FUNCTION(Request);
	VESK_FUNCTION(RequestByParam);
	VESK_FUNCTION(RequestContext);
	VESK_FUNCTION(RequestDownloadIamge);
	VESK_FUNCTION(RequestImage);
	VESK_FUNCTION(RequestTranscriptionsFormFile);
	VESK_FUNCTION(RequestTranscriptionsFormMemory);
	VESK_FUNCTION(SetOpenAIKey);
	VESK_FUNCTION(VeskRequest);
}

UVeskChatGPTObject::~UVeskChatGPTObject()
{
	HttpObject.Reset();
	DownloadPaths.Empty();
}

// Returns null without a WorldContextObject, even when InParent is given, and for an InClass
// outside this class tree. The outer does not keep the new object alive, so the caller must hold a
// reference the garbage collector can see.
UVeskChatGPTObject* UVeskChatGPTObject::CreateObject(UObject* WorldContextObject, UClass* InClass, UObject* InParent)
{
	if (WorldContextObject == nullptr || (InClass != nullptr && !InClass->IsChildOf(UVeskChatGPTObject::StaticClass())))
	{
		return nullptr;
	}
	UClass* Class = InClass ? InClass : UVeskChatGPTObject::StaticClass();
	UVeskChatGPTObject* Object = NewObject<UVeskChatGPTObject>(InParent ? InParent : WorldContextObject, Class);
	Object->InitChatGPTObject();
	return Object;
}

void UVeskChatGPTObject::InitChatGPTObject()
{
	// BindUObject stores a weak pointer, so these delegates do not keep this object alive.
	FVeskChatGPTHttpDelegates Bundle;
	Bundle.OnComplete.BindUObject(this, &UVeskChatGPTObject::OnRequestComplete);
	Bundle.OnProgress.BindUObject(this, &UVeskChatGPTObject::OnRequestProgress);
	Bundle.OnHeaderReceived.BindUObject(this, &UVeskChatGPTObject::OnHeaderReceived);
	HttpObject = FVeskChatGPTHttp::CreateHttpObject(Bundle);
}

void UVeskChatGPTObject::CancelRequest(const FGuid& InRequestID)
{
	if (HttpObject)
	{
		HttpObject->CancelRequest(InRequestID);
	}
}

bool UVeskChatGPTObject::IsLeaveUnused() const
{
	return HttpObject ? HttpObject->bLeaveUnused : false;
}

FGuid UVeskChatGPTObject::Request(FString InURL, FString InContent, const TMap<FString, FString>& InCustomMetadataHeader)
{
	return HttpObject ? HttpObject->Request(InURL, InContent, InCustomMetadataHeader, EVeskChatGPTProtocol::CHATGPT_CHAT, EVeskChatGPTVerbType::CHATGPT_POST) : FGuid();
}

FGuid UVeskChatGPTObject::RequestByParam(const FChatGPTCompletionParam& InCompletionParam, const TMap<FString, FString>& InCustomMetadataHeader)
{
	return HttpObject ? HttpObject->RequestByParam(InCompletionParam, InCustomMetadataHeader, EVeskChatGPTVerbType::CHATGPT_POST) : FGuid();
}

FGuid UVeskChatGPTObject::VeskRequest(const FChatGPTCompletionParam& InCompletionParam, const TMap<FString, FString>& InCustomMetadataHeader)
{
	return RequestByParam(InCompletionParam, InCustomMetadataHeader);
}

FGuid UVeskChatGPTObject::RequestContext(FString InContent, const FChatGPTCompletionContextParam& InCompletionParam, const TMap<FString, FString>& InCustomMetadataHeader)
{
	return HttpObject ? HttpObject->RequestContext(InContent, InCompletionParam, InCustomMetadataHeader, EVeskChatGPTVerbType::CHATGPT_POST) : FGuid();
}

FGuid UVeskChatGPTObject::RequestImage(const FChatGPTImageGenerationParam& InImageGenerationParam, const TMap<FString, FString>& InCustomMetadataHeader)
{
	return HttpObject ? HttpObject->RequestImage(InImageGenerationParam, InCustomMetadataHeader, EVeskChatGPTVerbType::CHATGPT_POST) : FGuid();
}

FGuid UVeskChatGPTObject::RequestDownloadIamge(FString InURL, FString InPath)
{
	if (!HttpObject)
	{
		return FGuid();
	}
	const FGuid ID = HttpObject->RequestDownloadIamge(InURL, TMap<FString, FString>(), EVeskChatGPTProtocol::CHATGPT_DOWNLOAD_IMAGES, EVeskChatGPTVerbType::CHATGPT_GET);
	// The completion handler receives the request but no path, so the target is stored here and
	// found again through the RequestID header.
	DownloadPaths.Add(ID, InPath);
	return ID;
}

FGuid UVeskChatGPTObject::RequestTranscriptionsFormFile(FString InPath)
{
	TArray<uint8> Data;
	// An unreadable file gives an invalid FGuid at once and OnFailure is not broadcast, so the
	// caller must check the returned ID.
	if (!FFileHelper::LoadFileToArray(Data, *InPath))
	{
		return FGuid();
	}
	return RequestTranscriptionsFormMemory(Data);
}

FGuid UVeskChatGPTObject::RequestTranscriptionsFormMemory(const TArray<uint8>& InData)
{
	return HttpObject ? HttpObject->RequestTranscriptions(InData, EVeskChatGPTProtocol::CHATGPT_WHISPER_1, EVeskChatGPTVerbType::CHATGPT_POST) : FGuid();
}

// The key lives on HttpObject, so a call made while that is null is dropped.
void UVeskChatGPTObject::SetOpenAIKey(FString InKey)
{
	if (HttpObject)
	{
		HttpObject->OpenAIKey = InKey;
	}
}

void UVeskChatGPTObject::Fail()
{
	// Listeners get an empty array and the same text whatever the cause, so they cannot tell a
	// lost connection from a failed save.
	if (OnFailure.IsBound())
	{
		OnFailure.Broadcast(TArray<FString>(), TEXT("Error"));
	}
}

void UVeskChatGPTObject::OnRequestComplete(FHttpRequestPtr InRequest, FHttpResponsePtr InResponse, bool bConnectedSuccessfully)
{
	const int32 Code = InResponse.IsValid() ? InResponse->GetResponseCode() : 0;
	// Codes 200 to 206 pass, so 204 goes on while 304 and 404 fail; Code is 0 without a response.
	// An unbound OnSuccess also counts as a failure, even for a download.
	if (!bConnectedSuccessfully || !InResponse.IsValid() || Code < 200 || Code > 206 || !OnSuccess.IsBound() || !InRequest.IsValid())
	{
		Fail();
		return;
	}

	FGuid ID;
	// The download branch alone uses the ID, so a missing or malformed header does not stop other
	// kinds of answer.
	if (!FGuid::Parse(InRequest->GetHeader(TEXT("RequestID")), ID))
	{
		ID.Invalidate();
	}
	const FString Protocol = InRequest->GetHeader(TEXT("Access-Protocol"));
	auto Is = [&Protocol](EVeskChatGPTProtocol Kind) { return Protocol.Equals(ProtocolToString(Kind), ESearchCase::CaseSensitive); };

	if (Is(EVeskChatGPTProtocol::CHATGPT_CHAT) || Is(EVeskChatGPTProtocol::CHATGPT_CONTEXT_CHAT))
	{
		FChatGPTCompletionResponses Responses;
		ParseCompletionResponses(InResponse->GetContentAsString(), Responses);
		const bool bContext = Is(EVeskChatGPTProtocol::CHATGPT_CONTEXT_CHAT);
		TArray<FString> Texts;
		for (const FChatGPTChoices& Choice : Responses.Choices)
		{
			// Context answers carry their text in the message, plain completions directly in the
			// choice.
			Texts.Add(bContext ? Choice.Message.Conent : Choice.Text);
		}
		OnSuccess.Broadcast(Texts, FString());
	}
	else if (Is(EVeskChatGPTProtocol::CHATGPT_GENERATE_IMAGES))
	{
		TArray<FString> Images;
		FString Message;
		ParseImageGenerationResponse(InResponse->GetContentAsString(), Images, Message);
		OnSuccess.Broadcast(Images, Message);
	}
	else if (Is(EVeskChatGPTProtocol::CHATGPT_DOWNLOAD_IMAGES))
	{
		const FString* Path = DownloadPaths.Find(ID);
		// An unknown ID and a failed save end the same way, in Fail.
		if (Path && FFileHelper::SaveArrayToFile(InResponse->GetContent(), **Path))
		{
			DownloadPaths.Remove(ID);
			return;
		}
		Fail();
	}
	else if (Is(EVeskChatGPTProtocol::CHATGPT_WHISPER_1))
	{
		TArray<FString> Texts;
		// ParseTranscriptionResponse writes only when it finds text, so this empty slot makes sure
		// listeners get exactly one entry.
		Texts.Add(FString());
		ParseTranscriptionResponse(InResponse->GetContentAsString(), Texts[0]);
		OnSuccess.Broadcast(Texts, FString());
	}
	else
	{
		Fail();
	}
}

void UVeskChatGPTObject::OnRequestProgress(FHttpRequestPtr InRequest, int32 InBytesSent, int32 InBytesReceived)
{
	const FHttpResponsePtr Response = InRequest.IsValid() ? InRequest->GetResponse() : FHttpResponsePtr();
	if (Response.IsValid())
	{
		OnProgress.Broadcast(Response->GetContent(), InBytesSent, InBytesReceived);
	}
}

void UVeskChatGPTObject::OnHeaderReceived(FHttpRequestPtr InRequest, const FString& InHeaderName, const FString& InHeaderValue)
{
	OnReceivedResponse.Broadcast(InHeaderName, InHeaderValue);
}
