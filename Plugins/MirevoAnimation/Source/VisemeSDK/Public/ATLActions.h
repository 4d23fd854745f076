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

class FATLAction : public FVisemeSDKRequestAction
{
public:
	explicit FATLAction(const FVisemeSDKATLInput& InInput) : Input(InInput) {}

	virtual void SendRequest() override;
	virtual bool IsSuccess() const override { return bFinished && IsValid(Animation) && Error.IsEmpty(); }

	virtual void AddReferencedObjects(FReferenceCollector& Collector) override { Collector.AddReferencedObject(Animation); }
	virtual FString GetReferencerName() const override { return TEXT("FATLAction"); }

	UAnimSequence* Animation = nullptr;

protected:
	virtual void ClearResults() override { Animation = nullptr; }

private:
	FVisemeSDKATLInput Input;
};

class FATLStreamAction : public FVisemeSDKRequestAction
{
public:
	explicit FATLStreamAction(const FVisemeSDKATLInput& InInput);

	virtual void SendRequest() override;
	virtual bool IsSuccess() const override { return bFinished && IsValid(Animation) && Error.IsEmpty(); }

	virtual void AddReferencedObjects(FReferenceCollector& Collector) override
	{
		Collector.AddReferencedObject(Animation);
		Collector.AddReferencedObject(Buffer);
	}
	virtual FString GetReferencerName() const override { return TEXT("FATLStreamAction"); }

	UATLStreamBuffer* GetBuffer() const { return Buffer; }

	// The animation of the chunk received last.
	UAnimSequence* Animation = nullptr;
	FOnATLStreamChunkReceived OnChunkReceived;
	// Once per send attempt: true when the request went out.
	FOnATLStreamRequestStarted OnRequestStarted;

protected:
	virtual void ClearResults() override { Animation = nullptr; }

private:
	void HandleChunk(TSharedPtr<FVisemeSDKATLResponse, ESPMode::ThreadSafe> Response, bool bReplied, double StartTime);
	void HandleCompleted(TSharedPtr<FVisemeSDKATLResponse, ESPMode::ThreadSafe> Response, bool bReplied, double StartTime);

	UATLStreamBuffer* Buffer = nullptr;
	FVisemeSDKATLInput Input;
};
