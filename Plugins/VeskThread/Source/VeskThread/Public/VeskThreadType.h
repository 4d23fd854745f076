// Handles and delegates of the thread manager.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "Templates/SharedPointer.h"

DECLARE_DELEGATE(FVeskThreadDelegate);
DECLARE_DELEGATE_TwoParams(FVeskTimerProgressDelegate, float /*Ratio*/, float /*DeltaTime*/);

// |T + R|: local date-time ticks plus a random 100..1256343.
VESKTHREAD_API uint64 GenerateTimeNumber();

// Identifies a thread or a timed callback; lookups compare the object, not the values.
class VESKTHREAD_API FVeskThreadHandle : public TSharedFromThis<FVeskThreadHandle>
{
public:
	FVeskThreadHandle();

	uint64 GUIDTypeA;
	uint64 GUIDTypeB;
	uint64 GUIDTypeC;
	uint64 GUIDTypeD;
};

class VESKTHREAD_API IVeskThreadProxy
{
public:
	virtual ~IVeskThreadProxy() = default;
	virtual void CreateThread() = 0;
	virtual void Wakeup() = 0;
	virtual bool IsSuspend() const = 0;
	virtual void Kill() = 0;
	virtual void WakeupAndWait() = 0;

	TWeakPtr<FVeskThreadHandle> GetThreadHandle() const { return ThreadHandle; }
	FVeskThreadDelegate& GetThreadDelegate() { return ThreadDelegate; }

protected:
	TSharedPtr<FVeskThreadHandle> ThreadHandle = MakeShared<FVeskThreadHandle>();
	FVeskThreadDelegate ThreadDelegate;
};
