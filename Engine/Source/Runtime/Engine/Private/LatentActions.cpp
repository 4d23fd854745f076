/*
 * Runs actions that finish over several ticks and calls back into their owners. The manager owns
 * each action from AddNewAction on and updates it in ProcessLatentActions, handing it a response
 * that collects callback links. Those links fire once the update is over. An entry whose action is
 * null is dead and waits to be swept, which lets actions be removed while a pass is running.
 */
#include "LatentActions.h"
#include "Engine/EngineLogs.h"

IMPLEMENT_VESK_STRUCT(FLatentActionInfo, "/Script/Engine")
{
	VESK_PROPERTY(Linkage);
	VESK_PROPERTY(UUID);
	VESK_PROPERTY(ExecutionFunction);
	VESK_PROPERTY(CallbackTarget);
}

FLatentResponse& FLatentResponse::TriggerLink(FName ExecutionFunction, int32 LinkID, FWeakObjectPtr CallbackTarget)
{
	// Only queued here; the call happens in VeskFireLinks, after the action's update has returned.
	Links.Add(FLink{ExecutionFunction, LinkID, CallbackTarget});
	return *this;
}

void FLatentResponse::VeskFireLinks()
{
	for (FLink& Link : Links)
	{
		UObject* Target = Link.Target.Get();
		if (!Target || Link.Function.IsNone())
		{
			continue;
		}
		UFunction* Function = Target->FindFunction(Link.Function);
		if (!Function)
		{
			UE_LOG(LogEngine, Warning, TEXT("Latent action: %s has no function %s"), *Target->GetName(), *Link.Function.ToString());
			continue;
		}
		// A callback takes either the link number or nothing. A function with more parameters is
		// not invoked.
		if (Function->NumParms() == 1)
		{
			void* Args[] = {&Link.LinkID};
			Function->Invoke(Target, Args, nullptr);
		}
		else if (Function->NumParms() == 0)
		{
			Function->Invoke(Target, nullptr, nullptr);
		}
	}
	Links.Reset();
}

FLatentActionManager::~FLatentActionManager()
{
	for (FEntry& Entry : Actions)
	{
		// Actions still pending are deleted without any abort notification.
		delete Entry.Action;
	}
}

void FLatentActionManager::AddNewAction(UObject* InActionObject, int32 UUID, FPendingLatentAction* NewAction)
{
	if (!NewAction)
	{
		return;
	}
	// The object is kept twice: the weak reference tells whether it is alive, and the raw pointer
	// still identifies the entry afterwards.
	Actions.Add(FEntry{InActionObject, InActionObject, UUID, NewAction});
}

FPendingLatentAction* FLatentActionManager::FindAction(UObject* InActionObject, int32 UUID) const
{
	for (const FEntry& Entry : Actions)
	{
		// The validity test stops a new object at a reused address from matching a dead object's
		// entry.
		if (Entry.Action && Entry.RawObject == InActionObject && Entry.UUID == UUID && Entry.Object.IsValid())
		{
			return Entry.Action;
		}
	}
	return nullptr;
}

void FLatentActionManager::RemoveActionsForObject(TWeakObjectPtr<UObject> InObject)
{
	const UObject* Raw = InObject.Get();
	for (FEntry& Entry : Actions)
	{
		if (Entry.Action && Raw && Entry.RawObject == Raw)
		{
			FPendingLatentAction* Action = Entry.Action;
			// Cleared before the notification, so a nested removal from inside it can't delete the
			// same action twice.
			Entry.Action = nullptr;
			Action->NotifyActionAborted();
			delete Action;
		}
	}
	// During a pass the entries must keep their positions, because ProcessLatentActions walks them
	// by index; it sweeps the dead ones itself.
	if (!bProcessing)
	{
		Actions.RemoveAll([](const FEntry& Entry) { return Entry.Action == nullptr; });
	}
}

int32 FLatentActionManager::GetNumActionsForObject(TWeakObjectPtr<UObject> InObject) const
{
	const UObject* Raw = InObject.Get();
	int32 Count = 0;
	for (const FEntry& Entry : Actions)
	{
		Count += Entry.Action && Raw && Entry.RawObject == Raw ? 1 : 0;
	}
	return Count;
}

void FLatentActionManager::ProcessLatentActions(UObject* InObject, float DeltaTime)
{
	// Passes can't nest: an action or callback must not start another one.
	check(!bProcessing);
	bProcessing = true;
	// Actions added during the pass run from the next one.
	const int32 Num = Actions.Num();
	for (int32 Index = 0; Index < Num; ++Index)
	{
		// Entries are indexed afresh at each use, since an update or callback may add actions and
		// reallocate the array.
		if (!Actions[Index].Action || (InObject && Actions[Index].RawObject != InObject))
		{
			continue;
		}
		if (!Actions[Index].Object.IsValid())
		{
			FPendingLatentAction* Action = Actions[Index].Action;
			Actions[Index].Action = nullptr;
			Action->NotifyObjectDestroyed();
			delete Action;
			continue;
		}
		FLatentResponse Response(DeltaTime);
		Actions[Index].Action->UpdateOperation(Response);
		// The update may have removed its own action, in which case the entry is already null and
		// there is nothing left to delete.
		if (Response.VeskIsDone() && Actions[Index].Action)
		{
			FPendingLatentAction* Action = Actions[Index].Action;
			Actions[Index].Action = nullptr;
			delete Action;
		}
		// Fired after a finished action is gone, so a callback can start a new one under the same
		// UUID without FindAction returning the old one.
		Response.VeskFireLinks();
	}
	Actions.RemoveAll([](const FEntry& Entry) { return Entry.Action == nullptr; });
	bProcessing = false;
}
