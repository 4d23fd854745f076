/*
 * Registers UDataAsset under /Script/Engine without listing any properties.
 */
#include "Engine/DataAsset.h"

IMPLEMENT_VESK_CLASS(UDataAsset, "/Script/Engine") {}
