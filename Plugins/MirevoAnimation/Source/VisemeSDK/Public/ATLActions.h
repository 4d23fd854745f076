// The audio-to-lip-sync actions: FATLAction uploads one sound and builds one
// animation sequence from the reply; FATLStreamAction uploads to the
// streaming endpoint and builds one sequence per received chunk, collected in
// a stream buffer and announced as they come.
#pragma once

#include "BasePendingAction.h"
#include "VisemeSDKTypes.h"

class FVisemeSDKATLResponse;

DECLARE_MULTICAST_DELEGATE_TwoParams(FOnATLStreamChunkReceived, FBasePendingAction* /*Action*/, FVisemeSDKATLResponse* /*Response*/);
DECLARE_MULTICAST_DELEGATE_ThreeParams(FOnATLStreamRequestStarted, FBasePendingAction* /*Action*/, UATLStreamBuffer* /*Buffer*/, bool /*bStarted*/);

class FATLAction : public FBasePendingAction
{
public:
	explicit FATLAction(const FVisemeSDKATLInput& InInput) : Input(InInput) {}
	virtual ~FATLAction() override { ReleaseRequest(Request, bSent); }

	virtual void NotifyObjectDestroyed() override { ReleaseRequest(Request, bSent); }
	virtual void NotifyActionAborted() override { ReleaseRequest(Request, bSent); }
	virtual void SendRequest() override;
	virtual bool IsFinished() const override { return bFinished; }
	virtual bool IsSuccess() const override { return bFinished && IsValid(Animation) && Error.IsEmpty(); }
	virtual void FailUnsent(const FString& InError) override;

	virtual void AddReferencedObjects(FReferenceCollector& Collector) override { Collector.AddReferencedObject(Animation); }
	virtual FString GetReferencerName() const override { return TEXT("FATLAction"); }

	UAnimSequence* Animation = nullptr;
	FString Error;

private:
	FVisemeSDKATLInput Input;
	FHttpRequestPtr Request;
	bool bSent = false;
	bool bFinished = false;
};

class FATLStreamAction : public FBasePendingAction
{
public:
	explicit FATLStreamAction(const FVisemeSDKATLInput& InInput);
	virtual ~FATLStreamAction() override { ReleaseRequest(Request, bSent); }

	virtual void NotifyObjectDestroyed() override { ReleaseRequest(Request, bSent); }
	virtual void NotifyActionAborted() override { ReleaseRequest(Request, bSent); }
	virtual void SendRequest() override;
	virtual bool IsFinished() const override { return bFinished; }
	virtual bool IsSuccess() const override { return bFinished && IsValid(Animation) && Error.IsEmpty(); }
	virtual void FailUnsent(const FString& InError) override;

	virtual void AddReferencedObjects(FReferenceCollector& Collector) override
	{
		Collector.AddReferencedObject(Animation);
		Collector.AddReferencedObject(Buffer);
	}
	virtual FString GetReferencerName() const override { return TEXT("FATLStreamAction"); }

	UATLStreamBuffer* GetBuffer() const { return Buffer; }

	// The animation of the chunk received last.
	UAnimSequence* Animation = nullptr;
	FString Error;
	FOnATLStreamChunkReceived OnChunkReceived;
	// Once per send attempt: true when the request went out.
	FOnATLStreamRequestStarted OnRequestStarted;

private:
	void HandleChunk(TSharedPtr<FVisemeSDKATLResponse, ESPMode::ThreadSafe> Response, bool bReplied, double StartTime);
	void HandleCompleted(TSharedPtr<FVisemeSDKATLResponse, ESPMode::ThreadSafe> Response, bool bReplied, double StartTime);

	UATLStreamBuffer* Buffer = nullptr;
	FVisemeSDKATLInput Input;
	FHttpRequestPtr Request;
	bool bSent = false;
	bool bFinished = false;
};
