// Stand-in for the engine's synchronisation events (auto and manual reset).
#pragma once

#include "CoreTypes.h"

#include <condition_variable>
#include <mutex>

// A manual-reset event stays signalled until Reset and releases every waiter.
// An auto-reset event releases one waiter per Trigger; a Trigger with nobody
// waiting is kept for the next Wait, so a wake-up is never lost.
class FEvent
{
public:
	explicit FEvent(bool bInIsManualReset = false);
	FEvent(const FEvent&) = delete;
	FEvent& operator=(const FEvent&) = delete;
	virtual ~FEvent() = default;

	// Chooses the reset mode again; kept for callers that create then configure.
	bool Create(bool bInIsManualReset = false);
	bool IsManualReset() const { return bManualReset; }

	void Trigger();
	void Reset();

	// Waits up to WaitTime milliseconds (MAX_uint32: for ever). True when the
	// event was signalled, false on time-out.
	bool Wait(uint32 WaitTime = MAX_uint32, const bool bIgnoreThreadIdleStats = false);

private:
	std::mutex Mutex;
	std::condition_variable Condition;
	bool bManualReset;
	bool bSignalled = false;
};

enum class EEventMode
{
	AutoReset,
	ManualReset
};

// Owns an event taken from the process pool for the scope of the object.
class FEventRef
{
public:
	explicit FEventRef(EEventMode Mode = EEventMode::AutoReset);
	~FEventRef();
	FEventRef(const FEventRef&) = delete;
	FEventRef& operator=(const FEventRef&) = delete;

	FEvent* operator->() const { return Event; }
	FEvent* Get() const { return Event; }

private:
	FEvent* Event;
};
