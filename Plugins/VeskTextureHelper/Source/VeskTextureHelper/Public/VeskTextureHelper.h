// Encoded image bytes to transient textures, for content and the client.
#pragma once

#include "CoreMinimal.h"
#include "VeskTextureHelperBPLibrary.h"
