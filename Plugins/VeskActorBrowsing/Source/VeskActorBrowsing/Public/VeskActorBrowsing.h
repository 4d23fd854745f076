// Looking at a character from all sides: clickable preview actors, the
// interface through which a clicked preview hands itself over, and the mouse
// helpers that turn, zoom and lift actors.
#pragma once

#include "CoreMinimal.h"
#include "VABInterface.h"
#include "VABPreviewActor.h"
#include "VABPreviewCharacter.h"
#include "VABHelpers.h"
#include "VeskActorBrowsingBPLibrary.h"
#include "UI_ActorBrowseViewport.h"
