/*
 * Sends GET requests and counts their answers. Create takes the handlers, Get counts and starts
 * the requests, and the engine's callbacks pass through OnHeader, OnProgress and OnComplete to
 * those handlers, each of which may be left unset. A task closes its batch once, when the answers
 * first catch up with the requests issued.
 */
#include "Object/VersionDownloadTask.h"
#include "HttpModule.h"
#include "Interfaces/IHttpResponse.h"

#include <cstdlib>

TSharedRef<FVersionDownloadTask, ESPMode::ThreadSafe> FVersionDownloadTask::Create(FHandlers InHandlers)
{
	// MakeShared cannot reach the private constructor, hence the plain new.
	return TSharedRef<FVersionDownloadTask, ESPMode::ThreadSafe>(new FVersionDownloadTask(MoveTemp(InHandlers)));
}

FString FVersionDownloadTask::UrlForLog(const FString& URL)
{
	int32 Query = INDEX_NONE;
	return URL.FindChar(TEXT('?'), Query) ? URL.Left(Query) : URL;
}

bool FVersionDownloadTask::Get(const FString& URL)
{
	++RequestsIssued;
	return Start(URL);
}

void FVersionDownloadTask::Get(const TArray<FString>& URLs)
{
	// An empty list starts nothing, so BatchComplete never fires; the caller has to handle that
	// case.
	RequestsIssued += URLs.Num();
	for (const FString& URL : URLs)
	{
		Start(URL);
	}
}

bool FVersionDownloadTask::Start(const FString& URL)
{
	FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
	Request->SetURL(URL);
	Request->SetVerb(TEXT("GET"));
	Request->SetHeader(TEXT("Content-Type"), TEXT("application/x-www-form-urlencoded"));
	// Callers may drop their own reference right after Get, so each callback holds one. AsShared
	// needs a task already owned by a shared reference, which Create ensures.
	TSharedRef<FVersionDownloadTask, ESPMode::ThreadSafe> Self = AsShared();
	Request->OnHeaderReceived().BindLambda([Self](FHttpRequestPtr Req, const FString& Name, const FString& Value) { Self->OnHeader(Req, Name, Value); });
	Request->OnRequestProgress().BindLambda([Self](FHttpRequestPtr Req, int32 Sent, int32 Received) { Self->OnProgress(Req, Sent, Received); });
	Request->OnProcessRequestComplete().BindLambda([Self](FHttpRequestPtr Req, FHttpResponsePtr Response, bool bSucceeded) { Self->OnComplete(Req, Response, bSucceeded); });
	return Request->ProcessRequest();
}

void FVersionDownloadTask::OnHeader(FHttpRequestPtr Request, const FString& Name, const FString& Value)
{
	if (Request.IsValid() && Name.Equals(TEXT("Content-Length"), ESearchCase::IgnoreCase))
	{
		// 64-bit: files beyond 2 GiB keep a true total.
		const std::string Digits = TCHAR_TO_UTF8(*Value);
		// Text without leading digits gives 0, and a negative number is stored as 0, which means
		// no total.
		const long long Length = std::strtoll(Digits.c_str(), nullptr, 10);
		ContentLengths.Add(Request->GetURL(), Length > 0 ? int64(Length) : 0);
	}
	if (Handlers.HeaderReceived)
	{
		Handlers.HeaderReceived(Request, Name, Value);
	}
}

void FVersionDownloadTask::OnProgress(FHttpRequestPtr Request, int32 BytesSent, int32 BytesReceived)
{
	const int64* Total = Request.IsValid() ? ContentLengths.Find(Request->GetURL()) : nullptr;
	if (Handlers.RequestProgress)
	{
		Handlers.RequestProgress(Request, Total ? *Total : 0, int64(BytesReceived));
	}
}

void FVersionDownloadTask::OnComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bSucceeded)
{
	if (Handlers.RequestComplete)
	{
		Handlers.RequestComplete(Request, Response, bSucceeded);
	}
	// Counted after the handler has run, so the last file is already stored when BatchComplete
	// fires.
	++ResponsesReceived;
	if (!bBatchDone && ResponsesReceived >= RequestsIssued)
	{
		bBatchDone = true;
		if (Handlers.BatchComplete)
		{
			// Taken out first: the handler may start a new batch, or the
			// last reference to this task may go with it.
			TFunction<void()> BatchComplete = MoveTemp(Handlers.BatchComplete);
			BatchComplete();
		}
	}
}
