// Lets GoogleTest print Core strings readably in failure messages.
#pragma once

#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"
#include "UObject/NameTypes.h"

#include <ostream>

inline void PrintTo(const FString& Value, std::ostream* Os)
{
	*Os << '"' << VeskStringToUtf8(Value) << '"';
}

inline void PrintTo(const FName& Value, std::ostream* Os)
{
	*Os << "FName(" << VeskStringToUtf8(Value.ToString()) << ')';
}
