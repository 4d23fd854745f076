// Stand-in for the engine's object system (CoreUObject): reflected classes
// without a code generator, NewObject, casts, weak/soft/strong object pointers,
// mark-and-sweep garbage collection and dynamic delegates bound by name.
#pragma once

#include "UObject/Object.h"
