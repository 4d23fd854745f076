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

#if __has_include("CoreGlobals.h")
#include "CoreGlobals.h"
#endif
#if __has_include("Delegates/Delegate.h")
#include "Delegates/Delegate.h"
#endif
#if __has_include("Logging/LogMacros.h")
#include "Logging/LogMacros.h"
#endif
#if __has_include("Misc/Guid.h")
#include "Misc/Guid.h"
#endif
#if __has_include("Misc/DateTime.h")
#include "Misc/DateTime.h"
#endif
#if __has_include("Misc/Timespan.h")
#include "Misc/Timespan.h"
#endif
#if __has_include("HAL/PlatformTime.h")
#include "HAL/PlatformTime.h"
#endif
#if __has_include("Math/Vector.h")
#include "Math/Vector.h"
#endif
#if __has_include("Math/Rotator.h")
#include "Math/Rotator.h"
#endif
#if __has_include("Math/Quat.h")
#include "Math/Quat.h"
#endif
#if __has_include("Math/Transform.h")
#include "Math/Transform.h"
#endif
