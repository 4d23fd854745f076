// Stand-in for the engine's platform clock: seconds and cycle counts from a
// monotonic clock, behind a seam so tests can drive time by hand.
#pragma once

#include "CoreTypes.h"

#include <atomic>

// Source of FPlatformTime::Seconds(). The real one is the monotonic clock;
// tests install an FVeskFakeClock so nothing waits on real time.
class IVeskClock
{
public:
	virtual ~IVeskClock() = default;
	virtual double Seconds() const = 0;
};

// A clock that only moves when told to. Safe to read from any thread.
class FVeskFakeClock : public IVeskClock
{
public:
	explicit FVeskFakeClock(double InStartSeconds = 1000.0);
	virtual double Seconds() const override;
	void Set(double InSeconds);
	void Advance(double DeltaSeconds);

private:
	std::atomic<double> Now;
};

struct FPlatformTime
{
	// Seconds since an arbitrary fixed point; only differences mean anything.
	static double Seconds();

	// Cycle counts tick once per microsecond of Seconds(); the 32-bit count
	// wraps after about 71 minutes, as callers of the engine expect.
	static uint32 Cycles();
	static uint64 Cycles64();
	static double GetSecondsPerCycle64();
	static float ToMilliseconds(uint32 Cycles);
	static double ToSeconds64(uint64 Cycles);

	// Installs the clock Seconds() reads; nullptr restores the monotonic clock.
	// The caller keeps ownership and must restore before the clock dies.
	static void SetClock(IVeskClock* InClock);
	static IVeskClock* GetClock();
};
