/*
 * Checks tickers and the platform clock with time that the test supplies: Tick gets its step by
 * hand and FVeskFakeClock stands in for the real clock, so the expected values do not depend on
 * the speed of the machine. The core ticker and the installed clock are shared by the whole
 * process, so the tests that touch them take their delegate or clock out again before their locals
 * go away.
 */
#include "Containers/Ticker.h"
#include "HAL/PlatformTime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	struct FDelayCase
	{
		const char* Name;
		float Delay;
		float Step;
		// Tick numbers count from 1.
		std::vector<int32> FiringTicks;
	};

	TEST(Ticker, FiresAfterItsDelayThenEveryDelay)
	{
		// The delay starts anew at the tick that fired. With a delay of 1.0 and steps of 0.4, tick
		// 3 reaches 1.2 and fires; the next is due at 2.2, which tick 6 passes at 2.4. A fixed
		// schedule would fire at tick 5 instead.
		const FDelayCase Cases[] = {
			{"EveryTick", 0.0f, 0.25f, {1, 2, 3, 4, 5, 6, 7, 8}},
			{"DelayOfTwoTicks", 0.5f, 0.25f, {2, 4, 6, 8}},
			{"DelayBetweenTicks", 1.0f, 0.4f, {3, 6}},
			{"DelayLongerThanRun", 5.0f, 0.25f, {}},
		};
		for (const FDelayCase& Case : Cases)
		{
			SCOPED_TRACE(Case.Name);
			FTSTicker Ticker;
			std::vector<int32> Fired;
			std::vector<float> Deltas;
			int32 TickIndex = 0;
			Ticker.AddTicker(FTickerDelegate::CreateLambda([&](float DeltaTime) {
				Fired.push_back(TickIndex);
				Deltas.push_back(DeltaTime);
				return true;
			}), Case.Delay);
			// The delegate captured TickIndex by reference, so it records the number of the tick
			// that is running.
			for (TickIndex = 1; TickIndex <= 8; ++TickIndex)
			{
				Ticker.Tick(Case.Step);
			}
			EXPECT_EQ(Fired, Case.FiringTicks);
			for (float Delta : Deltas)
			{
				// The delegate gets the step of the current tick, not the time since it last
				// fired.
				EXPECT_FLOAT_EQ(Delta, Case.Step);
			}
		}
	}

	TEST(Ticker, ReturningFalseOrRemovingEndsATickerEvenInsideATick)
	{
		FTSTicker Ticker;
		std::vector<std::string> Calls;
		FTSTicker::FDelegateHandle Later;
		FTSTicker::FDelegateHandle Self;
		FTSTicker::FDelegateHandle Added;

		Ticker.AddTicker(FTickerDelegate::CreateLambda([&](float) { Calls.push_back("Once"); return false; }));
		Self = Ticker.AddTicker(FTickerDelegate::CreateLambda([&](float) {
			Calls.push_back("Remover");
			// Self was assigned after its lambda was made, which works because it is captured by
			// reference. The removal wins over the true returned below.
			FTSTicker::RemoveTicker(Self);
			// Later comes after this ticker in the same tick and has not run yet, so it must be
			// skipped.
			FTSTicker::RemoveTicker(Later);
			Added = Ticker.AddTicker(FTickerDelegate::CreateLambda([&](float) { Calls.push_back("Added"); return true; }));
			return true;
		}));
		Later = Ticker.AddTicker(FTickerDelegate::CreateLambda([&](float) { Calls.push_back("Later"); return true; }));
		EXPECT_TRUE(Later.IsValid());

		Ticker.Tick(0.1f);
		EXPECT_EQ(Calls, (std::vector<std::string>{"Once", "Remover"}));
		// RemoveTicker also clears the handle it was given.
		EXPECT_FALSE(Self.IsValid());
		EXPECT_FALSE(Later.IsValid());
		EXPECT_TRUE(Added.IsValid());

		Calls.clear();
		Ticker.Tick(0.1f);
		Ticker.Tick(0.1f);
		EXPECT_EQ(Calls, (std::vector<std::string>{"Added", "Added"}));

		FTSTicker::RemoveTicker(Added);
		// An empty handle is accepted and removes nothing.
		FTSTicker::RemoveTicker(FTSTicker::FDelegateHandle());
		Calls.clear();
		Ticker.Tick(0.1f);
		EXPECT_TRUE(Calls.empty());
	}

	TEST(Ticker, CoreTickerIsOneObject)
	{
		EXPECT_EQ(&FTSTicker::GetCoreTicker(), &FTSTicker::GetCoreTicker());
		int32 Calls = 0;
		FTSTicker::FDelegateHandle Handle = FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateLambda([&](float) { ++Calls; return true; }));
		FTSTicker::GetCoreTicker().Tick(0.0f);
		// The lambda refers to the local Calls, and the core ticker lives on after this test.
		FTSTicker::GetCoreTicker().RemoveTicker(Handle);
		FTSTicker::GetCoreTicker().Tick(0.0f);
		EXPECT_EQ(Calls, 1);
	}

	TEST(PlatformTime, FakeClockDrivesSecondsAndCycles)
	{
		FVeskFakeClock Clock(500.0);
		FPlatformTime::SetClock(&Clock);
		EXPECT_EQ(FPlatformTime::GetClock(), &Clock);
		EXPECT_DOUBLE_EQ(FPlatformTime::Seconds(), 500.0);
		const uint64 StartCycles = FPlatformTime::Cycles64();
		const uint32 StartCycles32 = FPlatformTime::Cycles();

		Clock.Advance(2.5);
		EXPECT_DOUBLE_EQ(FPlatformTime::Seconds(), 502.5);
		// The tolerance leaves room for rounding to whole cycles.
		EXPECT_NEAR(FPlatformTime::ToSeconds64(FPlatformTime::Cycles64() - StartCycles), 2.5, 1e-5);
		// The unsigned difference stays right even if the 32-bit counter wraps between the two
		// reads.
		EXPECT_NEAR(FPlatformTime::ToMilliseconds(FPlatformTime::Cycles() - StartCycles32), 2500.0f, 0.01f);
		EXPECT_NEAR((FPlatformTime::Cycles64() - StartCycles) * FPlatformTime::GetSecondsPerCycle64(), 2.5, 1e-5);

		Clock.Set(10.0);
		EXPECT_DOUBLE_EQ(FPlatformTime::Seconds(), 10.0);

		// The clock is held by pointer, so it has to be taken out before the local object ends.
		FPlatformTime::SetClock(nullptr);
		EXPECT_NE(FPlatformTime::GetClock(), &Clock);
		const double First = FPlatformTime::Seconds();
		EXPECT_LE(First, FPlatformTime::Seconds());
		EXPECT_NE(First, 10.0);
	}
}
