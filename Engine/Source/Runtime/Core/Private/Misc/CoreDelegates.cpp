/*
 * Hands out process-wide pak delegates and their lock as function-local statics, built on first
 * use, so static initializers elsewhere can call these accessors at any time.
 */
#include "Misc/CoreDelegates.h"

#include <cstring>

FPakEncryptionKeyDelegate& FCoreDelegates::GetPakEncryptionKeyDelegate()
{
	static FPakEncryptionKeyDelegate Delegate;
	return Delegate;
}

FCriticalSection& FCoreDelegates::GetPakEncryptionKeyLock()
{
	static FCriticalSection Lock;
	return Lock;
}

bool FCoreDelegates::GetPakEncryptionKey(uint8 (&OutKey)[32])
{
	std::memset(OutKey, 0, sizeof(OutKey));
	// Held while the delegate runs, so a handler must not wait for another thread needing this
	// lock.
	FScopeLock Lock(&GetPakEncryptionKeyLock());
	return GetPakEncryptionKeyDelegate().ExecuteIfBound(OutKey);
}

FOnPakFileChanged& FCoreDelegates::OnPakFileMounted()
{
	static FOnPakFileChanged Delegate;
	return Delegate;
}

FOnPakFileChanged& FCoreDelegates::OnPakFileUnmounted()
{
	static FOnPakFileChanged Delegate;
	return Delegate;
}
