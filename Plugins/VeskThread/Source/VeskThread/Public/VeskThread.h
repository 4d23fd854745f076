// The thread manager module: timed callbacks on the ticking thread, a worker
// pool fed one task per tick, and dedicated worker threads by handle.
#pragma once

#include "CoreMinimal.h"
#include "Logging/LogMacros.h"

VESKTHREAD_API DECLARE_LOG_CATEGORY_EXTERN(VeskThreadLOG, Log, All);
