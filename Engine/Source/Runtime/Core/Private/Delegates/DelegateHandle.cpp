#include "Delegates/IDelegateInstance.h"

#include <atomic>

FDelegateHandle::FDelegateHandle(EGenerateNewHandleType)
{
	// Zero stays reserved for "no handle".
	static std::atomic<uint64> NextID{1};
	ID = NextID.fetch_add(1, std::memory_order_relaxed);
}
