// Latent actions: work that spans frames on behalf of an object (a latent
// Blueprint node). The world's manager updates every action once per frame,
// after the actors and before the timers; an action ends when its update
// says so (or its object is gone) and is then deleted by the manager.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class FPendingLatentAction;

USTRUCT()
struct FLatentActionInfo
{
	VESK_STRUCT(FLatentActionInfo)

	FLatentActionInfo() = default;
	FLatentActionInfo(int32 InLinkage, int32 InUUID, const TCHAR* InFunctionName, UObject* InCallbackTarget)
		: Linkage(InLinkage), UUID(InUUID), ExecutionFunction(InFunctionName), CallbackTarget(InCallbackTarget)
	{
	}

	UPROPERTY() int32 Linkage = -1;
	UPROPERTY() int32 UUID = -1;
	UPROPERTY() FName ExecutionFunction;
	UPROPERTY() UObject* CallbackTarget = nullptr;
};

class FLatentActionManager
{
public:
	FLatentActionManager() = default;
	~FLatentActionManager();
	FLatentActionManager(const FLatentActionManager&) = delete;
	FLatentActionManager& operator=(const FLatentActionManager&) = delete;

	// Takes ownership of NewAction, which runs for InActionObject under UUID.
	void AddNewAction(UObject* InActionObject, int32 UUID, FPendingLatentAction* NewAction);
	template <typename ActionType>
	ActionType* FindExistingAction(UObject* InActionObject, int32 UUID) const
	{
		return static_cast<ActionType*>(FindAction(InActionObject, UUID));
	}
	FPendingLatentAction* FindAction(UObject* InActionObject, int32 UUID) const;
	// Aborts (NotifyActionAborted) and deletes the object's actions.
	void RemoveActionsForObject(TWeakObjectPtr<UObject> InObject);
	int32 GetNumActionsForObject(TWeakObjectPtr<UObject> InObject) const;
	int32 GetNumActions() const { return Actions.Num(); }

	// Updates every action (InObject nullptr) or those of InObject.
	void ProcessLatentActions(UObject* InObject, float DeltaTime);

private:
	struct FEntry
	{
		TWeakObjectPtr<UObject> Object;
		const UObject* RawObject = nullptr;
		int32 UUID = 0;
		FPendingLatentAction* Action = nullptr;
	};
	TArray<FEntry> Actions;
	bool bProcessing = false;
};
