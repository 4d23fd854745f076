// File helpers for content and the client: whole files as bytes, text and
// lines, bitmaps, and the newest file of a folder.
#pragma once

#include "CoreMinimal.h"
#include "VeskFileHelperBPLibrary.h"
