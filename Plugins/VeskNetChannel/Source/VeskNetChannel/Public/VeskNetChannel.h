// The net channel: numbered messages with typed parameters over UDP, after a
// handshake, kept alive by heartbeats, optionally split into acknowledged fragments.
#pragma once

#include "CoreMinimal.h"
#include "Logging/LogMacros.h"

VESKNETCHANNEL_API DECLARE_LOG_CATEGORY_EXTERN(LogVeskNetChannel, Log, All);
