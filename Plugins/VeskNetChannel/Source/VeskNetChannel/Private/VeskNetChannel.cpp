/*
 * Defines the log category that the plugin's UE_LOG calls name.
 */
#include "VeskNetChannel.h"

DEFINE_LOG_CATEGORY(LogVeskNetChannel);
