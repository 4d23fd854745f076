/*
 * Declares the log category that the media code shares.
 */
#pragma once

#include "CoreMinimal.h"

DECLARE_LOG_CATEGORY_EXTERN(LogMediaAssets, Log, All);
