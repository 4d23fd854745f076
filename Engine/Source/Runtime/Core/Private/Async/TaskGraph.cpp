/*
 * Runs queued functions either on the game thread or on a small pool of background threads.
 * Game-thread tasks wait in their own queue until that thread calls ProcessThreadUntilIdle; the
 * others go to workers that start with the first such task. Each queue has its own mutex, and
 * tasks run with neither held, so a task may queue further ones.
 */
#include "Async/Async.h"
#include "Async/TaskGraphInterfaces.h"
#include "Templates/UnrealTemplate.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace
{
	class FVeskTaskGraph final : public FTaskGraphInterface
	{
	public:
		~FVeskTaskGraph()
		{
			Shutdown();
		}

		virtual void QueueTask(ENamedThreads::Type Thread, TUniqueFunction<void()> Task) override
		{
			if (!Task)
			{
				return;
			}
			if (Thread == ENamedThreads::GameThread || Thread == ENamedThreads::GameThread_Local)
			{
				std::lock_guard<std::mutex> Guard(GameMutex);
				GameQueue.push_back(MoveTemp(Task));
				return;
			}
			{
				std::lock_guard<std::mutex> Guard(PoolMutex);
				StartWorkersLocked();
				PoolQueue.push_back(MoveTemp(Task));
			}
			PoolCondition.notify_one();
		}

		virtual void ProcessThreadUntilIdle(ENamedThreads::Type CurrentThread) override
		{
			if (CurrentThread != ENamedThreads::GameThread && CurrentThread != ENamedThreads::GameThread_Local)
			{
				return;
			}
			// Takes the whole queue at once and runs it unlocked, in order. A task queued while
			// the batch runs waits for the next call.
			std::deque<TUniqueFunction<void()>> Batch;
			{
				std::lock_guard<std::mutex> Guard(GameMutex);
				Batch.swap(GameQueue);
			}
			for (TUniqueFunction<void()>& Task : Batch)
			{
				Task();
			}
		}

		// The size of the pool even before it has started: the core count held between 2 and 8, so
		// 0 (unknown) gives 2 and 32 gives 8.
		virtual int32 GetNumWorkerThreads() const override
		{
			return WorkerCount;
		}

		// Drops the pool tasks not yet begun and waits for the running ones; game-thread tasks
		// stay queued. Must not be called from a worker, which would join itself.
		virtual void Shutdown() override
		{
			std::vector<std::thread> Joining;
			{
				std::lock_guard<std::mutex> Guard(PoolMutex);
				bStopping = true;
				Joining.swap(Workers);
				PoolQueue.clear();
			}
			PoolCondition.notify_all();
			for (std::thread& Worker : Joining)
			{
				// Joined without PoolMutex, which a waking worker needs before it can see
				// bStopping.
				Worker.join();
			}
			std::lock_guard<std::mutex> Guard(PoolMutex);
			// Reset only after the joins: a worker that had not yet seen the flag would go back to
			// waiting and its join would hang.
			bStopping = false;
		}

	private:
		void StartWorkersLocked()
		{
			if (!Workers.empty())
			{
				return;
			}
			for (int32 Index = 0; Index < WorkerCount; ++Index)
			{
				Workers.emplace_back([this] { WorkerLoop(); });
				// Linux allows 15 characters here; this name has 14.
				pthread_setname_np(Workers.back().native_handle(), "VeskBackground");
			}
		}

		void WorkerLoop()
		{
			for (;;)
			{
				TUniqueFunction<void()> Task;
				{
					std::unique_lock<std::mutex> Guard(PoolMutex);
					PoolCondition.wait(Guard, [this] { return bStopping || !PoolQueue.empty(); });
					if (bStopping)
					{
						return;
					}
					Task = MoveTemp(PoolQueue.front());
					PoolQueue.pop_front();
				}
				Task();
			}
		}

		std::mutex GameMutex;
		std::deque<TUniqueFunction<void()>> GameQueue;

		// A fixed set: enough to overlap blocking work, never more than the machine.
		const int32 WorkerCount = static_cast<int32>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
		std::mutex PoolMutex;
		std::condition_variable PoolCondition;
		std::deque<TUniqueFunction<void()>> PoolQueue;
		std::vector<std::thread> Workers;
		bool bStopping = false;
	};
}

FTaskGraphInterface& FTaskGraphInterface::Get()
{
	static FVeskTaskGraph TaskGraph;
	return TaskGraph;
}

void AsyncTask(ENamedThreads::Type Thread, TUniqueFunction<void()> Function)
{
	FTaskGraphInterface::Get().QueueTask(Thread, MoveTemp(Function));
}
