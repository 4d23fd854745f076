// Stand-in for the engine's FCommandLine: the process's command line as one
// text, without the program name.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

struct FCommandLine
{
	// Replaces the command line. Always succeeds.
	static bool Set(const TCHAR* NewCommandLine);
	// The current line; the pointer stays valid until the next Set or Append.
	static const TCHAR* Get();
	static bool IsInitialized();
	// Appends the text as it is (callers add the separating space).
	static void Append(const TCHAR* AppendString);

	// Joins argv[1..] with single spaces, as the engine does for a POSIX main:
	// an argument holding a space is quoted, after its '=' when it has one
	// ("-Dir=/a b" becomes -Dir="/a b"), whole otherwise. Prefix and Suffix are
	// put in front and at the end when they are given.
	static FString BuildFromArgV(const TCHAR* Prefix, int32 ArgC, char** ArgV, const TCHAR* Suffix);
};
