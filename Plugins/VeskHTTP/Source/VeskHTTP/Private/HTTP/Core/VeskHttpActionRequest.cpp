/*
 * Receives the engine's events for the requests of one action, copies request and response into
 * records, and passes these to the Blueprint delegate and then to the native one.
 * OnRequestComplete sorts the outcome into no response, failed connection, error code or success,
 * and each of these ends in one ExecutionComplete call. A successful GET may be written to disk
 * before that. Reporting that the whole action is finished is separate: NotifyAllComplete does it,
 * and ExecutionComplete here does not call it.
 */
#include "HTTP/Core/VeskHttpActionRequest.h"

#include "Core/VeskHTTPMethod.h"
#include "HAL/FileManager.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "Misc/AssertionMacros.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Request/RequestInterface.h"

bool FVeskHttpActionRequest::Suspend()
{
	// The condition is constantly false, so a call is reported through the engine's ensure
	// mechanism and pauses nothing.
	ensureMsgf(false, TEXT("UE HTTP currently does not support single pause. However, we support the suspension of the entire HTTP download!"));
	return false;
}

void FVeskHttpActionRequest::BindHandlers(FVeskHttpClientRequest& Wrapper)
{
	IHttpRequest& Request = *Wrapper.HttpRequest;
	// The handlers are virtual, so these base-class pointers still reach a derived action's
	// override. The action must already be owned by a shared pointer, and the binding belongs
	// before the request is started.
	Request.OnHeaderReceived().BindThreadSafeSP(this, &FVeskHttpActionRequest::OnHeaderReceived);
	Request.OnRequestProgress().BindThreadSafeSP(this, &FVeskHttpActionRequest::OnRequestProgress);
	Request.OnProcessRequestComplete().BindThreadSafeSP(this, &FVeskHttpActionRequest::OnRequestComplete);
}

void FVeskHttpActionRequest::FlushIfSynchronous()
{
	if (!bAsynchronous)
	{
		// The flush covers the engine's whole HTTP manager, so handlers of other requests can run
		// inside this call as well.
		FHttpModule::Get().GetHttpManager().Flush(EHttpFlushReason::Default);
	}
}

void FVeskHttpActionRequest::NotifyAllComplete()
{
	BPResponseDelegate.AllRequestCompleteDelegate.ExecuteIfBound();
	NativeResponseDelegate.AllCompleteDelegate.ExecuteIfBound();
	// Set after both delegates, so code called from them still sees the action as not completed.
	bCompleted = true;
}

void FVeskHttpActionRequest::SaveBody(const FHttpRequestPtr& Request, const FHttpResponsePtr& Response)
{
	// A part of a file is no file: it would stand on disk as if it were whole.
	if (Response->GetResponseCode() == 206)
	{
		UE_LOG(LogVeskHTTP, Warning, TEXT("Partial content is not stored locally."));
		return;
	}
	// The name comes from the request's URL, not from a response header: a last segment
	// "a%20b.pak?v=2" is stored as "a b.pak". It holds no separator, so the join below stays
	// directly in SavePath.
	const FString FileName = VeskHTTP::SaveFileNameOfURL(Request->GetURL());
	if (FileName.IsEmpty())
	{
		UE_LOG(LogVeskHTTP, Warning, TEXT("The URL names no file that can be stored in the save folder."));
		return;
	}
	FFileHelper::SaveArrayToFile(Response->GetContent(), *(SavePath / FileName), &IFileManager::Get(), 0);
	UE_LOG(LogVeskHTTP, Log, TEXT("Store the obtained http file locally."));
	UE_LOG(LogVeskHTTP, Log, TEXT("%s."), *FileName);
}

void FVeskHttpActionRequest::OnRequestComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnectedSuccessfully)
{
	// The action may drop the last reference to itself from a delegate (a
	// manager shut down from a callback); it stays alive to the end of this.
	const TSharedRef<FVeskHttpActionRequest, ESPMode::ThreadSafe> KeepAlive = AsShared();
	UE_LOG(LogVeskHTTP, Warning, TEXT("HttpRequestComplete URL=%s,Param=%s"), Request ? *Request->GetURL() : TEXT(""), TEXT(""));
	// Tested first because every later branch reads from the response. ExecutionComplete therefore
	// has to accept a null one.
	if (!Response)
	{
		ExecutionComplete(Request, Response, bConnectedSuccessfully);
		UE_LOG(LogVeskHTTP, Warning, TEXT(" Response failed."));
		return;
	}
	if (!bConnectedSuccessfully)
	{
		ExecutionComplete(Request, Response, false);
		UE_LOG(LogVeskHTTP, Warning, TEXT("HTTP connected failed. msg[%s]"), *Response->GetContentAsString());
		return;
	}
	const int32 Code = Response->GetResponseCode();
	// Codes 200 to 206 count as success. For others the delegates still receive true, since that
	// flag tells only that the connection worked; a callback must look at the response code to see
	// a 404.
	if (Code < 200 || Code > 206)
	{
		ExecutionComplete(Request, Response, true);
		UE_LOG(LogVeskHTTP, Warning, TEXT("HTTP error code [%d] Msg[%s]."), Code, *Response->GetContentAsString());
		return;
	}
	// Saving comes before ExecutionComplete, so a callback that opens the file finds the write
	// already attempted. Bodies of other verbs are never stored.
	if (Request && Request->GetVerb().Equals(TEXT("GET"), ESearchCase::IgnoreCase))
	{
		if (bSaveToLocal)
		{
			SaveBody(Request, Response);
		}
		else
		{
			UE_LOG(LogVeskHTTP, Log, TEXT("This is a get request that is not stored locally."));
		}
	}
	ExecutionComplete(Request, Response, true);
	UE_LOG(LogVeskHTTP, Log, TEXT("Request to complete execution of binding agent."));
}

void FVeskHttpActionRequest::ExecutionComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnectedSuccessfully)
{
	FVeskHttpRequest RequestRecord;
	FVeskHttpResponse ResponseRecord;
	// Both delegates get the same two records, filled once before either runs, so the callbacks do
	// not handle the engine's own request objects.
	FillResponseSnapshot(Response, ResponseRecord);
	FillRequestSnapshot(Request, RequestRecord);
	BPResponseDelegate.VeskHttpRequestCompleteDelegate.ExecuteIfBound(RequestRecord, ResponseRecord, bConnectedSuccessfully);
	NativeResponseDelegate.CompleteDelegate.ExecuteIfBound(RequestRecord, ResponseRecord, bConnectedSuccessfully);
}

void FVeskHttpActionRequest::OnRequestProgress(FHttpRequestPtr Request, int32 BytesSent, int32 BytesReceived)
{
	FVeskHttpRequest RequestRecord;
	FillRequestSnapshot(Request, RequestRecord);
	// The engine delivers the counts as int32; they are widened only for the delegates.
	BPResponseDelegate.VeskHttpRequestProgressDelegate.ExecuteIfBound(RequestRecord, int64(BytesSent), int64(BytesReceived));
	NativeResponseDelegate.ProgressDelegate.ExecuteIfBound(RequestRecord, int64(BytesSent), int64(BytesReceived));
}

void FVeskHttpActionRequest::OnHeaderReceived(FHttpRequestPtr Request, const FString& HeaderName, const FString& NewHeaderValue)
{
	FVeskHttpRequest RequestRecord;
	FillRequestSnapshot(Request, RequestRecord);
	BPResponseDelegate.VeskHttpRequestHeaderReceivedDelegate.ExecuteIfBound(RequestRecord, HeaderName, NewHeaderValue);
	NativeResponseDelegate.HeaderReceivedDelegate.ExecuteIfBound(RequestRecord, HeaderName, NewHeaderValue);
}
