// One worker thread of the thread manager.
#pragma once

#include "CoreMinimal.h"
#include "HAL/Runnable.h"
#include "VeskThreadType.h"

#include <atomic>

class FRunnableThread;
class FEvent;

class VESKTHREAD_API FVeskThreadRunnable : public FRunnable, public IVeskThreadProxy
{
public:
	// bStartAtOnce false: the worker waits for work before its first run.
	explicit FVeskThreadRunnable(bool bStartAtOnce = false);
	virtual ~FVeskThreadRunnable() override;

	// IVeskThreadProxy
	virtual void CreateThread() override;
	virtual void Wakeup() override;
	virtual bool IsSuspend() const override { return bSuspend.load(); }
	virtual void Kill() override;
	virtual void WakeupAndWait() override;

	// FRunnable
	virtual bool Init() override;
	virtual uint32 Run() override;
	virtual void Stop() override;
	virtual void Exit() override;

	const FString& GetThreadName() const { return ThreadName; }

private:
	// Any nonzero value ends the loop in Run; it is raised but never lowered, so a stopped worker
	// cannot be restarted.
	std::atomic<int32> StopTaskCounter{0};
	// Nonzero lets the first pass of Run skip its wait; Run clears it after each pass.
	std::atomic<int32> StartUp{0};
	// Owned here: the destructor joins the thread, then deletes it.
	FRunnableThread* Thread = nullptr;
	FString ThreadName;

	FEvent* ThreadEvent = nullptr;
	std::atomic<bool> bSuspend{false};
	FEvent* ExitEvent = nullptr;
	std::atomic<bool> bExit{false};
	// Triggered after each pass of Run, even one without a task, so WakeupAndWait returns then
	// too.
	FEvent* DoneEvent = nullptr;
	std::atomic<bool> bDone{false};
};
