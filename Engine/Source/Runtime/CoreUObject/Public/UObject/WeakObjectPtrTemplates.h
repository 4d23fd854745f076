// TWeakObjectPtr lives in UObject/WeakObjectPtr.h; this name is what engine code includes.
#pragma once

#include "UObject/WeakObjectPtr.h"
