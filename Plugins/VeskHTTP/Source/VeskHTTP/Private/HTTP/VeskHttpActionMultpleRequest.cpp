/*
 * Runs a list of requests as one action and reports completion once for the list. RequestNumber
 * holds the requests started but not yet finished: StartOne raises it and ExecutionComplete lowers
 * it. bStartingList holds the final report back while the loop is still adding requests, as an
 * early one may finish before the next begins. Each list operation therefore ends with
 * FinishStarting, which lifts the hold and reports if nothing is outstanding.
 */
#include "HTTP/VeskHttpActionMultpleRequest.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Request/HTTPClientRequest.h"

bool FVeskHttpActionMultpleRequest::Cancel()
{
	// A copy: a callback may add to the list while requests are cancelled.
	const TArray<TSharedPtr<FVeskHttpClientRequest, ESPMode::ThreadSafe>> Requests = ClientRequests;
	// Nothing here takes finished requests off the list, so Cancel reaches these too. The result
	// is true even for an empty list.
	for (const TSharedPtr<FVeskHttpClientRequest, ESPMode::ThreadSafe>& Request : Requests)
	{
		if (Request)
		{
			Request->Cancel();
		}
	}
	return true;
}

namespace
{
	// The lines a list writes while it starts its requests, by kind.
	struct FListLines
	{
		const TCHAR* Started; // Log, with the count
		const TCHAR* Failed;  // Error
		const TCHAR* Count;   // Log, with the count, after every start
	};

	// Kind is an unchecked index into this array, so the values of EListKind must follow its
	// order: 0 get, 1 delete, 2 put.
	const FListLines& LinesOf(int32 Kind)
	{
		static const FListLines Lines[] = {
			{TEXT("Multple get objects request number %d by multple request."), TEXT("Multple get objects request execution failed."), TEXT("GetObjects RequestNumber = %i")},
			{TEXT("Multple delete request number %d by multple request."), TEXT("Fail to delete object."), TEXT("DeleteObjects RequestNumber = %i")},
			{TEXT("Multple put object request number %d by multple request."), TEXT("Fail to put object."), TEXT("PutObject RequestNumber = %i")},
		};
		return Lines[Kind];
	}
}

// Takes ownership of Wrapper, which must be a fresh object that no other shared pointer holds. The
// list entry keeps it alive and lets Cancel find it.
void FVeskHttpActionMultpleRequest::StartOne(FVeskHttpClientRequest* Wrapper, EListKind Kind)
{
	const TSharedPtr<FVeskHttpClientRequest, ESPMode::ThreadSafe> Request(Wrapper);
	ClientRequests.Add(Request);
	BindHandlers(*Request);
	// Remembered only while Process runs, so that ExecutionComplete can recognise a completion
	// raised by a refused start and leave the counter alone.
	StartingRequest = Request->HttpRequest;
	const bool bStarted = Request->Process();
	StartingRequest.Reset();
	const FListLines& Lines = LinesOf(static_cast<int32>(Kind));
	if (bStarted)
	{
		++RequestNumber;
		UE_LOG(LogVeskHTTP, Log, Lines.Started, RequestNumber);
	}
	else
	{
		UE_LOG(LogVeskHTTP, Error, Lines.Failed);
	}
	UE_LOG(LogVeskHTTP, Log, Lines.Count, RequestNumber);
}

void FVeskHttpActionMultpleRequest::FinishStarting()
{
	bStartingList = false;
	// Zero means that the list was empty, that no start succeeded, or that all requests finished
	// during the loop. No later completion would report then, so it is done here; bCompleted
	// prevents a second report.
	if (RequestNumber == 0 && !bCompleted)
	{
		NotifyAllComplete();
		UE_LOG(LogVeskHTTP, Log, TEXT("The task has been completed."));
	}
}

void FVeskHttpActionMultpleRequest::GetObjectsToMemory(const TArray<FString>& URL)
{
	// Must precede the first start, because OnRequestComplete reads it to decide whether a body
	// goes to disk.
	bSaveToLocal = false;
	bStartingList = true;
	// The loop runs over its own copy, so a callback that changes the caller's array during a
	// start cannot disturb it.
	for (const FString& One : TArray<FString>(URL))
	{
		StartOne(new FVeskGetRequest(One), EListKind::Get);
	}
	FinishStarting();
}

void FVeskHttpActionMultpleRequest::GetObjectsToLocal(const TArray<FString>& URL, const FString& SavePaths)
{
	SavePath = SavePaths;
	bStartingList = true;
	for (const FString& One : TArray<FString>(URL))
	{
		StartOne(new FVeskGetRequest(One), EListKind::Get);
	}
	FinishStarting();
}

void FVeskHttpActionMultpleRequest::DeleteObjects(const TArray<FString>& URL)
{
	bStartingList = true;
	for (const FString& One : TArray<FString>(URL))
	{
		StartOne(new FVeskDeleteRequest(One), EListKind::Delete);
	}
	FinishStarting();
}

bool FVeskHttpActionMultpleRequest::PutObjectFromLocal(const FString& URL, const FString& LocalPaths)
{
	if (!LocalPaths.IsEmpty())
	{
		UE_LOG(LogVeskHTTP, Log, TEXT("Set path %s."), *LocalPaths);
	}
	SavePath = LocalPaths;
	TArray<FString> Files;
	IFileManager::Get().FindFilesRecursive(Files, *LocalPaths, TEXT("*"), true, false, true);
	if (Files.Num() == 0)
	{
		UE_LOG(LogVeskHTTP, Error, TEXT("The obtained content is empty. Please check whether there are resources under this path%s.[%s]"), *LocalPaths, *URL);
		// With no file there is no request whose completion could end the action, so the report is
		// made from here.
		FinishStarting();
		return false;
	}
	for (const FString& File : Files)
	{
		UE_LOG(LogVeskHTTP, Log, TEXT("The uploaded resources are[%s]."), *File);
	}
	bStartingList = true;
	for (const FString& File : Files)
	{
		TArray<uint8> Bytes;
		FFileHelper::LoadFileToArray(Bytes, *File, 0);
		// Only the clean file name is appended: "sub/a.bin" below the folder goes to URL/a.bin,
		// without "sub".
		StartOne(new FVeskPutBytesRequest(URL / FPaths::GetCleanFilename(File), Bytes), EListKind::Put);
	}
	// Read before FinishStarting, whose callbacks could change the counter.
	const bool bAnyStarted = RequestNumber > 0;
	FinishStarting();
	return bAnyStarted;
}

void FVeskHttpActionMultpleRequest::ExecutionComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnectedSuccessfully)
{
	// The base call comes first, so the delegates hear of the last single request before they hear
	// that all are complete.
	FVeskHttpActionRequest::ExecutionComplete(Request, Response, bConnectedSuccessfully);
	if (StartingRequest && Request == StartingRequest)
	{
		// Its start was refused: it was never counted, so it counts nothing down.
		return;
	}
	// Keeps the counter from going below zero on a completion that was never counted.
	if (RequestNumber == 0)
	{
		UE_LOG(LogVeskHTTP, Error, TEXT("Request quantity error."));
		return;
	}
	--RequestNumber;
	// With three requests running the counter goes 2, 1, 0 and the third completion reports. If
	// the first ends before the second starts, it also reaches 0, but bStartingList keeps that
	// from being taken for the end.
	if (RequestNumber == 0 && !bStartingList)
	{
		NotifyAllComplete();
		UE_LOG(LogVeskHTTP, Log, TEXT("The task has been completed."));
	}
	UE_LOG(LogVeskHTTP, Log, TEXT("ExecutionCompleteDelegate RequestNumber = %i"), RequestNumber);
}
