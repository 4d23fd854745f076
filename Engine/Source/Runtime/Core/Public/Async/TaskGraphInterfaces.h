// Stand-in for the engine's task graph: a queue of work for the game thread,
// run by the host, and a fixed pool of background worker threads for the rest.
#pragma once

#include "CoreTypes.h"
#include "Templates/Function.h"

namespace ENamedThreads
{
	enum Type : int32
	{
		// Run by FTaskGraphInterface::ProcessThreadUntilIdle(GameThread).
		GameThread,
		GameThread_Local,
		// Every other target runs on the background pool; the priorities are
		// not told apart.
		AnyThread,
		AnyHiPriThreadNormalTask,
		AnyHiPriThreadHiPriTask,
		AnyNormalThreadNormalTask,
		AnyNormalThreadHiPriTask,
		AnyBackgroundThreadNormalTask,
		AnyBackgroundHiPriTask,
	};
}

class FTaskGraphInterface
{
public:
	static FTaskGraphInterface& Get();

	// Thread-safe. Game-thread work runs in posting order (across all posting
	// threads, the order in which the posts took the queue's lock).
	virtual void QueueTask(ENamedThreads::Type Thread, TUniqueFunction<void()> Task) = 0;

	// Runs the game-thread work queued before this call, in posting order.
	// Work posted while it runs (also by that work) waits for the next call,
	// so a task that re-posts itself cannot hold up the host's frame. Other
	// named threads have nothing to process here.
	virtual void ProcessThreadUntilIdle(ENamedThreads::Type CurrentThread) = 0;

	virtual int32 GetNumWorkerThreads() const = 0;

	// Joins the background workers after the tasks they are running; queued
	// tasks not yet started are dropped. Runs at exit by itself; later
	// background work starts the workers again.
	virtual void Shutdown() = 0;

protected:
	virtual ~FTaskGraphInterface() = default;
};
