#pragma once

#include "CoreMinimal.h"

// The framework's own lines (spawning, travel, save games) and the content loader's.
DECLARE_LOG_CATEGORY_EXTERN(LogEngine, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogVeskContent, Log, All);
