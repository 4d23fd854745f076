// Stand-in for the engine's log verbosity levels.
#pragma once

#include "CoreTypes.h"

namespace ELogVerbosity
{
	enum Type : uint8
	{
		NoLogging = 0,
		// Logged, then the process aborts.
		Fatal,
		Error,
		Warning,
		Display,
		Log,
		Verbose,
		VeryVerbose,
		All = VeryVerbose,
		NumVerbosity,
		VerbosityMask = 0xf,
	};
}

// "Fatal", "Error", ... ("NoLogging" for values out of range).
const TCHAR* ToString(ELogVerbosity::Type Verbosity);
