// Base of the vendor module's queued actions: a latent action that sends its
// request once, waits for the reply, turns it into engine objects and then
// tells its owner (OnCompleted) before it fires the latent node's output.
#pragma once

#include "CoreMinimal.h"
#include "Engine/LatentActionManager.h"
#include "Interfaces/IHttpRequest.h"
#include "LatentActions.h"
#include "UObject/GarbageCollection.h"

class FBasePendingAction;
class FVisemeSDKRequestsManager;
class UVisemeSDKAPIManager;

DECLARE_MULTICAST_DELEGATE_OneParam(FOnPendingActionCompleted, FBasePendingAction* /*Action*/);
DECLARE_MULTICAST_DELEGATE_OneParam(FOnPendingActionDeleted, FBasePendingAction* /*Action*/);

class FBasePendingAction : public FPendingLatentAction, public FGCObject
{
public:
	FBasePendingAction();
	virtual ~FBasePendingAction() override;

	// Sends (once), and once finished broadcasts OnCompleted and ends the
	// action in the same update, firing the node's output when LatentInfo
	// names its function by then.
	virtual void UpdateOperation(FLatentResponse& Response) override;

	virtual void ResetRequest() {}
	virtual void SendRequest() = 0;
	virtual bool IsFinished() const = 0;
	virtual bool IsSuccess() const = 0;
	// Finishes the action without sending anything, with InError as its error.
	virtual void FailUnsent(const FString& InError) = 0;

	virtual void AddReferencedObjects(FReferenceCollector& Collector) override {}
	virtual FString GetReferencerName() const override { return TEXT("FBasePendingAction"); }

	void SetLatentInfo(const FLatentActionInfo& InLatentInfo) { LatentInfo = InLatentInfo; }
	TSharedPtr<FVisemeSDKRequestsManager> GetRequestsManager() const;

	// Broadcast once, by UpdateOperation, when the action is finished.
	FOnPendingActionCompleted OnCompleted;
	// Broadcast by the destructor: whoever keeps a pointer to the action
	// (the API manager's running slot, the stream node) lets go of it here.
	FOnPendingActionDeleted OnDeleted;
	UVisemeSDKAPIManager* APIManager = nullptr;
	FLatentActionInfo LatentInfo;

protected:
	// Wraps a reply handler so that it does nothing once the action is gone.
	template <typename FunctorType>
	auto WhileAlive(FunctorType&& Functor)
	{
		return [Alive = TWeakPtr<bool>(AliveToken), Functor = std::forward<FunctorType>(Functor)](auto&&... Args) mutable {
			if (Alive.IsValid())
			{
				Functor(std::forward<decltype(Args)>(Args)...);
			}
		};
	}
	// For derived destructors and aborts: the reply handlers stop reaching
	// this action, and a request in flight is cancelled.
	void ReleaseRequest(FHttpRequestPtr& Request, bool bSent);

	static double Now();
	// The error text of a failed reply; without any reply, the response's own
	// text or a line saying so, so a failure never reads as an empty error.
	static FString ReplyError(const FString& ResponseError, bool bReplied);

private:
	TSharedPtr<bool> AliveToken;
	bool bCompletedBroadcast = false;
};

// An action whose one request goes through the requests manager: the request
// handle, the sent and finished flags and the error text. Destroyed, aborted
// or its object gone, it cancels a request in flight and hears no more of it.
class FVisemeSDKRequestAction : public FBasePendingAction
{
public:
	virtual ~FVisemeSDKRequestAction() override { ReleaseRequest(Request, bSent); }

	virtual void NotifyObjectDestroyed() override { ReleaseRequest(Request, bSent); }
	virtual void NotifyActionAborted() override { ReleaseRequest(Request, bSent); }
	virtual bool IsFinished() const override { return bFinished; }
	virtual void FailUnsent(const FString& InError) override
	{
		ClearResults();
		Error = InError;
		bSent = bFinished = true;
	}

	FString Error;

protected:
	// Drops what a reply would have produced.
	virtual void ClearResults() {}

	FHttpRequestPtr Request;
	bool bSent = false;
	bool bFinished = false;
};

