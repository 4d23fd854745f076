/*
 * Checks events, the event pool, the critical section and runnable threads with real threads. The
 * tests meet through events, joins and a yield loop instead of fixed sleeps, so a broken primitive
 * shows as a hang or a wrong count. Wait(0) serves as a probe that reads an event without
 * blocking. FTestRunnable records in atomics which of its methods ran and on which thread, and the
 * runnable tests compare that with what FRunnableThread reports.
 */
#include "CoreGlobals.h"
#include "HAL/CriticalSection.h"
#include "HAL/Event.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTLS.h"
#include "HAL/Runnable.h"
#include "HAL/RunnableThread.h"
#include "Containers/StringConv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
	struct FEventCase
	{
		const char* Name;
		bool bManualReset;
	};
	const FEventCase EventCases[] = {{"AutoReset", false}, {"ManualReset", true}};

	TEST(Event, TriggerBeforeWaitIsKeptAndResetForgetsIt)
	{
		for (const FEventCase& Case : EventCases)
		{
			SCOPED_TRACE(Case.Name);
			FEvent Event(Case.bManualReset);
			EXPECT_FALSE(Event.Wait(0));

			Event.Trigger();
			EXPECT_TRUE(Event.Wait(0));
			// An auto-reset event is consumed by the waiter it released.
			EXPECT_EQ(Event.Wait(0), Case.bManualReset);

			// Triggered again because the auto-reset event is already consumed here; Reset needs a
			// set event to forget.
			Event.Trigger();
			Event.Reset();
			EXPECT_FALSE(Event.Wait(0));
		}
	}

	TEST(Event, PingPongNeverLosesAWakeUp)
	{
		// Each side triggers the other's auto-reset event at once, often before
		// the other waits; a lost wake-up would hang this test.
		FEvent Ping(false);
		// The two sides strictly alternate, so each event has at most one trigger outstanding and
		// none can merge with another.
		FEvent Pong(false);
		constexpr int32 Rounds = 2000;
		std::thread Partner([&] {
			for (int32 Round = 0; Round < Rounds; ++Round)
			{
				Ping.Wait();
				Pong.Trigger();
			}
		});
		for (int32 Round = 0; Round < Rounds; ++Round)
		{
			Ping.Trigger();
			Pong.Wait();
		}
		Partner.join();
		// Every trigger was used up by one wait, so both events must end unset.
		EXPECT_FALSE(Ping.Wait(0));
		EXPECT_FALSE(Pong.Wait(0));
	}

	TEST(Event, ManualResetReleasesEveryWaiterAutoResetExactlyOne)
	{
		FEvent Manual(true);
		std::atomic<int32> Released{0};
		std::vector<std::thread> Waiters;
		for (int32 Index = 0; Index < 4; ++Index)
		{
			Waiters.emplace_back([&] { Manual.Wait(); ++Released; });
		}
		// Some waiters may not have started waiting yet. A manual-reset event stays set, so the
		// late ones pass as well.
		Manual.Trigger();
		for (std::thread& Waiter : Waiters)
		{
			Waiter.join();
		}
		EXPECT_EQ(Released.load(), 4);

		// Three triggers of an auto-reset event release three of four waiters.
		FEvent Auto(false);
		FEvent AllOut(true);
		std::atomic<int32> Passed{0};
		Waiters.clear();
		for (int32 Index = 0; Index < 4; ++Index)
		{
			Waiters.emplace_back([&] {
				Auto.Wait();
				if (++Passed == 3)
				{
					AllOut.Trigger();
				}
			});
		}
		for (int32 Index = 0; Index < 3; ++Index)
		{
			Auto.Trigger();
			// Let each trigger be taken before the next, so none merge.
			while (Passed.load() <= Index)
			{
				// For Index 0 this spins until Passed is 1; a second trigger on an event that is
				// still set would be lost, and a waiter with it.
				std::this_thread::yield();
			}
		}
		AllOut.Wait();
		EXPECT_EQ(Passed.load(), 3);
		// One waiter is still blocked, and joining it without this trigger would hang.
		Auto.Trigger();
		for (std::thread& Waiter : Waiters)
		{
			Waiter.join();
		}
		EXPECT_EQ(Passed.load(), 4);
	}

	TEST(Event, PoolHandsOutResetEventsOfTheAskedKind)
	{
		for (const FEventCase& Case : EventCases)
		{
			SCOPED_TRACE(Case.Name);
			FEvent* First = FPlatformProcess::GetSynchEventFromPool(Case.bManualReset);
			// Leaves the event set on its return, so a pool that hands it out again has to reset
			// it for the Wait(0) below to fail.
			First->Trigger();
			FPlatformProcess::ReturnSynchEventToPool(First);
			FEvent* Second = FPlatformProcess::GetSynchEventFromPool(Case.bManualReset);
			EXPECT_EQ(Second->IsManualReset(), Case.bManualReset);
			EXPECT_FALSE(Second->Wait(0));
			FPlatformProcess::ReturnSynchEventToPool(Second);
		}
		FEventRef Ref(EEventMode::ManualReset);
		EXPECT_TRUE(Ref->IsManualReset());
	}

	TEST(CriticalSection, IsReentrantAndExcludesOtherThreads)
	{
		FCriticalSection Section;
		{
			FScopeLock Outer(&Section);
			FScopeLock Inner(&Section);
			EXPECT_TRUE(Section.TryLock());
			// TryLock added a third hold beside the two scopes. Without this release the section
			// would stay locked after them and the second thread below could not get it.
			Section.Unlock();
			bool bOtherGotIt = true;
			// Needs another thread, since the owner itself would succeed. The join makes the
			// result ready to read.
			std::thread([&] { bOtherGotIt = Section.TryLock(); }).join();
			EXPECT_FALSE(bOtherGotIt);
		}
		bool bOtherGotIt = false;
		std::thread([&] {
			bOtherGotIt = Section.TryLock();
			if (bOtherGotIt)
			{
				Section.Unlock();
			}
		}).join();
		EXPECT_TRUE(bOtherGotIt);

		int64 Counter = 0;
		std::vector<std::thread> Workers;
		for (int32 Index = 0; Index < 4; ++Index)
		{
			Workers.emplace_back([&] {
				for (int32 Step = 0; Step < 20000; ++Step)
				{
					FScopeLock Lock(&Section);
					// Taken a second time so that the contended loop also goes through re-entry.
					// Counter is a plain integer and reaches 4 * 20000 = 80000 only if no two
					// threads are inside together.
					FScopeLock Again(&Section);
					++Counter;
				}
			});
		}
		for (std::thread& Worker : Workers)
		{
			Worker.join();
		}
		EXPECT_EQ(Counter, 80000);
	}

	class FTestRunnable : public FRunnable
	{
	public:
		explicit FTestRunnable(bool bInInitResult, bool bInRunUntilStopped)
			: bInitResult(bInInitResult)
			, bRunUntilStopped(bInRunUntilStopped)
		{
		}
		virtual bool Init() override
		{
			InitThread = FPlatformTLS::GetCurrentThreadId();
			return bInitResult;
		}
		virtual uint32 Run() override
		{
			bRan = true;
			RunThread = FPlatformTLS::GetCurrentThreadId();
			bRunOnGameThread = IsInGameThread();
			// Triggered after the fields above are written, so a test that has waited for Running
			// can read them.
			Running.Trigger();
			// The flag decides and the event only wakes. Stop sets the flag before it triggers, so
			// a woken loop sees it; a Stop that comes before the wait leaves Wake set and is not
			// lost.
			while (bRunUntilStopped && !bStopRequested.load())
			{
				Wake.Wait();
			}
			return 0;
		}
		virtual void Stop() override
		{
			bStopRequested = true;
			Wake.Trigger();
		}
		virtual void Exit() override { bExited = true; }

		const bool bInitResult;
		const bool bRunUntilStopped;
		std::atomic<uint32> InitThread{0};
		std::atomic<uint32> RunThread{0};
		std::atomic<bool> bRan{false};
		// Starts as true, so a false result proves that Run wrote it.
		std::atomic<bool> bRunOnGameThread{true};
		std::atomic<bool> bExited{false};
		std::atomic<bool> bStopRequested{false};
		FEvent Running{true};
		FEvent Wake{false};
	};

	std::string ReadThreadName(uint32 ThreadId)
	{
		std::ifstream Comm("/proc/self/task/" + std::to_string(ThreadId) + "/comm");
		std::string Name;
		std::getline(Comm, Name);
		return Name;
	}

	TEST(RunnableThread, RunsInitRunExitOnANamedThreadAndKillStopsIt)
	{
		EXPECT_TRUE(IsInGameThread());
		FTestRunnable Work(true, true);
		FRunnableThread* Thread = FRunnableThread::Create(&Work, TEXT("VeskWorkerWithALongName"));
		ASSERT_NE(Thread, nullptr);
		// Init has run by the time Create returns.
		EXPECT_NE(Work.InitThread.load(), 0u);
		Work.Running.Wait();
		EXPECT_EQ(Work.RunThread.load(), Thread->GetThreadID());
		EXPECT_EQ(Work.InitThread.load(), Thread->GetThreadID());
		EXPECT_NE(Thread->GetThreadID(), FPlatformTLS::GetCurrentThreadId());
		EXPECT_FALSE(Work.bRunOnGameThread.load());
		EXPECT_TRUE(Thread->GetThreadName() == FString(TEXT("VeskWorkerWithALongName")));
		// Linux keeps 15 characters of a thread name, which cuts it after the A, while
		// GetThreadName still returns the full text.
		EXPECT_EQ(ReadThreadName(Thread->GetThreadID()), "VeskWorkerWithA");

		// With true, Kill returns only after the thread has ended, so Exit must already have run
		// when it is checked.
		EXPECT_TRUE(Thread->Kill(true));
		EXPECT_TRUE(Work.bStopRequested.load());
		EXPECT_TRUE(Work.bExited.load());
		delete Thread;
	}

	TEST(RunnableThread, FailedInitSkipsRunAndWaitForCompletionJoins)
	{
		struct FCase
		{
			const char* Name;
			bool bInit;
			bool bExpectRun;
		};
		const FCase Cases[] = {{"InitFails", false, false}, {"RunReturns", true, true}};
		for (const FCase& Case : Cases)
		{
			SCOPED_TRACE(Case.Name);
			FTestRunnable Work(Case.bInit, false);
			FRunnableThread* Thread = FRunnableThread::Create(&Work, TEXT("VeskShort"), 256 * 1024);
			// A failing Init still gives a thread object, which the caller has to delete like any
			// other.
			ASSERT_NE(Thread, nullptr);
			Thread->WaitForCompletion();
			EXPECT_EQ(Work.bRan.load(), Case.bExpectRun);
			EXPECT_TRUE(Work.bExited.load());
			// WaitForCompletion only waits and does not ask the work to stop. It returns here
			// because bRunUntilStopped is false; with true, Run would wait forever.
			EXPECT_FALSE(Work.bStopRequested.load());
			delete Thread;
		}
	}

	TEST(RunnableThread, DeletingTheThreadStopsAndJoinsIt)
	{
		FTestRunnable Work(true, true);
		FRunnableThread* Thread = FRunnableThread::Create(&Work, TEXT("VeskDelete"));
		ASSERT_NE(Thread, nullptr);
		// Makes sure that Run is in its loop, so the delete has to stop live work and not a thread
		// that is just starting.
		Work.Running.Wait();
		delete Thread;
		EXPECT_TRUE(Work.bStopRequested.load());
		EXPECT_TRUE(Work.bExited.load());
	}
}
