// Splits a parameter string into program arguments by the Windows rules the
// callers write their command lines for (see FPlatformProcess::CreateProc).
#pragma once

#include "CoreTypes.h"

#include <string>
#include <vector>

std::vector<std::u16string> VeskSplitProcessArguments(const TCHAR* Parms);
