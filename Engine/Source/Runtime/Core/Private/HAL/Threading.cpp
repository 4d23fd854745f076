/*
 * Supplies thread identity, events, an event pool and threads on top of pthreads and the standard
 * mutex and condition variable. An event is a flag guarded by its own mutex, and the pool keeps
 * returned events in one free list per reset mode. Thread creation borrows a pooled event to hold
 * the creator until Init has run on the new thread. The thread object gives that event back in its
 * destructor, after the thread has been joined.
 */
#include "CoreGlobals.h"
#include "HAL/Event.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTLS.h"
#include "HAL/Runnable.h"
#include "HAL/RunnableThread.h"
#include "Containers/StringConv.h"

#include <chrono>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

uint32 FPlatformTLS::GetCurrentThreadId()
{
	return static_cast<uint32>(::gettid());
}

uint32 GGameThreadId = FPlatformTLS::GetCurrentThreadId();

bool IsInGameThread()
{
	if (GGameThreadId == 0)
	{
		// Asked during static initialisation, before the line above ran:
		// that happens on the main thread.
		GGameThreadId = FPlatformTLS::GetCurrentThreadId();
	}
	return FPlatformTLS::GetCurrentThreadId() == GGameThreadId;
}

FEvent::FEvent(bool bInIsManualReset)
	: bManualReset(bInIsManualReset)
{
}

bool FEvent::Create(bool bInIsManualReset)
{
	std::lock_guard<std::mutex> Guard(Mutex);
	bManualReset = bInIsManualReset;
	bSignalled = false;
	return true;
}

void FEvent::Trigger()
{
	// Notified under the lock: a released waiter may destroy the event as soon
	// as it can take the lock, so nothing of it is touched after unlocking.
	std::lock_guard<std::mutex> Guard(Mutex);
	bSignalled = true;
	// A manual-reset signal stays up, so every waiter may pass. An auto-reset signal lets one
	// waiter through, so waking more would only send them back to sleep.
	if (bManualReset)
	{
		Condition.notify_all();
	}
	else
	{
		Condition.notify_one();
	}
}

void FEvent::Reset()
{
	std::lock_guard<std::mutex> Guard(Mutex);
	bSignalled = false;
}

bool FEvent::Wait(uint32 WaitTime, const bool bIgnoreThreadIdleStats)
{
	std::unique_lock<std::mutex> Guard(Mutex);
	// Testing the flag covers spurious wakeups and also a Trigger that came before the wait began.
	const auto IsSignalled = [this] { return bSignalled; };
	// MAX_uint32 waits without a timeout, while 0 just polls the flag.
	if (WaitTime == MAX_uint32)
	{
		Condition.wait(Guard, IsSignalled);
	}
	else if (!Condition.wait_for(Guard, std::chrono::milliseconds(WaitTime), IsSignalled))
	{
		return false;
	}
	if (!bManualReset)
	{
		// The waiter that sees the signal consumes it.
		bSignalled = false;
	}
	return true;
}

FEventRef::FEventRef(EEventMode Mode)
	: Event(FPlatformProcess::GetSynchEventFromPool(Mode == EEventMode::ManualReset))
{
}

FEventRef::~FEventRef()
{
	FPlatformProcess::ReturnSynchEventToPool(Event);
}

namespace
{
	// Events are reused rather than freed, as pool users create many short-lived ones.
	struct FEventPool
	{
		std::mutex Mutex;
		// Slot 0 holds auto-reset events and slot 1 manual-reset ones.
		std::vector<FEvent*> Free[2];
	};

	// Never destroyed: threads still running at exit may return events.
	FEventPool& GetEventPool()
	{
		static FEventPool* Pool = new FEventPool;
		return *Pool;
	}
}

FEvent* FPlatformProcess::GetSynchEventFromPool(bool bIsManualReset)
{
	FEventPool& Pool = GetEventPool();
	{
		std::lock_guard<std::mutex> Guard(Pool.Mutex);
		std::vector<FEvent*>& List = Pool.Free[bIsManualReset ? 1 : 0];
		if (!List.empty())
		{
			FEvent* Event = List.back();
			List.pop_back();
			return Event;
		}
	}
	return new FEvent(bIsManualReset);
}

void FPlatformProcess::ReturnSynchEventToPool(FEvent* Event)
{
	if (!Event)
	{
		return;
	}
	// The signal is cleared before the event is listed, or the next user's first Wait could return
	// at once.
	Event->Reset();
	FEventPool& Pool = GetEventPool();
	std::lock_guard<std::mutex> Guard(Pool.Mutex);
	Pool.Free[Event->IsManualReset() ? 1 : 0].push_back(Event);
}

FRunnableThread* FRunnableThread::Create(FRunnable* InRunnable, const TCHAR* InThreadName, uint32 InStackSize,
	EThreadPriority InThreadPri, uint64 InThreadAffinityMask)
{
	if (!InRunnable)
	{
		return nullptr;
	}
	FRunnableThread* NewThread = new FRunnableThread();
	NewThread->Runnable = InRunnable;
	NewThread->ThreadName = InThreadName ? FString(InThreadName) : FString();
	NewThread->ThreadPriority = InThreadPri;
	// Manual reset keeps the signal up, so it is not lost if Init finishes before the creator
	// starts to wait.
	NewThread->InitDone = FPlatformProcess::GetSynchEventFromPool(true);

	pthread_attr_t Attributes;
	pthread_attr_init(&Attributes);
	if (InStackSize != 0)
	{
		// pthreads refuses a stack below PTHREAD_STACK_MIN, so smaller requests are raised to it;
		// 0 keeps the system default.
		pthread_attr_setstacksize(&Attributes, InStackSize < PTHREAD_STACK_MIN ? PTHREAD_STACK_MIN : InStackSize);
	}
	const int Result = pthread_create(&NewThread->Thread, &Attributes, &FRunnableThread::ThreadEntry, NewThread);
	pthread_attr_destroy(&Attributes);
	if (Result != 0)
	{
		delete NewThread;
		return nullptr;
	}
	// Set only once a thread exists, as the destructor and Join rely on it to know there is
	// something to join.
	NewThread->bJoinable = true;
	NewThread->InitDone->Wait();
	return NewThread;
}

void* FRunnableThread::ThreadEntry(void* InThis)
{
	FRunnableThread* This = static_cast<FRunnableThread*>(InThis);
	This->ThreadID.store(FPlatformTLS::GetCurrentThreadId());

	// The kernel keeps at most 15 bytes of a thread name.
	std::string Name = TCHAR_TO_UTF8(*This->ThreadName);
	if (Name.size() > 15)
	{
		Name.resize(15);
	}
	pthread_setname_np(pthread_self(), Name.c_str());

	FRunnable* Work = This->Runnable;
	const bool bInitialised = Work->Init();
	// Triggered whether or not Init succeeded, since Create would otherwise block forever. A
	// failed Init skips Run but still gets Exit.
	This->InitDone->Trigger();
	if (bInitialised)
	{
		Work->Run();
	}
	Work->Exit();
	return nullptr;
}

void FRunnableThread::Join()
{
	// Joining a pthread twice is undefined, so the lock and flag let one caller join while others
	// wait here and then find nothing to do.
	std::lock_guard<std::mutex> Guard(JoinMutex);
	if (bJoinable)
	{
		pthread_join(Thread, nullptr);
		bJoinable = false;
	}
}

FRunnableThread::~FRunnableThread()
{
	if (bJoinable)
	{
		// Stop is called on the runnable here, so it must outlive a thread object that has not
		// been joined yet.
		Kill(true);
	}
	FPlatformProcess::ReturnSynchEventToPool(InitDone);
}

bool FRunnableThread::Kill(bool bShouldWait)
{
	if (Runnable)
	{
		// Stop is only a request: the join below ends when Run and Exit have returned.
		Runnable->Stop();
	}
	if (bShouldWait)
	{
		Join();
	}
	return true;
}

void FRunnableThread::WaitForCompletion()
{
	Join();
}
