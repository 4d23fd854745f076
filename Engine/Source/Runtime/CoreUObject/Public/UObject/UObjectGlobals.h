// Making, finding and loading objects, default objects, and the garbage
// collector's entry point.
#pragma once

#include "UObject/Class.h"
#include "UObject/Package.h"
#include "Templates/SubclassOf.h"
#include "Templates/Casts.h"
#include "Misc/AssertionMacros.h"

// Makes an object of Class through its registered factory. Outer nullptr means
// the transient package (packages themselves have no outer). An empty Name
// gets "ClassName_N", unique in the outer. A name that is taken in the outer
// by an object of the same class moves that object to a unique name first; by
// another class it is fatal. Objects with RF_MarkAsRootSet are rooted.
UObject* StaticConstructObject(const UClass* Class, UObject* Outer, FName Name = NAME_None, EObjectFlags Flags = RF_NoFlags);

template <typename T>
T* NewObject(UObject* Outer, const UClass* Class, FName Name = NAME_None, EObjectFlags Flags = RF_NoFlags)
{
	checkf(Class != nullptr, TEXT("NewObject<%s> with a null class"), *T::StaticClass()->GetName());
	checkf(Class->IsChildOf(T::StaticClass()), TEXT("NewObject<%s> with class %s, which is not a subclass"), *T::StaticClass()->GetName(), *Class->GetName());
	return static_cast<T*>(StaticConstructObject(Class, Outer, Name, Flags));
}

template <typename T>
T* NewObject(UObject* Outer = GetTransientPackage())
{
	return NewObject<T>(Outer, T::StaticClass());
}

template <typename T>
T* NewObject(UObject* Outer, FName Name, EObjectFlags Flags = RF_NoFlags)
{
	return NewObject<T>(Outer, T::StaticClass(), Name, Flags);
}

template <typename T>
T* UObject::CreateDefaultSubobject(FName SubobjectName, bool bTransient)
{
	return NewObject<T>(this, T::StaticClass(), SubobjectName, RF_DefaultSubObject | (bTransient ? RF_Transient : RF_NoFlags));
}

template <typename T>
T* FObjectInitializer::CreateDefaultSubobject(UObject* Outer, FName SubobjectName, bool bTransient) const
{
	return Outer->CreateDefaultSubobject<T>(SubobjectName, bTransient);
}

// "ClassName_N" not used yet in Outer.
FName MakeUniqueObjectName(UObject* Outer, const UClass* Class, FName BaseName = NAME_None);

// Finds an object by name in Outer, or by full path ("/Script/ZARU.ZARUSettings",
// "/Game/Map.Map:Level") when Outer is nullptr. The quoted form
// "Class'/Path.Name'" is accepted. Only objects of Class (or subclasses unless
// bExactClass) are found; Class nullptr finds any.
UObject* StaticFindObject(const UClass* Class, UObject* Outer, const TCHAR* Name, bool bExactClass = false);
UObject* StaticFindObjectFast(const UClass* Class, UObject* Outer, FName Name, bool bExactClass = false);

template <typename T>
T* FindObject(UObject* Outer, const TCHAR* Name, bool bExactClass = false)
{
	return static_cast<T*>(StaticFindObject(T::StaticClass(), Outer, Name, bExactClass));
}

// The content loader: given the class wanted and the object path (quotes
// stripped), loads and returns the object or nullptr. Installed by the content
// module; without one only already existing objects are found.
using FVeskLoadObjectHook = TFunction<UObject*(const UClass* Class, const FString& Path)>;
void VeskSetLoadObjectHook(FVeskLoadObjectHook Hook);

// StaticFindObject, else the load hook. The result is of Class or nullptr.
UObject* StaticLoadObject(const UClass* Class, UObject* InOuter, const TCHAR* Name, const TCHAR* Filename = nullptr, uint32 LoadFlags = 0);
// A class that is BaseClass or derives from it.
UClass* StaticLoadClass(const UClass* BaseClass, UObject* InOuter, const TCHAR* Name, const TCHAR* Filename = nullptr, uint32 LoadFlags = 0);

template <typename T>
T* LoadObject(UObject* Outer, const TCHAR* Name, const TCHAR* Filename = nullptr, uint32 LoadFlags = 0)
{
	return static_cast<T*>(StaticLoadObject(T::StaticClass(), Outer, Name, Filename, LoadFlags));
}

template <typename T>
UClass* LoadClass(UObject* Outer, const TCHAR* Name, const TCHAR* Filename = nullptr, uint32 LoadFlags = 0)
{
	return StaticLoadClass(T::StaticClass(), Outer, Name, Filename, LoadFlags);
}

// The class default object of T.
template <typename T>
const T* GetDefault()
{
	return static_cast<const T*>(T::StaticClass()->GetDefaultObject());
}

template <typename T>
T* GetMutableDefault()
{
	return static_cast<T*>(T::StaticClass()->GetDefaultObject());
}

// The default object of Class, which must be T or derive from it.
template <typename T>
const T* GetDefault(const UClass* Class)
{
	check(Class && Class->IsChildOf(T::StaticClass()));
	return static_cast<const T*>(Class->GetDefaultObject());
}

// Live objects of Class (and its subclasses when bIncludeDerivedClasses).
void GetObjectsOfClass(const UClass* Class, TArray<UObject*>& OutObjects, bool bIncludeDerivedClasses = true);
// Objects whose outer is Outer (with bIncludeNested: anywhere below it).
void GetObjectsWithOuter(const UObject* Outer, TArray<UObject*>& OutObjects, bool bIncludeNested = true);

#define GARBAGE_COLLECTION_KEEPFLAGS RF_NoFlags

// Frees every object not reachable from the roots (see UObject/GarbageCollection.h):
// BeginDestroy on all of them, then FinishDestroy, then delete; weak pointers to
// them expire. Runs only when called, never while an object is being made
// (such a call does nothing); bPerformFullPurge is accepted for callers, the
// purge is always full.
void CollectGarbage(EObjectFlags KeepFlags = RF_NoFlags, bool bPerformFullPurge = true);
