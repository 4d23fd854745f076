#include "CoreTypes.h"

// Anchor of the Core library: the module always has one translation unit.
namespace VeskCore { int32 ModuleAnchor = 0; }
