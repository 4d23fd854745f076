/*
 * Runs host work in three ways: timers on the ticking thread, a pool of workers fed from one
 * queue, and dedicated workers addressed by a weak handle. Work enters through the members of the
 * manager that Get creates on demand. A manager Tick first hands at most one queued task to an
 * idle worker, then advances the timers; dedicated workers are not ticked and wait to be woken by
 * handle. The timer list is static, so timer managers share it across the process.
 */
#include "VeskThreadManage.h"

#include "HAL/PlatformProcess.h"
#include "Misc/DateTime.h"
#include "HAL/CriticalSection.h"
#include "VeskThread.h"
#include "VeskThreadRunnable.h"

#include <cmath>
#include <cstdlib>
#include <thread>

DEFINE_LOG_CATEGORY(VeskThreadLOG);

namespace
{
	TSharedPtr<FVeskThreadManage> GThreadManage;
}

uint64 GenerateTimeNumber()
{
	const int64 Ticks = FDateTime::Now().GetTicks();
	int64 R = (int64)((std::rand() & 0x7FFF) * 38.338696);
	if (R > 1256243)
	{
		// Only the top masked value gets here: 32767 * 38.338696 truncates to 1256244 and is cut
		// to 1256243, so at most 1256343 ticks are added to the clock.
		R = 1256243;
	}
	R += 100;
	const int64 Sum = Ticks + R;
	return (uint64)(Sum < 0 ? -Sum : Sum);
}

FVeskThreadHandle::FVeskThreadHandle()
	: GUIDTypeA(GenerateTimeNumber())
	, GUIDTypeB(GenerateTimeNumber())
	, GUIDTypeC(GenerateTimeNumber())
	, GUIDTypeD(GenerateTimeNumber())
{
}

// Dedicated threads

FVeskThreadProxyManage::~FVeskThreadProxyManage()
{
	for (const TSharedPtr<IVeskThreadProxy>& Proxy : ThreadProxys)
	{
		Proxy->Kill();
	}
	ThreadProxys.Empty();
}

// The task is stored before the thread starts, because the worker reads the delegate without a
// lock. The proxy owns the handle, so the returned weak pointer expires with it; a finished task
// does not remove its entry from the list.
TWeakPtr<FVeskThreadHandle> FVeskThreadProxyManage::CreateThread(const FVeskThreadDelegate& Task)
{
	TSharedPtr<IVeskThreadProxy> Proxy = MakeShared<FVeskThreadRunnable>(false);
	Proxy->GetThreadDelegate() = Task;
	Proxy->CreateThread();
	FScopeLock Lock(&Mutex);
	ThreadProxys.Add(Proxy);
	return Proxy->GetThreadHandle();
}

// The mutex is released on return, so a caller can block in WakeupAndWait without holding up
// CreateThread or other lookups. An expired handle gives null.
TSharedPtr<IVeskThreadProxy> FVeskThreadProxyManage::Find(const TWeakPtr<FVeskThreadHandle>& Handle)
{
	const TSharedPtr<FVeskThreadHandle> Pinned = Handle.Pin();
	if (!Pinned.IsValid())
	{
		return nullptr;
	}
	FScopeLock Lock(&Mutex);
	for (const TSharedPtr<IVeskThreadProxy>& Proxy : ThreadProxys)
	{
		if (Proxy->GetThreadHandle().Pin() == Pinned)
		{
			return Proxy;
		}
	}
	return nullptr;
}

bool FVeskThreadProxyManage::Wakeup(const TWeakPtr<FVeskThreadHandle>& Handle)
{
	if (TSharedPtr<IVeskThreadProxy> Proxy = Find(Handle))
	{
		Proxy->Wakeup();
		return true;
	}
	return false;
}

bool FVeskThreadProxyManage::WakeupAndWait(const TWeakPtr<FVeskThreadHandle>& Handle)
{
	if (TSharedPtr<IVeskThreadProxy> Proxy = Find(Handle))
	{
		Proxy->WakeupAndWait();
		return true;
	}
	return false;
}

uint8 FVeskThreadProxyManage::GetThreadState(const TWeakPtr<FVeskThreadHandle>& Handle)
{
	if (TSharedPtr<IVeskThreadProxy> Proxy = Find(Handle))
	{
		return Proxy->IsSuspend() ? 0 : 1;
	}
	return 2;
}

// Pool

FVeskThreadPool::~FVeskThreadPool()
{
	// Kill joins an idle worker but only raises the stop counter of a busy one; that one is joined
	// by its own destructor when the last reference goes. Tasks still queued are dropped without
	// running.
	for (const TSharedPtr<IVeskThreadProxy>& Worker : Workers)
	{
		Worker->Kill();
	}
	FScopeLock Lock(&Mutex);
	Workers.Empty();
	Tasks.Empty();
}

void FVeskThreadPool::Init(int32 ThreadNum)
{
	for (int32 i = 0; i < ThreadNum; ++i)
	{
		TSharedPtr<IVeskThreadProxy> Worker = MakeShared<FVeskThreadRunnable>(false);
		FScopeLock Lock(&Mutex);
		Workers.Add(Worker);
		Worker->CreateThread();
	}
}

void FVeskThreadPool::AddTask(const FVeskThreadDelegate& Task)
{
	FScopeLock Lock(&Mutex);
	Tasks.Add(Task);
}

int32 FVeskThreadPool::NumQueuedTasks()
{
	FScopeLock Lock(&Mutex);
	return Tasks.Num();
}

void FVeskThreadPool::Tick()
{
	FScopeLock Lock(&Mutex);
	TSharedPtr<IVeskThreadProxy> Idle;
	for (const TSharedPtr<IVeskThreadProxy>& Worker : Workers)
	{
		if (Worker->IsSuspend())
		{
			Idle = Worker;
			break;
		}
	}
	// A worker is woken only when there is a task for it.
	if (!Idle.IsValid() || Tasks.Num() == 0)
	{
		return;
	}
	// An idle worker leaves its delegate alone, so it can be replaced here, but only before
	// Wakeup. Wakeup also clears the idle flag at once, so the next Tick skips this worker even if
	// its task has not started yet.
	Idle->GetThreadDelegate() = Tasks[0];
	Tasks.RemoveAt(0);
	Idle->Wakeup();
}

// Timed callbacks

FVeskTimerTask::FVeskTimerTask(float InDuration, const FVeskThreadDelegate& InCompletion)
	: CompletionDelegate(InCompletion)
	, Duration(InDuration)
{
}

FVeskTimerTask::FVeskTimerTask(float InDuration, const FVeskTimerProgressDelegate& InProgress)
	: ProgressDelegate(InProgress)
	, Duration(InDuration)
{
}

FVeskTimerTask::FVeskTimerTask(const FVeskThreadDelegate& InCompletion)
	: CompletionDelegate(InCompletion)
{
}

FVeskTimerTask::FVeskTimerTask(const FVeskTimerProgressDelegate& InProgress)
	: ProgressDelegate(InProgress)
{
}

void FVeskTimerTask::Update(FVeskTimerContext& Context)
{
	// -1 marks a task without a duration: it waits for bTrigger and adds up no time.
	if (Duration == -1.0f)
	{
		if (!bTrigger)
		{
			return;
		}
	}
	else
	{
		Elapsed += Context.DeltaTime;
		// A zero duration would divide by zero. The ratio is not capped at 1, since the last tick
		// may overshoot the duration.
		if (ProgressDelegate.IsBound() && Duration != 0.0f)
		{
			ProgressDelegate.Execute(Elapsed / Duration, Context.DeltaTime);
		}
		if (Duration > Elapsed)
		{
			return;
		}
	}
	CompletionDelegate.ExecuteIfBound();
	Context.bDone = true;
}

TArray<TSharedPtr<FVeskTimerTask>>& FVeskTimerManage::GetTimedCallbacks()
{
	// Never destroyed: the manage empties it from its own destructor, which
	// may run at the very end of the process, after function statics are gone.
	static TArray<TSharedPtr<FVeskTimerTask>>* TimedCallbacks = new TArray<TSharedPtr<FVeskTimerTask>>();
	return *TimedCallbacks;
}

FVeskTimerManage::~FVeskTimerManage()
{
	GetTimedCallbacks().Empty();
}

// PendingDuration is read but not consumed, so it also applies to later timers until it is set
// again.
TSharedRef<FVeskTimerTask> FVeskTimerManage::AddTimer(const FVeskThreadDelegate& Completion)
{
	TSharedRef<FVeskTimerTask> Task = MakeShared<FVeskTimerTask>(PendingDuration, Completion);
	GetTimedCallbacks().Add(Task);
	return Task;
}

TSharedRef<FVeskTimerTask> FVeskTimerManage::AddTimer(const FVeskTimerProgressDelegate& Progress)
{
	TSharedRef<FVeskTimerTask> Task = MakeShared<FVeskTimerTask>(PendingDuration, Progress);
	GetTimedCallbacks().Add(Task);
	return Task;
}

void FVeskTimerManage::Tick(float DeltaTime)
{
	TArray<TSharedPtr<FVeskTimerTask>>& Callbacks = GetTimedCallbacks();
	TArray<TSharedPtr<FVeskTimerTask>> Done;
	// The length is read at every step: callbacks added meanwhile run in this tick too.
	for (int32 i = 0; i < Callbacks.Num(); ++i)
	{
		// The copy keeps the task alive if its callback grows or empties the list. Finished tasks
		// are removed only after the walk, so that indexes do not shift under it.
		TSharedPtr<FVeskTimerTask> Task = Callbacks[i];
		FVeskTimerContext Context;
		Context.DeltaTime = DeltaTime;
		Task->Update(Context);
		if (Context.bDone)
		{
			Done.Add(Task);
		}
	}
	for (const TSharedPtr<FVeskTimerTask>& Task : Done)
	{
		Callbacks.Remove(Task);
	}
}

// Manage

FVeskThreadManage::FVeskThreadManage()
{
	ThreadPool.Init((int32)std::thread::hardware_concurrency());
	FPlatformProcess::Sleep(0.1f);
}

FVeskThreadManage::~FVeskThreadManage() = default;

// The static below registers the exit handler once, which also covers a manager created again
// after Destroy.
TSharedRef<FVeskThreadManage> FVeskThreadManage::Get()
{
	if (!GThreadManage.IsValid())
	{
		GThreadManage = MakeShared<FVeskThreadManage>();
		// A host that never calls Destroy: the manage (its workers, its
		// pending callbacks) goes when the process ends, before everything
		// that already existed when it was made.
		static const bool bDestroyAtExit = std::atexit(&FVeskThreadManage::Destroy) == 0;
		(void)bDestroyAtExit;
	}
	return GThreadManage.ToSharedRef();
}

// Drops only the global reference: a caller still holding the result of Get keeps the manager and
// its threads alive. A repeated call does nothing.
void FVeskThreadManage::Destroy()
{
	GThreadManage.Reset();
}

void FVeskThreadManage::Tick(float DeltaTime)
{
	// The pool goes first, so a pool task queued by a timer callback waits for the next Tick.
	ThreadPool.Tick();
	TimerManage.Tick(DeltaTime);
}
