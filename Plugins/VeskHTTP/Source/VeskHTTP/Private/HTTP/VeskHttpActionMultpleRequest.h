// One request per URL or per file, a count of the requests in flight, and
// one all-complete notice after the last of them.
#pragma once

#include "HTTP/Core/VeskHttpActionRequest.h"

class FVeskHttpActionMultpleRequest : public FVeskHttpActionRequest
{
public:
	virtual bool Suspend() override { return false; }
	virtual bool Cancel() override;

	virtual void GetObjectsToMemory(const TArray<FString>& URL) override;
	virtual void GetObjectsToLocal(const TArray<FString>& URL, const FString& SavePaths) override;
	virtual void DeleteObjects(const TArray<FString>& URL) override;
	// Every file below LocalPaths, subfolders included, to URL/<file name>.
	virtual bool PutObjectFromLocal(const FString& URL, const FString& LocalPaths) override;

	virtual void ExecutionComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnectedSuccessfully) override;

	// Requests started by this action and not yet completed.
	int32 RequestNumber = 0;
	// Every wrapper made, started or refused, in order.
	TArray<TSharedPtr<FVeskHttpClientRequest, ESPMode::ThreadSafe>> ClientRequests;

private:
	enum class EListKind
	{
		Get,
		Delete,
		Put,
	};

	// Starts one wrapper of the list, counts it when it started and logs as
	// the list's kind does.
	void StartOne(FVeskHttpClientRequest* Wrapper, EListKind Kind);
	// After a list has been started: with nothing in flight the action is done.
	void FinishStarting();

	// The engine request whose Process is running: a completion reported for
	// it from inside Process is a refused start, which was never counted.
	FHttpRequestPtr StartingRequest;
	// While a list is being started the count may touch 0 without the list being done.
	bool bStartingList = false;
};
