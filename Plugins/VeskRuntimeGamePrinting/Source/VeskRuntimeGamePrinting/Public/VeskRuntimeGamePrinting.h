// Short rich-text messages on screen: a message widget that plays its intro
// animation, sits in the viewport at z-order 100 and removes itself after a delay.
#pragma once

#include "CoreMinimal.h"
#include "VeskPrintTypes.h"
#include "UI/UI_GamePrintf.h"
#include "VeskRuntimeGamePrintingBPLibrary.h"
