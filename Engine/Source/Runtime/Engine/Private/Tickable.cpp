/*
 * Ticks registered game objects, one pass per TickObjects call. Objects add themselves on
 * construction and leave on destruction; both may happen inside a Tick, so a shared flag steers
 * new ones into a waiting list and turns removals into null slots until the pass ends. Passes must
 * not nest.
 */
#include "Tickable.h"

namespace
{
	struct FTickableRegistry
	{
		TArray<FTickableGameObject*> Objects;
		// Objects made during a pass join after it.
		TArray<FTickableGameObject*> Pending;
		bool bTicking = false;
	};

	FTickableRegistry& Registry()
	{
		// Never deleted, so an object with static lifetime can still deregister at program exit.
		static FTickableRegistry* Instance = new FTickableRegistry();
		return *Instance;
	}
}

FTickableGameObject::FTickableGameObject()
{
	check(IsInGameThread());
	FTickableRegistry& R = Registry();
	(R.bTicking ? R.Pending : R.Objects).Add(this);
}

FTickableGameObject::~FTickableGameObject()
{
	FTickableRegistry& R = Registry();
	const int32 Index = R.Objects.Find(this);
	if (Index != INDEX_NONE)
	{
		// During a pass the slot is cleared rather than removed, so the pass
		// neither skips nor repeats an object.
		if (R.bTicking)
		{
			R.Objects[Index] = nullptr;
		}
		else
		{
			R.Objects.RemoveAt(Index);
		}
	}
	// Covers an object created and destroyed within one pass, which never reached Objects.
	R.Pending.Remove(this);
}

void FTickableGameObject::TickObjects(float DeltaTime)
{
	FTickableRegistry& R = Registry();
	check(!R.bTicking);
	R.bTicking = true;
	for (int32 Index = 0; Index < R.Objects.Num(); ++Index)
	{
		FTickableGameObject* Object = R.Objects[Index];
		if (!Object)
		{
			continue;
		}
		const ETickableTickType Type = Object->GetTickableTickType();
		if (Type == ETickableTickType::Never || (Type == ETickableTickType::Conditional && !Object->IsTickable()))
		{
			continue;
		}
		Object->Tick(DeltaTime);
	}
	R.Objects.RemoveAll([](FTickableGameObject* Object) { return Object == nullptr; });
	R.Objects.Append(R.Pending);
	R.Pending.Reset();
	R.bTicking = false;
}
