#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Engine/LatentActionManager.h"

// What an action's update reports: whether it is done, and the outputs of
// the latent node to fire (the callback target's ExecutionFunction, called
// with the link when it takes one int32).
class FLatentResponse
{
public:
	explicit FLatentResponse(float InDeltaTime) : DeltaTime(InDeltaTime) {}

	FLatentResponse& DoneIf(bool Condition)
	{
		bRemoveAction = bRemoveAction || Condition;
		return *this;
	}
	FLatentResponse& TriggerLink(FName ExecutionFunction, int32 LinkID, FWeakObjectPtr CallbackTarget);
	FLatentResponse& FinishAndTriggerIf(bool Condition, FName ExecutionFunction, int32 LinkID, FWeakObjectPtr CallbackTarget)
	{
		if (Condition)
		{
			DoneIf(true);
			TriggerLink(ExecutionFunction, LinkID, CallbackTarget);
		}
		return *this;
	}
	float ElapsedTime() const { return DeltaTime; }

	bool VeskIsDone() const { return bRemoveAction; }
	// Fires the triggered links, in the order they were asked for.
	void VeskFireLinks();

private:
	struct FLink
	{
		FName Function;
		int32 LinkID = 0;
		FWeakObjectPtr Target;
	};
	TArray<FLink> Links;
	float DeltaTime = 0;
	bool bRemoveAction = false;
};

class FPendingLatentAction
{
public:
	FPendingLatentAction() = default;
	virtual ~FPendingLatentAction() = default;
	virtual void UpdateOperation(FLatentResponse& Response) { Response.DoneIf(true); }
	// The action's object is gone; the action is deleted right after.
	virtual void NotifyObjectDestroyed() {}
	// The action is removed before it finished; it is deleted right after.
	virtual void NotifyActionAborted() {}
};
