// The process-wide thread manager that the host ticks from its main loop.
#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "VeskThreadType.h"

class VESKTHREAD_API FVeskThreadProxyManage
{
public:
	~FVeskThreadProxyManage();

	// Starts a dedicated worker that runs Task once it is woken; its handle finds it again.
	TWeakPtr<FVeskThreadHandle> CreateThread(const FVeskThreadDelegate& Task);

	bool Wakeup(const TWeakPtr<FVeskThreadHandle>& Handle);
	bool WakeupAndWait(const TWeakPtr<FVeskThreadHandle>& Handle);
	// 0 idle, 1 working, 2 no thread with that handle.
	uint8 GetThreadState(const TWeakPtr<FVeskThreadHandle>& Handle);

private:
	TSharedPtr<IVeskThreadProxy> Find(const TWeakPtr<FVeskThreadHandle>& Handle);

	FCriticalSection Mutex;
	TArray<TSharedPtr<IVeskThreadProxy>> ThreadProxys;
};

class VESKTHREAD_API FVeskThreadPool
{
public:
	~FVeskThreadPool();

	void Init(int32 ThreadNum);
	void AddTask(const FVeskThreadDelegate& Task);
	// Hands the first queued task to the first idle worker.
	void Tick();

	int32 NumQueuedTasks();
	const TArray<TSharedPtr<IVeskThreadProxy>>& GetWorkers() const { return Workers; }

private:
	FCriticalSection Mutex;
	TArray<FVeskThreadDelegate> Tasks;
	TArray<TSharedPtr<IVeskThreadProxy>> Workers;
};

// The update context of a timed callback.
struct FVeskTimerContext
{
	bool bDone = false;
	float DeltaTime = 0.0f;
};

class VESKTHREAD_API FVeskTimerTask : public TSharedFromThis<FVeskTimerTask>
{
public:
	FVeskTimerTask(float InDuration, const FVeskThreadDelegate& InCompletion);
	FVeskTimerTask(float InDuration, const FVeskTimerProgressDelegate& InProgress);
	explicit FVeskTimerTask(const FVeskThreadDelegate& InCompletion);
	explicit FVeskTimerTask(const FVeskTimerProgressDelegate& InProgress);

	void Update(FVeskTimerContext& Context);

	FVeskThreadHandle Handle;
	bool bTrigger = false;
	FVeskThreadDelegate CompletionDelegate;
	FVeskTimerProgressDelegate ProgressDelegate;
	float Duration = -1.0f;
	float Elapsed = 0.0f;
};

class VESKTHREAD_API FVeskTimerManage
{
public:
	~FVeskTimerManage();

	// A callback that fires once PendingDuration seconds of ticks have passed.
	TSharedRef<FVeskTimerTask> AddTimer(const FVeskThreadDelegate& Completion);
	TSharedRef<FVeskTimerTask> AddTimer(const FVeskTimerProgressDelegate& Progress);

	void Tick(float DeltaTime);

	static TArray<TSharedPtr<FVeskTimerTask>>& GetTimedCallbacks();

	float PendingDuration = 0.0f;
};

class VESKTHREAD_API FVeskThreadManage : public TSharedFromThis<FVeskThreadManage>
{
public:
	FVeskThreadManage();
	virtual ~FVeskThreadManage();

	static TSharedRef<FVeskThreadManage> Get();
	static void Destroy();

	virtual void Tick(float DeltaTime);
	virtual uint32 GetStatId() const { return 0x5645534Bu; }

	FVeskTimerManage& GetTimerManage() { return TimerManage; }
	FVeskThreadPool& GetThreadPool() { return ThreadPool; }
	FVeskThreadProxyManage& GetProxy() { return ProxyManage; }

private:
	// Destroyed in reverse order: timed callbacks first, then the pool, then the dedicated threads.
	FVeskThreadProxyManage ProxyManage;
	FVeskThreadPool ThreadPool;
	FVeskTimerManage TimerManage;
};
