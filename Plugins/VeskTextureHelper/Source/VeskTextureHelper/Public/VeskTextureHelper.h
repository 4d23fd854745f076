// Encoded image bytes to transient textures, and screenshots of the game viewport and render targets as image files, for content and the client.
#pragma once

#include "CoreMinimal.h"
#include "VeskTextureHelperBPLibrary.h"
