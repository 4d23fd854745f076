// What the manager keeps under one handle: the callbacks of one call, the
// request wrappers it started, and whether it has reported completion. Every
// operation of both kinds is a virtual with a do-nothing default here, so the
// manager can call any of them on any action.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpRequest.h"
#include "Interfaces/IHttpResponse.h"
#include "Templates/SharedPointer.h"
#include "VeskHTTPType.h"

class FArchive;
class FVeskHttpClientRequest;

class FVeskHttpActionRequest : public TSharedFromThis<FVeskHttpActionRequest, ESPMode::ThreadSafe>
{
public:
	FVeskHttpActionRequest() = default;
	virtual ~FVeskHttpActionRequest() = default;
	FVeskHttpActionRequest(const FVeskHttpActionRequest&) = delete;
	FVeskHttpActionRequest& operator=(const FVeskHttpActionRequest&) = delete;

	// Pausing one request is not supported; the manager's Pause holds them all.
	virtual bool Suspend();
	virtual bool Cancel() { return false; }

	virtual bool RequestByConentByte(EVeskHTTPVerbType InType, const FString& InURL, const TMap<FString, FString>& InHeadMeta, const TArray<uint8>& InBytes) { return false; }
	virtual bool RequestByConentString(EVeskHTTPVerbType InType, const FString& InURL, const TMap<FString, FString>& InHeadMeta, const FString& InContent) { return false; }
	virtual void GetObjectsToMemory(const TArray<FString>& URL) {}
	virtual void GetObjectsToLocal(const TArray<FString>& URL, const FString& SavePaths) {}
	virtual void DeleteObjects(const TArray<FString>& URL) {}
	virtual bool GetObjectToLocal(const FString& URL, const FString& SavePaths) { return false; }
	virtual bool GetObjectToMemory(const FString& URL) { return false; }
	virtual bool PutObjectFromStream(const FString& URL, TSharedRef<FArchive, ESPMode::ThreadSafe> Stream) { return false; }
	virtual bool PutObjectFromLocal(const FString& URL, const FString& LocalPaths) { return false; }
	virtual bool PutObjectFromBuffer(const FString& URL, const TArray<uint8>& Buffer) { return false; }
	virtual bool PutObjectFromString(const FString& URL, const FString& InBuffer) { return false; }
	virtual bool DeleteObject(const FString& URL) { return false; }
	virtual bool PostObject(const FString& URL, const TArray<uint8>& Buffer) { return false; }
	virtual bool PostObjectFromLocal(const FString& URL, const FString& LocalPath) { return false; }
	virtual bool PostRequest(const FString& URL) { return false; }

	// Called by the engine through the bindings made on each started request.
	virtual void OnRequestComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnectedSuccessfully);
	virtual void OnRequestProgress(FHttpRequestPtr Request, int32 BytesSent, int32 BytesReceived);
	virtual void OnHeaderReceived(FHttpRequestPtr Request, const FString& HeaderName, const FString& NewHeaderValue);
	// Records and complete delegates; the kinds add their all-complete rule.
	virtual void ExecutionComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnectedSuccessfully);

	FVeskHTTPBPResponseDelegate BPResponseDelegate;
	FVeskHttpNativeDelegates NativeResponseDelegate;
	FString SavePath;
	bool bCompleted = false;
	bool bSaveToLocal = true;
	bool bAsynchronous = true;

protected:
	// Binds the action's handlers to the wrapper's engine request through a
	// weak reference to the action: nothing reaches a destroyed action.
	void BindHandlers(FVeskHttpClientRequest& Wrapper);
	// The all-complete delegates of both bundles, then bCompleted.
	void NotifyAllComplete();
	// Writes a successful GET body under SavePath (see OnRequestComplete).
	void SaveBody(const FHttpRequestPtr& Request, const FHttpResponsePtr& Response);
	// Engine HTTP manager flush, when the operation is synchronous.
	void FlushIfSynchronous();
};
