/*
 * Keeps timers in one array and runs those that are due on an internal clock, which Tick advances.
 * The SetTimer overloads wrap their kind of callback in an FTimer and share one routine that sets
 * id, order and due time; a handle refers to its timer by id, so lookups search the array for it.
 * Tick repeatedly picks the earliest due timer, reschedules or removes it, then runs a copy
 * through Execute. Callbacks may therefore change the timers while a tick is under way.
 */
#include "TimerManager.h"

void FTimerManager::InternalSetTimer(FTimerHandle& InOutHandle, const FTimerDelegate& InDelegate, float InRate, bool InbLoop, float InFirstDelay)
{
	FTimer Timer;
	Timer.Delegate = InDelegate;
	InternalSetTimer(InOutHandle, MoveTemp(Timer), InRate, InbLoop, InFirstDelay);
}

void FTimerManager::SetTimer(FTimerHandle& InOutHandle, const FTimerDynamicDelegate& InDynDelegate, float InRate, bool InbLoop, float InFirstDelay)
{
	FTimer Timer;
	Timer.DynDelegate = InDynDelegate;
	Timer.Object = InDynDelegate.GetUObject();
	InternalSetTimer(InOutHandle, MoveTemp(Timer), InRate, InbLoop, InFirstDelay);
}

void FTimerManager::SetTimer(FTimerHandle& InOutHandle, TFunction<void()>&& Callback, float InRate, bool InbLoop, float InFirstDelay)
{
	FTimer Timer;
	Timer.Function = MoveTemp(Callback);
	InternalSetTimer(InOutHandle, MoveTemp(Timer), InRate, InbLoop, InFirstDelay);
}

void FTimerManager::InternalSetTimer(FTimerHandle& InOutHandle, FTimer&& Timer, float InRate, bool InbLoop, float InFirstDelay)
{
	// Setting a handle again replaces its timer, as the engine does.
	ClearTimer(InOutHandle);
	// A rate of zero or less only clears: the old timer is gone and the handle stays invalid.
	if (InRate <= 0.f)
	{
		return;
	}
	Timer.Id = NextId++;
	Timer.Order = NextOrder++;
	Timer.Rate = InRate;
	Timer.bLoop = InbLoop;
	// A negative first delay means one full rate. At time 10 with rate 2, a delay of -1 is due at
	// 12, while 0.5 is due at 10.5 and, if looping, again at 12.5.
	Timer.ExpireTime = InternalTime + (InFirstDelay >= 0.f ? InFirstDelay : InRate);
	InOutHandle.Handle = Timer.Id;
	Timers.Add(MoveTemp(Timer));
}

FTimerHandle FTimerManager::SetTimerForNextTick(const FTimerDelegate& InDelegate)
{
	FTimer Timer;
	Timer.Delegate = InDelegate;
	return InternalSetTimerForNextTick(MoveTemp(Timer));
}

FTimerHandle FTimerManager::SetTimerForNextTick(TFunction<void()>&& Callback)
{
	FTimer Timer;
	Timer.Function = MoveTemp(Callback);
	return InternalSetTimerForNextTick(MoveTemp(Timer));
}

FTimerHandle FTimerManager::InternalSetTimerForNextTick(FTimer&& Timer)
{
	Timer.Id = NextId++;
	Timer.Order = NextOrder++;
	Timer.ExpireTime = InternalTime;
	// The due time is already reached, so a timer born inside a tick carries that tick's number
	// and Tick skips it until the next one.
	Timer.BornInTick = bTicking ? TickNumber : 0;
	FTimerHandle Handle;
	Handle.Handle = Timer.Id;
	Timers.Add(MoveTemp(Timer));
	return Handle;
}

int32 FTimerManager::FindIndex(FTimerHandle InHandle) const
{
	if (!InHandle.IsValid())
	{
		return INDEX_NONE;
	}
	for (int32 Index = 0; Index < Timers.Num(); ++Index)
	{
		if (Timers[Index].Id == InHandle.Handle)
		{
			return Index;
		}
	}
	return INDEX_NONE;
}

void FTimerManager::ClearTimer(FTimerHandle& InHandle)
{
	const int32 Index = FindIndex(InHandle);
	if (Index != INDEX_NONE)
	{
		Timers.RemoveAt(Index);
	}
	InHandle.Invalidate();
}

void FTimerManager::ClearAllTimersForObject(const void* Object)
{
	if (Object)
	{
		Timers.RemoveAll([Object](const FTimer& Timer) { return Timer.Object == Object || Timer.Delegate.IsBoundToObject(Object); });
	}
}

void FTimerManager::PauseTimer(FTimerHandle InHandle)
{
	const int32 Index = FindIndex(InHandle);
	if (Index != INDEX_NONE && !Timers[Index].bPaused)
	{
		Timers[Index].bPaused = true;
		// Storing the time left instead of the due time lets the clock run on: due at 12 and
		// paused at 10 keeps 2, so unpausing at 30 makes it due at 32.
		Timers[Index].PausedRemaining = Timers[Index].ExpireTime - InternalTime;
	}
}

void FTimerManager::UnPauseTimer(FTimerHandle InHandle)
{
	const int32 Index = FindIndex(InHandle);
	if (Index != INDEX_NONE && Timers[Index].bPaused)
	{
		Timers[Index].bPaused = false;
		Timers[Index].ExpireTime = InternalTime + Timers[Index].PausedRemaining;
	}
}

bool FTimerManager::TimerExists(FTimerHandle InHandle) const
{
	return FindIndex(InHandle) != INDEX_NONE;
}

bool FTimerManager::IsTimerActive(FTimerHandle InHandle) const
{
	const int32 Index = FindIndex(InHandle);
	return Index != INDEX_NONE && !Timers[Index].bPaused;
}

float FTimerManager::GetTimerRemaining(FTimerHandle InHandle) const
{
	const int32 Index = FindIndex(InHandle);
	if (Index == INDEX_NONE)
	{
		return -1.f;
	}
	const FTimer& Timer = Timers[Index];
	return float(Timer.bPaused ? Timer.PausedRemaining : Timer.ExpireTime - InternalTime);
}

float FTimerManager::GetTimerElapsed(FTimerHandle InHandle) const
{
	const int32 Index = FindIndex(InHandle);
	return Index == INDEX_NONE ? -1.f : float(Timers[Index].Rate - GetTimerRemaining(InHandle));
}

// Runs the first callback kind that is set; false means none was bound, which Tick takes as the
// end of a looping timer.
bool FTimerManager::Execute(FTimer& Timer)
{
	if (Timer.Function)
	{
		Timer.Function();
		return true;
	}
	if (Timer.Delegate.IsBound())
	{
		Timer.Delegate.Execute();
		return true;
	}
	if (Timer.DynDelegate.IsBound())
	{
		Timer.DynDelegate.Execute();
		return true;
	}
	return false;
}

void FTimerManager::Tick(float DeltaTime)
{
	InternalTime += DeltaTime;
	++TickNumber;
	struct FTickingScope
	{
		bool& Flag;
		explicit FTickingScope(bool& InFlag) : Flag(InFlag) { Flag = true; }
		~FTickingScope() { Flag = false; }
	} TickingScope(bTicking);
	// Timers set by a callback of this tick get a due time after now, so the
	// loop ends; a looping timer runs once per period it owes.
	for (;;)
	{
		int32 Best = INDEX_NONE;
		for (int32 Index = 0; Index < Timers.Num(); ++Index)
		{
			const FTimer& Timer = Timers[Index];
			if (Timer.bPaused || Timer.ExpireTime > InternalTime || Timer.BornInTick == TickNumber)
			{
				continue;
			}
			if (Best == INDEX_NONE || Timer.ExpireTime < Timers[Best].ExpireTime ||
				(Timer.ExpireTime == Timers[Best].ExpireTime && Timer.Order < Timers[Best].Order))
			{
				Best = Index;
			}
		}
		if (Best == INDEX_NONE)
		{
			return;
		}
		// The callback may set or clear timers (its own too): run it on a copy.
		FTimer Running = Timers[Best];
		const uint64 Id = Running.Id;
		if (Running.bLoop)
		{
			// Adding the rate to the old due time, not to now, keeps the period from drifting: set
			// at 0 with rate 0.5, a first tick of 1.2 runs it for 0.5 and 1.0, leaving 1.5.
			Timers[Best].ExpireTime += Running.Rate;
			Timers[Best].Order = NextOrder++;
		}
		else
		{
			// Removed before it runs, so a callback that sets the same handle again gets a new
			// timer that nothing here deletes.
			Timers.RemoveAt(Best);
		}
		if (!Execute(Running) && Running.bLoop)
		{
			// A delegate whose object is gone never fires again.
			FTimerHandle Handle;
			Handle.Handle = Id;
			ClearTimer(Handle);
		}
	}
}
