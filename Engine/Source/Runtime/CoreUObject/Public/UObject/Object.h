// The object system in one include: UObject, classes and structs with their
// field tables, NewObject/FindObject/GetDefault, casts, object pointers (weak,
// strong, soft, TObjectPtr, TSubclassOf), garbage collection and dynamic
// delegates.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"
#include "UObject/UObjectBase.h"
#include "UObject/Class.h"
#include "UObject/Package.h"
#include "UObject/ObjectPtr.h"
#include "UObject/WeakObjectPtr.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/GarbageCollection.h"
#include "UObject/StrongObjectPtr.h"
#include "UObject/SoftObjectPtr.h"
#include "UObject/ScriptDelegates.h"
#include "Templates/SubclassOf.h"
#include "Templates/Casts.h"
