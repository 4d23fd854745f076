// Stand-in for the engine's basic type header.
#pragma once

#include "HAL/Platform.h"
