/*
 * Checks where AsyncTask runs its work: tasks for the game thread wait in a queue until a drain
 * runs them on the calling thread, and the other targets go to pool threads. That queue outlives a
 * single test, so tests that use it drain it first. The vectors filled by game thread tasks need
 * no lock because those tasks run only inside a drain; pool threads signal through atomics and
 * events.
 */
#include "Async/Async.h"
#include "Async/TaskGraphInterfaces.h"
#include "CoreGlobals.h"
#include "HAL/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace
{
	void DrainGameThread()
	{
		FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
	}

	TEST(TaskGraph, GameThreadWorkRunsOnlyWhenProcessedInPostingOrderOfEachThread)
	{
		DrainGameThread();
		constexpr int32 Posters = 4;
		constexpr int32 PerPoster = 250;
		std::vector<std::pair<int32, int32>> Ran;
		std::atomic<bool> bAllOnGameThread{true};

		std::vector<std::thread> Threads;
		for (int32 Poster = 0; Poster < Posters; ++Poster)
		{
			Threads.emplace_back([&, Poster] {
				for (int32 Seq = 0; Seq < PerPoster; ++Seq)
				{
					AsyncTask(ENamedThreads::GameThread, [&, Poster, Seq] {
						bAllOnGameThread = bAllOnGameThread && IsInGameThread();
						Ran.emplace_back(Poster, Seq);
					});
				}
			});
		}
		for (std::thread& Thread : Threads)
		{
			Thread.join();
		}
		// All 1000 tasks are posted once the threads are joined, so an empty list proves that
		// posting alone runs nothing.
		EXPECT_TRUE(Ran.empty());

		DrainGameThread();
		ASSERT_EQ(Ran.size(), static_cast<size_t>(Posters * PerPoster));
		EXPECT_TRUE(bAllOnGameThread.load());
		std::vector<int32> Next(Posters, 0);
		for (const auto& [Poster, Seq] : Ran)
		{
			// Tasks of different posters may mix in any way; only the numbers of each single
			// poster must count up from 0 without a gap.
			EXPECT_EQ(Seq, Next[Poster]++);
		}
	}

	TEST(TaskGraph, WorkPostedWhileDrainingWaitsForTheNextDrain)
	{
		DrainGameThread();
		std::vector<int32> Ran;
		AsyncTask(ENamedThreads::GameThread, [&] {
			Ran.push_back(1);
			// Posted from inside the first drain, so it runs in the second one, after task 2.
			AsyncTask(ENamedThreads::GameThread, [&] { Ran.push_back(3); });
		});
		AsyncTask(ENamedThreads::GameThread, [&] { Ran.push_back(2); });
		DrainGameThread();
		EXPECT_EQ(Ran, (std::vector<int32>{1, 2}));
		DrainGameThread();
		EXPECT_EQ(Ran, (std::vector<int32>{1, 2, 3}));
		// Draining another named thread runs nothing of the game thread's.
		AsyncTask(ENamedThreads::GameThread, [&] { Ran.push_back(4); });
		FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::AnyThread);
		EXPECT_EQ(Ran.size(), 3u);
		DrainGameThread();
		EXPECT_EQ(Ran.back(), 4);
	}

	TEST(TaskGraph, BackgroundWorkRunsOnPoolThreadsAndHandsBackToTheGameThread)
	{
		DrainGameThread();
		const ENamedThreads::Type Targets[] = {ENamedThreads::AnyThread, ENamedThreads::AnyBackgroundThreadNormalTask,
			ENamedThreads::AnyHiPriThreadNormalTask, ENamedThreads::AnyNormalThreadNormalTask};
		constexpr int32 PerTarget = 50;
		std::atomic<int32> Done{0};
		std::atomic<int32> OnGameThread{0};
		std::vector<int32> HandedBack;
		FEvent AllDone(true);
		for (const ENamedThreads::Type Target : Targets)
		{
			for (int32 Index = 0; Index < PerTarget; ++Index)
			{
				AsyncTask(Target, [&, Index] {
					OnGameThread += IsInGameThread() ? 1 : 0;
					// Must be posted before the counter goes up: when the count reaches 200, every
					// task has already queued its hand-back and one drain finds them all.
					AsyncTask(ENamedThreads::GameThread, [&, Index] { HandedBack.push_back(Index); });
					// The 4 is the number of entries in Targets and has to change with it, or the
					// event fires too early or never.
					if (++Done == PerTarget * 4)
					{
						AllDone.Trigger();
					}
				});
			}
		}
		AllDone.Wait();
		EXPECT_EQ(OnGameThread.load(), 0);
		EXPECT_GE(FTaskGraphInterface::Get().GetNumWorkerThreads(), 2);
		DrainGameThread();
		EXPECT_EQ(HandedBack.size(), static_cast<size_t>(PerTarget * 4));
	}

	TEST(TaskGraph, ShutdownJoinsWorkersAndLaterWorkStartsThemAgain)
	{
		FEvent Ran(true);
		AsyncTask(ENamedThreads::AnyBackgroundThreadNormalTask, [&] { Ran.Trigger(); });
		// Makes sure that a worker exists and has run before Shutdown joins it.
		Ran.Wait();
		FTaskGraphInterface::Get().Shutdown();

		FEvent RanAgain(true);
		AsyncTask(ENamedThreads::AnyBackgroundThreadNormalTask, [&] { RanAgain.Trigger(); });
		RanAgain.Wait();
	}
}
