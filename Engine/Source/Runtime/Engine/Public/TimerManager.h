// Stand-in for the engine's timer manager: delayed and repeating calls driven
// by the world's DeltaTime (never by the wall clock).
//
// A timer set with Rate R (and FirstDelay D >= 0, else R) fires once the
// DeltaTimes of the timer ticks after the call add up to D: the tick of the
// frame that sets it does not count, whenever in the frame it was set. A
// looping timer then fires every R seconds of summed DeltaTime; a tick that
// covers several periods fires it that many times. Timers due in one tick
// fire in the order of their due times (equal times: the order they were set).
// SetTimer with R <= 0 clears the handle's timer instead.
#pragma once

#include "CoreMinimal.h"
#include "Engine/TimerHandle.h"
#include "UObject/Object.h"

DECLARE_DELEGATE(FTimerDelegate);
DECLARE_DYNAMIC_DELEGATE(FTimerDynamicDelegate);

class FTimerManager
{
public:
	FTimerManager() = default;
	FTimerManager(const FTimerManager&) = delete;
	FTimerManager& operator=(const FTimerManager&) = delete;

	// A method of a UObject; the timer does nothing once the object is gone.
	template <typename UserClass, typename MethodType>
		requires std::is_member_function_pointer_v<MethodType>
	void SetTimer(FTimerHandle& InOutHandle, UserClass* InObj, MethodType InTimerMethod, float InRate, bool InbLoop = false, float InFirstDelay = -1.f)
	{
		InternalSetTimer(InOutHandle, FTimerDelegate::CreateUObject(InObj, InTimerMethod), InRate, InbLoop, InFirstDelay);
	}
	void SetTimer(FTimerHandle& InOutHandle, const FTimerDelegate& InDelegate, float InRate, bool InbLoop, float InFirstDelay = -1.f)
	{
		InternalSetTimer(InOutHandle, InDelegate, InRate, InbLoop, InFirstDelay);
	}
	void SetTimer(FTimerHandle& InOutHandle, const FTimerDynamicDelegate& InDynDelegate, float InRate, bool InbLoop, float InFirstDelay = -1.f);
	void SetTimer(FTimerHandle& InOutHandle, TFunction<void()>&& Callback, float InRate, bool InbLoop, float InFirstDelay = -1.f);
	// Runs once in the next tick.
	FTimerHandle SetTimerForNextTick(const FTimerDelegate& InDelegate);
	FTimerHandle SetTimerForNextTick(TFunction<void()>&& Callback);

	// Removes the timer and invalidates the handle.
	void ClearTimer(FTimerHandle& InHandle);
	void ClearAllTimersForObject(const void* Object);
	void PauseTimer(FTimerHandle InHandle);
	void UnPauseTimer(FTimerHandle InHandle);

	bool TimerExists(FTimerHandle InHandle) const;
	// Exists and is not paused.
	bool IsTimerActive(FTimerHandle InHandle) const;
	// Seconds until it fires next; -1 when there is no such timer.
	float GetTimerRemaining(FTimerHandle InHandle) const;
	float GetTimerElapsed(FTimerHandle InHandle) const;

	// Advances the timer clock and fires what is due. Called by the world.
	void Tick(float DeltaTime);

private:
	struct FTimer
	{
		uint64 Id = 0;
		uint64 Order = 0;
		FTimerDelegate Delegate;
		FTimerDynamicDelegate DynDelegate;
		TFunction<void()> Function;
		double ExpireTime = 0;
		double Rate = 0;
		bool bLoop = false;
		bool bPaused = false;
		double PausedRemaining = 0;
		const void* Object = nullptr;
		uint64 BornInTick = 0;
	};
	void InternalSetTimer(FTimerHandle& InOutHandle, FTimer&& Timer, float InRate, bool InbLoop, float InFirstDelay);
	void InternalSetTimer(FTimerHandle& InOutHandle, const FTimerDelegate& InDelegate, float InRate, bool InbLoop, float InFirstDelay);
	// Adds Timer (its delegate or function set) to fire on the next tick.
	FTimerHandle InternalSetTimerForNextTick(FTimer&& Timer);
	int32 FindIndex(FTimerHandle InHandle) const;
	bool Execute(FTimer& Timer);

	TArray<FTimer> Timers;
	double InternalTime = 0;
	uint64 NextId = 1;
	uint64 NextOrder = 1;
	uint64 TickNumber = 0;
	bool bTicking = false;
};
