// The engine HTTP module's manager: runs every request and delivers its events.
#pragma once

#include "CoreTypes.h"
#include "Interfaces/IHttpRequest.h"

#include <memory>

enum class EHttpFlushReason : uint8
{
	Default,
};

class FCurlHttpRequest;
struct FHttpManagerState;

class FHttpManager
{
public:
	FHttpManager();
	~FHttpManager();
	FHttpManager(const FHttpManager&) = delete;
	FHttpManager& operator=(const FHttpManager&) = delete;

	// Moves every request on without blocking (starts the ones processed since
	// the last tick, transfers what the sockets have, applies time-outs, ends
	// cancelled ones) and then delivers their events - headers received,
	// progress, completion - on the calling thread. Always true, as a ticker wants.
	bool Tick(float DeltaSeconds);

	// Sleeps on the running transfers' sockets until one of them has something,
	// a request is handed over or cancelled (from any thread), or MaxSeconds
	// have passed; returns at once when there is work for Tick already. Call it
	// on the ticking thread between ticks. False, without waiting, when no
	// request is outstanding.
	bool WaitForTransfers(double MaxSeconds);

	// Ticks on the calling thread until no request is outstanding. After the
	// soft limit of the reason it warns once; at the hard limit it cancels
	// what is still open (their completions run before Flush returns). A limit
	// of 0 or less means none.
	void Flush(EHttpFlushReason FlushReason);

	// Re-reads the flush limits: "FlushSoftTimeLimitDefault" and
	// "FlushHardTimeLimitDefault" of section "HTTP" of the engine configuration
	// (GConfig, GEngineIni), 2 and 4 seconds when absent. Also done at creation.
	void UpdateConfigs();
	// Sets the flush limits directly, in seconds.
	void SetFlushTimeLimits(double SoftLimitSeconds, double HardLimitSeconds);
	double GetFlushSoftTimeLimit(EHttpFlushReason FlushReason) const;
	double GetFlushHardTimeLimit(EHttpFlushReason FlushReason) const;

	// Requests processed and not yet completed.
	int32 GetNumOutstandingRequests() const;

private:
	friend class FCurlHttpRequest;
	void AddRequest(const TSharedRef<FCurlHttpRequest, ESPMode::ThreadSafe>& Request);
	void CancelRequest(const TSharedRef<FCurlHttpRequest, ESPMode::ThreadSafe>& Request);
	// For a start refused off the game thread: completion on the next tick.
	void FinishOnNextTick(const TSharedRef<FCurlHttpRequest, ESPMode::ThreadSafe>& Request);

	std::unique_ptr<FHttpManagerState> State;
};
