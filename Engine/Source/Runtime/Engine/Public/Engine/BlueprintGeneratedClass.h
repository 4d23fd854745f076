#pragma once

// Blueprint classes are made from content assets; see Content/VeskContent.h.
#include "Content/VeskContent.h"
