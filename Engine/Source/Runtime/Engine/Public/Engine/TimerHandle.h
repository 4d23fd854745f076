// Names one timer of a world's timer manager; invalid until set.
#pragma once

#include "CoreMinimal.h"

struct FTimerHandle
{
	FTimerHandle() = default;
	bool IsValid() const { return Handle != 0; }
	void Invalidate() { Handle = 0; }
	bool operator==(const FTimerHandle& Other) const { return Handle == Other.Handle; }
	bool operator!=(const FTimerHandle& Other) const { return Handle != Other.Handle; }
	friend uint32 GetTypeHash(const FTimerHandle& H) { return uint32(H.Handle ^ (H.Handle >> 32)); }

private:
	friend class FTimerManager;
	uint64 Handle = 0;
};
