// Stand-in for the engine's FCoreDelegates: process-wide hooks between the
// engine's parts. Here: the pak encryption key and pak mount changes.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Delegates/Delegate.h"
#include "HAL/CriticalSection.h"

// Fills the 32-byte key buffer it is given.
DECLARE_DELEGATE_OneParam(FPakEncryptionKeyDelegate, uint8*);
DECLARE_MULTICAST_DELEGATE_OneParam(FOnPakFileChanged, const FString&);

struct FCoreDelegates
{
	// The engine asks it for the pak key, possibly from a file-reading thread.
	// Bind and unbind it only while holding GetPakEncryptionKeyLock().
	static FPakEncryptionKeyDelegate& GetPakEncryptionKeyDelegate();
	static FCriticalSection& GetPakEncryptionKeyLock();
	// Asks the bound key function for the key under the lock. False (and
	// OutKey zeroed) when nothing is bound.
	static bool GetPakEncryptionKey(uint8 (&OutKey)[32]);

	// After a pak was mounted or unmounted, on the thread that did it, with
	// the pak file name as given.
	static FOnPakFileChanged& OnPakFileMounted();
	static FOnPakFileChanged& OnPakFileUnmounted();
};
