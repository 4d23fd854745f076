#include "VeskThreadRunnable.h"

#include "HAL/Event.h"
#include "HAL/PlatformProcess.h"
#include "HAL/RunnableThread.h"

namespace
{
	std::atomic<int32> GWorkerCounter{0};
}

FVeskThreadRunnable::FVeskThreadRunnable(bool bStartAtOnce)
	: StartUp(bStartAtOnce ? 1 : 0)
{
	ThreadEvent = FPlatformProcess::GetSynchEventFromPool(false);
	ExitEvent = FPlatformProcess::GetSynchEventFromPool(false);
	DoneEvent = FPlatformProcess::GetSynchEventFromPool(false);
}

FVeskThreadRunnable::~FVeskThreadRunnable()
{
	if (Thread != nullptr)
	{
		// A busy worker sees the stop counter after its task; wake it in case it waits.
		StopTaskCounter.fetch_add(1);
		ThreadEvent->Trigger();
		Thread->WaitForCompletion();
		delete Thread;
		Thread = nullptr;
	}
	FPlatformProcess::ReturnSynchEventToPool(ThreadEvent);
	FPlatformProcess::ReturnSynchEventToPool(ExitEvent);
	FPlatformProcess::ReturnSynchEventToPool(DoneEvent);
}

void FVeskThreadRunnable::CreateThread()
{
	ThreadName = FString::Printf(TEXT("VeskThread-%i"), GWorkerCounter.fetch_add(1));
	Thread = FRunnableThread::Create(this, *ThreadName, 0, TPri_BelowNormal);
}

bool FVeskThreadRunnable::Init()
{
	// Every platform this runs on has threads, so nothing stops a worker here.
	return StopTaskCounter.load() == 0;
}

uint32 FVeskThreadRunnable::Run()
{
	while (StopTaskCounter.load() == 0)
	{
		if (StartUp.load() == 0)
		{
			// The idle flag goes up before the wait; a wake-up triggered in
			// between stays in the auto-reset event, so none is lost.
			bSuspend.store(true);
			ThreadEvent->Wait();
		}
		if (ThreadDelegate.IsBound())
		{
			ThreadDelegate.Execute();
			ThreadDelegate.Unbind();
		}
		bDone.store(false);
		DoneEvent->Trigger();
		StartUp.store(0);
	}
	return 0;
}

void FVeskThreadRunnable::Stop()
{
	StopTaskCounter.fetch_add(1);
}

void FVeskThreadRunnable::Exit()
{
	bExit.store(false);
	ExitEvent->Trigger();
}

void FVeskThreadRunnable::Wakeup()
{
	bSuspend.store(false);
	ThreadEvent->Trigger();
}

void FVeskThreadRunnable::WakeupAndWait()
{
	bDone.store(true);
	// A done signal left over from an earlier run must not end this wait.
	DoneEvent->Reset();
	Wakeup();
	DoneEvent->Wait();
}

void FVeskThreadRunnable::Kill()
{
	Stop();
	if (bSuspend.load())
	{
		bExit.store(true);
		Wakeup();
		if (Thread != nullptr)
		{
			Thread->WaitForCompletion();
		}
	}
}
