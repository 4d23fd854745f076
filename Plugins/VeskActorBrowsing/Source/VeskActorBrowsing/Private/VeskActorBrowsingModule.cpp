/*
 * Registers the plugin's module class with the engine's module system.
 */
#include "VeskActorBrowsingModule.h"

IMPLEMENT_MODULE(FVeskActorBrowsingModule, VeskActorBrowsing)
