// Where log lines go besides test captures: the console (stdout) and one log
// file the host opens. Every line reads "Category: Verbosity: Message", or
// "Category: Message" at Log verbosity.
#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

struct FVeskLogSinks
{
	// The console sink is on until a program turns it off.
	static void SetConsoleEnabled(bool bEnabled);
	static bool IsConsoleEnabled();

	// Opens (creating folders is the caller's business) and from then on
	// writes every line to the file, flushed per line; replaces a file opened
	// before. False when the file cannot be opened.
	static bool OpenFile(const FString& Path, bool bAppend = false);
	static void CloseFile();
	// Empty when no file is open.
	static FString GetFilePath();
};
