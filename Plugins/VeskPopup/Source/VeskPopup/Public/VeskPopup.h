// A modal popup with a content text and up to two buttons, Sure and Cancel,
// that can count down, remove itself after a press and lock the player's input.
#pragma once

#include "CoreMinimal.h"
#include "VeskPopupType.h"
#include "UI/UI_VeskPopup.h"
#include "VeskPopupBlueprintLibrary.h"
