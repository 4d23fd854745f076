/*
 * Runs delegates after a delay, on a clock that advances only when Tick is called. AddTicker
 * stores a shared element and returns a handle through which IsValid and RemoveTicker reach it.
 * Removal only sets bRemoved; Tick erases flagged elements at its end. A delegate repeats for as
 * long as it returns true.
 */
#include "Containers/Ticker.h"

bool FTSTicker::FDelegateHandle::IsValid() const
{
	const std::shared_ptr<FElement> Pinned = Element.lock();
	return Pinned && !Pinned->bRemoved.load();
}

FTSTicker& FTSTicker::GetCoreTicker()
{
	static FTSTicker CoreTicker;
	return CoreTicker;
}

FTSTicker::FDelegateHandle FTSTicker::AddTicker(const FTickerDelegate& InDelegate, float InDelay)
{
	std::shared_ptr<FElement> Element = std::make_shared<FElement>();
	Element->Delegate = InDelegate;
	Element->Delay = InDelay > 0.0f ? InDelay : 0.0;

	FDelegateHandle Handle;
	Handle.Element = Element;
	std::lock_guard<std::mutex> Guard(Mutex);
	Element->FireTime = CurrentTime + Element->Delay;
	Elements.push_back(std::move(Element));
	return Handle;
}

void FTSTicker::RemoveTicker(FDelegateHandle Handle)
{
	if (const std::shared_ptr<FElement> Element = Handle.Element.lock())
	{
		// The owning ticker drops it at its next Tick.
		Element->bRemoved.store(true);
	}
}

void FTSTicker::Tick(float DeltaTime)
{
	std::vector<std::shared_ptr<FElement>> Due;
	double Now = 0.0;
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		CurrentTime += DeltaTime;
		Now = CurrentTime;
		Due = Elements;
	}

	// The lock is not held while delegates run, so they can add or remove tickers; one added here
	// waits for a later Tick.
	for (const std::shared_ptr<FElement>& Element : Due)
	{
		if (Element->bRemoved.load() || Element->FireTime > Now)
		{
			continue;
		}
		const bool bKeep = Element->Delegate.IsBound() && Element->Delegate.Execute(DeltaTime);
		if (bKeep)
		{
			Element->FireTime = Now + Element->Delay;
		}
		else
		{
			Element->bRemoved.store(true);
		}
	}

	std::lock_guard<std::mutex> Guard(Mutex);
	std::erase_if(Elements, [](const std::shared_ptr<FElement>& Element) { return Element->bRemoved.load(); });
}
