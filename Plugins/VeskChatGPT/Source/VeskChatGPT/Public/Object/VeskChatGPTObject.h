// The chat service client as content scripts see it: requests return their ID
// at once, answers come back decoded through the four events.
#pragma once

#include "CoreMinimal.h"
#include "HTTP/VeskChatGPTHttp.h"
#include "UObject/Object.h"
#include "UObject/ScriptDelegates.h"

// Success and failure share this signature, so one script handler can be bound to both events.
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(HttpChatGPTResponseDelegate, const TArray<FString>&, InData, FString, InMsg);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_ThreeParams(HttpChatGPTProgressResponseDelegate, const TArray<uint8>&, InData, int32, SendBytes, int32, BytesReceived);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(HttpChatGPTHeaderReceivedResponseDelegate, FString, InHeardName, FString, InHeardValue);

UCLASS(BlueprintType)
class VESKCHATGPT_API UVeskChatGPTObject : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UVeskChatGPTObject, UObject)

public:
	virtual ~UVeskChatGPTObject() override;

	UPROPERTY(BlueprintAssignable) HttpChatGPTResponseDelegate OnSuccess;
	UPROPERTY(BlueprintAssignable) HttpChatGPTProgressResponseDelegate OnProgress;
	UPROPERTY(BlueprintAssignable) HttpChatGPTHeaderReceivedResponseDelegate OnReceivedResponse;
	UPROPERTY(BlueprintAssignable) HttpChatGPTResponseDelegate OnFailure;

	UFUNCTION(BlueprintCallable) void CancelRequest(const FGuid& InRequestID);
	// Null without a world context object or with a class that is not this one or derived from it.
	UFUNCTION(BlueprintCallable) static UVeskChatGPTObject* CreateObject(UObject* WorldContextObject, UClass* InClass, UObject* InParent);
	UFUNCTION(BlueprintPure) bool IsLeaveUnused() const;
	// None of the request functions here takes the verb that the HTTP client accepts:
	// EVeskChatGPTVerbType is not a UENUM, and a Blueprint-callable function can only take
	// reflected types.
	UFUNCTION(BlueprintCallable) FGuid Request(FString InURL, FString InContent, const TMap<FString, FString>& InCustomMetadataHeader);
	UFUNCTION(BlueprintCallable) FGuid RequestByParam(const FChatGPTCompletionParam& InCompletionParam, const TMap<FString, FString>& InCustomMetadataHeader);
	UFUNCTION(BlueprintCallable) FGuid RequestContext(FString InContent, const FChatGPTCompletionContextParam& InCompletionParam, const TMap<FString, FString>& InCustomMetadataHeader);
	UFUNCTION(BlueprintCallable) FGuid RequestDownloadIamge(FString InURL, FString InPath);
	UFUNCTION(BlueprintCallable) FGuid RequestImage(const FChatGPTImageGenerationParam& InImageGenerationParam, const TMap<FString, FString>& InCustomMetadataHeader);
	UFUNCTION(BlueprintCallable) FGuid RequestTranscriptionsFormFile(FString InPath);
	UFUNCTION(BlueprintCallable) FGuid RequestTranscriptionsFormMemory(const TArray<uint8>& InData);
	UFUNCTION(BlueprintCallable) void SetOpenAIKey(FString InKey);
	UFUNCTION(BlueprintCallable) FGuid VeskRequest(const FChatGPTCompletionParam& InCompletionParam, const TMap<FString, FString>& InCustomMetadataHeader);

	// These three have the parameter lists of the client's three delegates. They carry no
	// UFUNCTION, so scripts cannot call them and they cannot be bound by name as dynamic
	// delegates.
	void OnRequestComplete(FHttpRequestPtr InRequest, FHttpResponsePtr InResponse, bool bConnectedSuccessfully);
	void OnRequestProgress(FHttpRequestPtr InRequest, int32 InBytesSent, int32 InBytesReceived);
	void OnHeaderReceived(FHttpRequestPtr InRequest, const FString& InHeaderName, const FString& InHeaderValue);

	// Returns the member itself, without adding a reference. A caller that needs the client for
	// longer than this object lives must copy the pointer, and must expect that it can be null.
	const TSharedPtr<FVeskChatGPTHttp>& GetHttpObject() const { return HttpObject; }

private:
	void InitChatGPTObject();
	void Fail();

	// The client is not a UObject, so the garbage collector plays no part in its lifetime: it
	// lives as long as some shared pointer holds it.
	TSharedPtr<FVeskChatGPTHttp> HttpObject;
	// Holds only IDs and strings, no object references, so it needs no UPROPERTY to be seen by the
	// garbage collector.
	TMap<FGuid, FString> DownloadPaths;
};
