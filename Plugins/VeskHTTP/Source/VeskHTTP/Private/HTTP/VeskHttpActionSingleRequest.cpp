/*
 * Turns each call into one wrapper holding a prepared engine request, then hands it to Start,
 * which stores, binds and processes it. Settings such as bSaveToLocal and SavePath go in before
 * Start, because a completion can run before Start returns. Completion comes back through
 * ExecutionComplete, which reports the request and then the whole action.
 */
#include "HTTP/VeskHttpActionSingleRequest.h"

#include "Misc/FileHelper.h"
#include "Request/HTTPClientRequest.h"
#include "Serialization/Archive.h"

bool FVeskHttpActionSingleRequest::Start(FVeskHttpClientRequest* Wrapper)
{
	// Takes ownership of the raw pointer and lets go of the wrapper from an earlier call.
	ClientRequest = TSharedPtr<FVeskHttpClientRequest, ESPMode::ThreadSafe>(Wrapper);
	// Bound before Process, since a callback may already run inside it.
	BindHandlers(*ClientRequest);
	// Keep this wrapper for the call even if a callback inside Process starts another.
	const TSharedPtr<FVeskHttpClientRequest, ESPMode::ThreadSafe> Started = ClientRequest;
	const bool bStarted = Started->Process();
	FlushIfSynchronous();
	return bStarted;
}

bool FVeskHttpActionSingleRequest::StartNothing()
{
	// No handler runs on this path, so the false result is the caller's only sign of failure.
	bCompleted = true;
	return false;
}

bool FVeskHttpActionSingleRequest::Cancel()
{
	// Empty until the first Start. Afterwards the result is true even for a finished request: it
	// says the cancel was passed on, not that it had an effect.
	if (!ClientRequest)
	{
		return false;
	}
	ClientRequest->Cancel();
	return true;
}

bool FVeskHttpActionSingleRequest::RequestByConentByte(EVeskHTTPVerbType InType, const FString& InURL, const TMap<FString, FString>& InHeadMeta, const TArray<uint8>& InBytes)
{
	bSaveToLocal = false;
	return Start(new FVeskCustomBytesRequest(InType, InURL, InHeadMeta, InBytes));
}

bool FVeskHttpActionSingleRequest::RequestByConentString(EVeskHTTPVerbType InType, const FString& InURL, const TMap<FString, FString>& InHeadMeta, const FString& InContent)
{
	bSaveToLocal = false;
	return Start(new FVeskCustomStringRequest(InType, InURL, InHeadMeta, InContent));
}

bool FVeskHttpActionSingleRequest::GetObjectToLocal(const FString& URL, const FString& SavePaths)
{
	SavePath = SavePaths;
	return Start(new FVeskGetRequest(URL));
}

bool FVeskHttpActionSingleRequest::GetObjectToMemory(const FString& URL)
{
	bSaveToLocal = false;
	return Start(new FVeskGetRequest(URL));
}

bool FVeskHttpActionSingleRequest::PutObjectFromStream(const FString& URL, TSharedRef<FArchive, ESPMode::ThreadSafe> Stream)
{
	return Start(new FVeskPutStreamRequest(URL, Stream));
}

bool FVeskHttpActionSingleRequest::PutObjectFromLocal(const FString& URL, const FString& LocalPaths)
{
	TArray<uint8> Bytes;
	// The whole file is held in memory. An unreadable file starts no request, while an empty one
	// is still sent with zero bytes.
	if (!FFileHelper::LoadFileToArray(Bytes, *LocalPaths, 0))
	{
		return StartNothing();
	}
	return Start(new FVeskPutBytesRequest(URL, Bytes));
}

bool FVeskHttpActionSingleRequest::PutObjectFromBuffer(const FString& URL, const TArray<uint8>& Buffer)
{
	return Start(new FVeskPutBytesRequest(URL, Buffer));
}

bool FVeskHttpActionSingleRequest::PutObjectFromString(const FString& URL, const FString& InBuffer)
{
	return Start(new FVeskPutStringRequest(URL, InBuffer));
}

bool FVeskHttpActionSingleRequest::DeleteObject(const FString& URL)
{
	return Start(new FVeskDeleteRequest(URL));
}

bool FVeskHttpActionSingleRequest::PostObject(const FString& URL, const TArray<uint8>& Buffer)
{
	return Start(new FVeskPostBytesRequest(URL, Buffer));
}

bool FVeskHttpActionSingleRequest::PostObjectFromLocal(const FString& URL, const FString& LocalPath)
{
	TArray<uint8> Bytes;
	if (!FFileHelper::LoadFileToArray(Bytes, *LocalPath, 0))
	{
		return StartNothing();
	}
	return PostObject(URL, Bytes);
}

bool FVeskHttpActionSingleRequest::PostRequest(const FString& URL)
{
	bSaveToLocal = false;
	return Start(new FVeskPostRequest(URL));
}

void FVeskHttpActionSingleRequest::ExecutionComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnectedSuccessfully)
{
	// The base handles this request's own result first, so the all-complete notice comes last,
	// whether the request succeeded or failed.
	FVeskHttpActionRequest::ExecutionComplete(Request, Response, bConnectedSuccessfully);
	NotifyAllComplete();
}
