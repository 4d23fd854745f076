// One GET per URL through the engine HTTP module; remembers each response's
// announced length so progress has a total, passes every event on, and tells
// its creator once every request of the batch has answered. The requests'
// callbacks keep the task alive; it goes when the last of them is released.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpRequest.h"
#include "Templates/Function.h"
#include "Templates/SharedPointer.h"

class FVersionDownloadTask : public TSharedFromThis<FVersionDownloadTask, ESPMode::ThreadSafe>
{
public:
	struct FHandlers
	{
		TFunction<void(FHttpRequestPtr, FHttpResponsePtr, bool)> RequestComplete;
		// Request, announced total (0 when none), bytes received.
		TFunction<void(FHttpRequestPtr, int64, int64)> RequestProgress;
		TFunction<void(FHttpRequestPtr, const FString&, const FString&)> HeaderReceived;
		TFunction<void()> BatchComplete;
	};

	static TSharedRef<FVersionDownloadTask, ESPMode::ThreadSafe> Create(FHandlers InHandlers);

	// One request; true when the engine took it for processing.
	bool Get(const FString& URL);
	// One request per URL, in order. Every request is counted before the
	// first starts, so one that ends at once cannot close the batch early.
	void Get(const TArray<FString>& URLs);

	// The URL without its query, for log lines.
	static FString UrlForLog(const FString& URL);

private:
	explicit FVersionDownloadTask(FHandlers InHandlers) : Handlers(MoveTemp(InHandlers)) {}
	bool Start(const FString& URL);
	void OnHeader(FHttpRequestPtr Request, const FString& Name, const FString& Value);
	void OnProgress(FHttpRequestPtr Request, int32 BytesSent, int32 BytesReceived);
	void OnComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bSucceeded);

	FHandlers Handlers;
	int32 ResponsesReceived = 0;
	int32 RequestsIssued = 0;
	bool bBatchDone = false;
	TMap<FString, int64> ContentLengths;
};
