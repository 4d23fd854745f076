// One request per call; only the latest wrapper is kept.
#pragma once

#include "HTTP/Core/VeskHttpActionRequest.h"

class FVeskHttpActionSingleRequest : public FVeskHttpActionRequest
{
public:
	virtual bool Suspend() override { return false; }
	virtual bool Cancel() override;

	virtual bool RequestByConentByte(EVeskHTTPVerbType InType, const FString& InURL, const TMap<FString, FString>& InHeadMeta, const TArray<uint8>& InBytes) override;
	virtual bool RequestByConentString(EVeskHTTPVerbType InType, const FString& InURL, const TMap<FString, FString>& InHeadMeta, const FString& InContent) override;
	virtual bool GetObjectToLocal(const FString& URL, const FString& SavePaths) override;
	virtual bool GetObjectToMemory(const FString& URL) override;
	virtual bool PutObjectFromStream(const FString& URL, TSharedRef<FArchive, ESPMode::ThreadSafe> Stream) override;
	virtual bool PutObjectFromLocal(const FString& URL, const FString& LocalPaths) override;
	virtual bool PutObjectFromBuffer(const FString& URL, const TArray<uint8>& Buffer) override;
	virtual bool PutObjectFromString(const FString& URL, const FString& InBuffer) override;
	virtual bool DeleteObject(const FString& URL) override;
	virtual bool PostObject(const FString& URL, const TArray<uint8>& Buffer) override;
	virtual bool PostObjectFromLocal(const FString& URL, const FString& LocalPath) override;
	virtual bool PostRequest(const FString& URL) override;

	virtual void ExecutionComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnectedSuccessfully) override;

	TSharedPtr<FVeskHttpClientRequest, ESPMode::ThreadSafe> ClientRequest;

private:
	// Keeps, binds and starts the wrapper; flushes when synchronous.
	bool Start(FVeskHttpClientRequest* Wrapper);
	// A call that starts no request has nothing left to report: the next
	// tick of the manager drops it.
	bool StartNothing();
};
