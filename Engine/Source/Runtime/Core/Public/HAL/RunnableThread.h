// Stand-in for the engine's runnable thread over POSIX threads.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

#include <atomic>
#include <mutex>
#include <pthread.h>

class FRunnable;
class FEvent;

enum EThreadPriority
{
	TPri_Normal,
	TPri_AboveNormal,
	TPri_BelowNormal,
	TPri_Highest,
	TPri_Lowest,
	TPri_SlightlyBelowNormal,
	TPri_TimeCritical,
	TPri_Num,
};

// One thread running one FRunnable: Init, then Run (when Init succeeded), then
// Exit. Create returns once Init has finished on the new thread. Deleting the
// object kills the thread and waits for it.
class FRunnableThread
{
public:
	// Null when the thread could not be started. The name (at most 15 bytes of
	// it, a kernel limit) is visible in the system's thread listings. The
	// priority is recorded only: raising it needs rights a program lacks.
	static FRunnableThread* Create(FRunnable* InRunnable, const TCHAR* ThreadName, uint32 InStackSize = 0,
		EThreadPriority InThreadPri = TPri_Normal, uint64 InThreadAffinityMask = 0);

	virtual ~FRunnableThread();
	FRunnableThread(const FRunnableThread&) = delete;
	FRunnableThread& operator=(const FRunnableThread&) = delete;

	// Asks the runnable to stop (FRunnable::Stop) and, when bShouldWait, joins.
	bool Kill(bool bShouldWait = true);
	// Joins without asking the runnable to stop.
	void WaitForCompletion();

	uint32 GetThreadID() const { return ThreadID.load(); }
	const FString& GetThreadName() const { return ThreadName; }

private:
	FRunnableThread() = default;
	static void* ThreadEntry(void* This);
	void Join();

	FRunnable* Runnable = nullptr;
	FEvent* InitDone = nullptr;
	FString ThreadName;
	EThreadPriority ThreadPriority = TPri_Normal;
	std::atomic<uint32> ThreadID{0};
	pthread_t Thread{};
	std::mutex JoinMutex;
	bool bJoinable = false;
};
