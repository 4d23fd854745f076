/*
 * Supplies time from a replaceable clock: the steady system clock by default, or the one given to
 * SetClock. Cycle counts are computed from the same seconds, so a fake clock drives them too.
 */
#include "HAL/PlatformTime.h"

#include <chrono>

namespace
{
	class FMonotonicClock final : public IVeskClock
	{
	public:
		virtual double Seconds() const override
		{
			return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
		}
	};

	FMonotonicClock GMonotonicClock;
	std::atomic<IVeskClock*> GClock{nullptr};

	// One cycle is a microsecond: 2 seconds are 2,000,000 cycles.
	constexpr double SecondsPerCycle = 1.0e-6;
}

FVeskFakeClock::FVeskFakeClock(double InStartSeconds)
	: Now(InStartSeconds)
{
}

double FVeskFakeClock::Seconds() const
{
	return Now.load();
}

void FVeskFakeClock::Set(double InSeconds)
{
	Now.store(InSeconds);
}

void FVeskFakeClock::Advance(double DeltaSeconds)
{
	double Current = Now.load();
	// A failed exchange reloads Current, so no concurrent advance is lost.
	while (!Now.compare_exchange_weak(Current, Current + DeltaSeconds))
	{
	}
}

double FPlatformTime::Seconds()
{
	IVeskClock* Clock = GClock.load(std::memory_order_acquire);
	return Clock ? Clock->Seconds() : GMonotonicClock.Seconds();
}

uint32 FPlatformTime::Cycles()
{
	// Keeps the low 32 bits, which wrap after about 71.6 minutes; unsigned subtraction still gives
	// the right difference across one wrap.
	return static_cast<uint32>(Cycles64());
}

uint64 FPlatformTime::Cycles64()
{
	const double Now = Seconds();
	return Now > 0.0 ? static_cast<uint64>(Now / SecondsPerCycle) : 0;
}

double FPlatformTime::GetSecondsPerCycle64()
{
	return SecondsPerCycle;
}

float FPlatformTime::ToMilliseconds(uint32 InCycles)
{
	return static_cast<float>(InCycles * SecondsPerCycle * 1000.0);
}

double FPlatformTime::ToSeconds64(uint64 InCycles)
{
	return static_cast<double>(InCycles) * SecondsPerCycle;
}

void FPlatformTime::SetClock(IVeskClock* InClock)
{
	// The clock is not owned and must outlive its use; null brings back the steady clock.
	GClock.store(InClock, std::memory_order_release);
}

IVeskClock* FPlatformTime::GetClock()
{
	IVeskClock* Clock = GClock.load(std::memory_order_acquire);
	return Clock ? Clock : &GMonotonicClock;
}
