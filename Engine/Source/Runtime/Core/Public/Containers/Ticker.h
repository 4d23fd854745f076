// Stand-in for the engine's core ticker: delegates called from the host's
// tick, each after its delay, for as long as they return true.
#pragma once

#include "CoreTypes.h"
#include "Delegates/Delegate.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// Receives the tick's DeltaTime; returning false ends the ticker.
DECLARE_DELEGATE_RetVal_OneParam(bool, FTickerDelegate, float);

class FTSTicker
{
	struct FElement;

public:
	// Names one ticker; valid until the ticker is removed or returns false.
	class FDelegateHandle
	{
	public:
		FDelegateHandle() = default;
		bool IsValid() const;
		void Reset() { Element.reset(); }
		bool operator==(const FDelegateHandle& Other) const { return !Element.owner_before(Other.Element) && !Other.Element.owner_before(Element); }

	private:
		friend class FTSTicker;
		std::weak_ptr<FElement> Element;
	};

	// The process-wide ticker the host ticks once per frame or loop pass.
	static FTSTicker& GetCoreTicker();

	FTSTicker() = default;
	FTSTicker(const FTSTicker&) = delete;
	FTSTicker& operator=(const FTSTicker&) = delete;

	// Thread-safe. The delegate first runs in the first Tick that brings the
	// ticker's time to InDelay seconds after now (every Tick when 0), then
	// every InDelay seconds. A ticker added during a Tick waits for the next.
	FDelegateHandle AddTicker(const FTickerDelegate& InDelegate, float InDelay = 0.0f);

	// Thread-safe, and safe from inside a ticker: a removed ticker is not
	// called again (a call already running on another thread finishes).
	static void RemoveTicker(FDelegateHandle Handle);

	// Calls the due tickers in the order they were added.
	void Tick(float DeltaTime);

private:
	struct FElement
	{
		FTickerDelegate Delegate;
		double Delay = 0.0;
		double FireTime = 0.0;
		std::atomic<bool> bRemoved{false};
	};

	std::mutex Mutex;
	std::vector<std::shared_ptr<FElement>> Elements;
	double CurrentTime = 0.0;
};
