/*
 * Checks timers, the worker pool, dedicated threads, handle values and the manager's end of life.
 * Timer tests pass DeltaTime by hand and so need no real waiting. Thread tests poll with
 * Eventually wherever a worker has to reach a state by itself, and check directly what a call has
 * already settled on return. The last test runs whole child processes to look at their exit codes.
 */
#include "HAL/Event.h"
#include "HAL/PlatformProcess.h"
#include "VeskThreadManage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
	// Waits for a state another thread reaches soon; the limit only keeps a broken build from hanging.
	template <typename F>
	bool Eventually(F Condition)
	{
		const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (!Condition())
		{
			if (std::chrono::steady_clock::now() > Limit)
			{
				return false;
			}
			std::this_thread::yield();
		}
		return true;
	}

	class FTimers : public ::testing::Test
	{
	protected:
		// The list is static and outlives the fixture's test, so anything left pending would be
		// ticked by the next one.
		void TearDown() override { FVeskTimerManage::GetTimedCallbacks().Empty(); }
		FVeskTimerManage Timers;
	};
}

TEST_F(FTimers, ACallbackFiresInTheTickWhoseSumReachesItsDuration)
{
	struct FCase
	{
		float Duration;
		float Delta;
		int32 FiringTick;
	};
	// The comparison is on the running sum: four ticks of 0.5 make exactly 2.0 and fire, while
	// three of 0.3 make about 0.9, short of 1.0, so the fourth fires. A zero duration still needs
	// one tick.
	const FCase Cases[] = {{2.0f, 0.5f, 4}, {0.0f, 0.5f, 1}, {0.5f, 0.5f, 1}, {1.0f, 0.3f, 4}};
	for (const FCase& Case : Cases)
	{
		int32 Fired = 0;
		int32 FiredAt = 0;
		Timers.PendingDuration = Case.Duration;
		Timers.AddTimer(FVeskThreadDelegate::CreateLambda([&] { ++Fired; }));
		for (int32 Tick = 1; Tick <= 6; ++Tick)
		{
			Timers.Tick(Case.Delta);
			if (Fired == 1 && FiredAt == 0)
			{
				FiredAt = Tick;
			}
		}
		// Six ticks go past each firing tick, so a task that stayed in the list would fire again
		// and be counted.
		EXPECT_EQ(Fired, 1) << Case.Duration;
		EXPECT_EQ(FiredAt, Case.FiringTick) << Case.Duration;
		EXPECT_EQ(FVeskTimerManage::GetTimedCallbacks().Num(), 0);
	}
}

TEST_F(FTimers, CallbacksAddedWhileTickingRunInTheSameTickAndFiringOnesKeepTheirOrder)
{
	std::vector<int32> Order;
	Timers.PendingDuration = 1.0f;
	Timers.AddTimer(FVeskThreadDelegate::CreateLambda([&] {
		Order.push_back(1);
		// Added during the walk: updated now with this tick's DeltaTime.
		Timers.PendingDuration = 1.0f;
		// Lands at index 2, behind the callback that pushes 2, and its full second is covered by
		// the DeltaTime of 1.0 still being applied; hence the order 1, 2, 3.
		Timers.AddTimer(FVeskThreadDelegate::CreateLambda([&] { Order.push_back(3); }));
	}));
	Timers.AddTimer(FVeskThreadDelegate::CreateLambda([&] { Order.push_back(2); }));
	Timers.Tick(1.0f);
	EXPECT_EQ(Order, (std::vector<int32>{1, 2, 3}));
	EXPECT_EQ(FVeskTimerManage::GetTimedCallbacks().Num(), 0);
	// PendingDuration stays as set.
	EXPECT_EQ(Timers.PendingDuration, 1.0f);
}

TEST_F(FTimers, ProgressReportsTheRatioAndTriggerlessTasksWait)
{
	std::vector<float> Ratios;
	Timers.PendingDuration = 2.0f;
	Timers.AddTimer(FVeskTimerProgressDelegate::CreateLambda([&](float Ratio, float Delta) { Ratios.push_back(Ratio); }));
	Timers.Tick(1.0f);
	Timers.Tick(1.5f);
	// 1.0 / 2.0 is 0.5; the second tick brings the sum to 2.5, and 2.5 / 2.0 is 1.25.
	EXPECT_EQ(Ratios, (std::vector<float>{0.5f, 1.25f}));

	// Without a duration a task fires only once triggered.
	bool bFired = false;
	// Put into the list directly, because AddTimer would give it PendingDuration instead of
	// leaving the duration at -1.
	TSharedPtr<FVeskTimerTask> Waiting = MakeShared<FVeskTimerTask>(FVeskThreadDelegate::CreateLambda([&] { bFired = true; }));
	FVeskTimerManage::GetTimedCallbacks().Add(Waiting);
	Timers.Tick(100.0f);
	EXPECT_FALSE(bFired);
	Waiting->bTrigger = true;
	// A DeltaTime of zero is enough, as the trigger alone decides here.
	Timers.Tick(0.0f);
	EXPECT_TRUE(bFired);
}

TEST(VeskThreadManage, DestroyingTheManageDropsPendingCallbacks)
{
	bool bFired = false;
	{
		// This reference has to go out of scope before Destroy, or the manager would live on and
		// keep its callbacks.
		TSharedRef<FVeskThreadManage> Manage = FVeskThreadManage::Get();
		Manage->GetTimerManage().PendingDuration = 2.0f;
		Manage->GetTimerManage().AddTimer(FVeskThreadDelegate::CreateLambda([&] { bFired = true; }));
		Manage->Tick(1.0f);
	}
	FVeskThreadManage::Destroy();
	FVeskThreadManage::Destroy();
	EXPECT_EQ(FVeskTimerManage::GetTimedCallbacks().Num(), 0);
	TSharedRef<FVeskThreadManage> Fresh = FVeskThreadManage::Get();
	// One of the two seconds had passed, so a surviving callback would fire within these five.
	Fresh->Tick(5.0f);
	EXPECT_FALSE(bFired);
	FVeskThreadManage::Destroy();
}

TEST(VeskThreadPool, OneTaskPerTickToTheFirstIdleWorkerAndNoWakeWithoutATask)
{
	FVeskThreadPool Pool;
	Pool.Init(2);
	const TArray<TSharedPtr<IVeskThreadProxy>>& Workers = Pool.GetWorkers();
	// A new worker does not count as idle until its thread reaches the wait, and Tick would pass
	// it over.
	ASSERT_TRUE(Eventually([&] { return Workers[0]->IsSuspend() && Workers[1]->IsSuspend(); }));

	// Nothing queued: nobody is woken.
	Pool.Tick();
	EXPECT_TRUE(Workers[0]->IsSuspend());
	EXPECT_TRUE(Workers[1]->IsSuspend());

	// Holds started tasks in place so that their workers stay busy. It has to stay open after a
	// single Trigger, since the third task reaches it later.
	FEvent Gate(true);
	std::atomic<int32> Started{0};
	std::atomic<int32> Finished{0};
	for (int32 i = 0; i < 3; ++i)
	{
		Pool.AddTask(FVeskThreadDelegate::CreateLambda([&] {
			++Started;
			Gate.Wait();
			++Finished;
		}));
	}
	Pool.Tick();
	EXPECT_EQ(Pool.NumQueuedTasks(), 2);
	// No polling is needed: Wakeup clears the idle flag before Tick returns.
	EXPECT_FALSE(Workers[0]->IsSuspend());
	EXPECT_TRUE(Workers[1]->IsSuspend());

	Pool.Tick();
	EXPECT_EQ(Pool.NumQueuedTasks(), 1);
	EXPECT_FALSE(Workers[1]->IsSuspend());

	// Both busy: the queue stays as it is.
	Pool.Tick();
	EXPECT_EQ(Pool.NumQueuedTasks(), 1);
	ASSERT_TRUE(Eventually([&] { return Started.load() == 2; }));

	Gate.Trigger();
	// Finished tasks are not enough: the next Tick hands out the third task only if a worker is
	// back at its wait.
	ASSERT_TRUE(Eventually([&] { return Finished.load() == 2 && (Workers[0]->IsSuspend() || Workers[1]->IsSuspend()); }));
	Pool.Tick();
	// The tasks use Gate and the counters by reference, and these locals are destroyed before
	// Pool, so the last task must be through with them.
	ASSERT_TRUE(Eventually([&] { return Finished.load() == 3; }));
	EXPECT_EQ(Pool.NumQueuedTasks(), 0);
}

TEST(VeskThreadProxyManage, DedicatedThreadsAreFoundByTheirHandle)
{
	FVeskThreadProxyManage Proxies;
	// The temporary handle lives until the call is over, so the lookup really searches the list
	// instead of stopping at an expired pointer.
	EXPECT_EQ(Proxies.GetThreadState(MakeShared<FVeskThreadHandle>()), 2);
	EXPECT_FALSE(Proxies.Wakeup(MakeShared<FVeskThreadHandle>()));

	std::atomic<int32> Runs{0};
	TWeakPtr<FVeskThreadHandle> Handle = Proxies.CreateThread(FVeskThreadDelegate::CreateLambda([&] { ++Runs; }));
	ASSERT_TRUE(Eventually([&] { return Proxies.GetThreadState(Handle) == 0; }));
	// Returns only after the worker's pass, so Runs can be read straight away.
	EXPECT_TRUE(Proxies.WakeupAndWait(Handle));
	EXPECT_EQ(Runs.load(), 1);
	// The task ran once and was unbound; a second wake runs nothing.
	EXPECT_TRUE(Proxies.WakeupAndWait(Handle));
	EXPECT_EQ(Runs.load(), 1);
}

TEST(VeskThreadHandle, ValuesLieAboveTheCurrentTicks)
{
	const uint64 Before = (uint64)FDateTime::Now().GetTicks();
	FVeskThreadHandle Handle;
	EXPECT_GE(Handle.GUIDTypeA, Before + 100);
	// The clock is read again after the handle was made, so its ticks plus the largest random part
	// bound the value from above. Both bounds need a local clock that is not set back meanwhile.
	EXPECT_LE(Handle.GUIDTypeD, (uint64)FDateTime::Now().GetTicks() + 1256343);
	EXPECT_GE(GenerateTimeNumber(), Before + 100);
}

// A program that never calls Destroy leaves the manage to the end of the
// process: it goes away cleanly, after or without ticks, and pending
// callbacks are dropped without running.
TEST(VeskThreadManageDeathTest, TheProcessEndsCleanlyWhenTheManageWasNeverDestroyed)
{
	// This style starts the test binary anew for the child, instead of continuing in a fork of a
	// process that may have had threads.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	struct FCase
	{
		const char* Name;
		int32 Ticks;
		float PendingSeconds;
	};
	// Three ticks of 0.5 reach 1.5 seconds, so a 2.0 callback is still pending at exit, while a
	// 0.0 one fires in the first tick. The negative value means that no callback is added.
	const FCase Cases[] = {{"never ticked, one pending", 0, 2.0f}, {"ticked, one pending", 3, 2.0f}, {"ticked, all fired", 3, 0.0f}, {"no callbacks", 0, -2.0f}};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		EXPECT_EXIT(
			{
				// Only the manage's own pointer holds it when the process ends.
				if (Case.PendingSeconds >= 0.0f)
				{
					FVeskThreadManage::Get()->GetTimerManage().PendingDuration = Case.PendingSeconds;
					// A pending callback that ran at exit would change the exit code.
					FVeskThreadManage::Get()->GetTimerManage().AddTimer(FVeskThreadDelegate::CreateLambda([Case] {
						if (Case.PendingSeconds > 0.0f)
						{
							// Ends the process at once without running exit handlers, so code 3
							// cannot be replaced by a later exit.
							std::_Exit(3);
						}
					}));
				}
				for (int32 i = 0; i < Case.Ticks; ++i)
				{
					FVeskThreadManage::Get()->Tick(0.5f);
				}
				FVeskThreadManage::Get();
				std::exit(0);
			},
			::testing::ExitedWithCode(0), "");
	}
}
