#pragma once

#include "SocketTypes.h"

// The last error lives per thread, as errno does, but is set by our own calls
// only, so logging between a failed call and the caller's check cannot
// overwrite it.
namespace VeskSocketErrors
{
	ESocketErrors GetLast();
	// Sets the last error from errno and returns false, for one-line failure paths.
	bool FailFromErrno();
	bool Fail(ESocketErrors Error);
	bool Succeed();
	ESocketErrors Translate(int ErrnoValue);
	const TCHAR* Name(ESocketErrors Error);
}
