// Stand-in for the engine's umbrella header: the basic types, containers,
// strings, smart pointers and the Core facilities most code uses.
#pragma once

#include "CoreTypes.h"
#include "HAL/Platform.h"
#include "Misc/AssertionMacros.h"
#include "Templates/TypeHash.h"
#include "Templates/Tuple.h"
#include "Templates/UnrealTemplate.h"
#include "Templates/SharedPointer.h"
#include "Templates/UniquePtr.h"
#include "Templates/Function.h"
#include "Containers/Array.h"
#include "Containers/Set.h"
#include "Containers/Map.h"
#include "Containers/UnrealString.h"
#include "Containers/StringConv.h"
#include "Misc/CString.h"
#include "Misc/Optional.h"
#include "UObject/NameTypes.h"
#include "Internationalization/Text.h"
#include "Math/UnrealMathUtility.h"

// Game-thread identity and the engine's config file.
#include "CoreGlobals.h"

// Delegates: single-cast, multicast, dynamic.
#include "Delegates/Delegate.h"

// Log categories and UE_LOG.
#include "Logging/LogMacros.h"

// GUIDs.
#include "Misc/Guid.h"

// Dates and times of day.
#include "Misc/DateTime.h"

// Time spans.
#include "Misc/Timespan.h"

// The clock seam.
#include "HAL/PlatformTime.h"

// Vectors.
#include "Math/Vector.h"

// Rotators.
#include "Math/Rotator.h"

// Quaternions.
#include "Math/Quat.h"

// Transforms.
#include "Math/Transform.h"
