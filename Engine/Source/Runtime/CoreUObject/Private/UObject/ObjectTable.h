// The global object table: one slot per live object (index + serial number for
// weak pointers, internal flags), the name hash (outer, name) -> object, and
// the construction hand-over from NewObject to UObject's constructor.
#pragma once

#include "UObject/Object.h"

#include <atomic>
#include <mutex>
#include <vector>

enum EVeskInternalFlags : uint32
{
	VIF_None = 0,
	VIF_RootSet = 1u << 0,
	VIF_Garbage = 1u << 1,
	VIF_Unreachable = 1u << 2,
	VIF_BeginDestroyed = 1u << 3,
	VIF_FinishDestroyed = 1u << 4,
};

struct FVeskObjectSlot
{
	std::atomic<UObject*> Object{nullptr};
	std::atomic<int32> Serial{0};
	std::atomic<uint32> Flags{0};
};

// What NewObject hands to the UObject constructor of the object it is making.
struct FVeskPendingConstruction
{
	const UClass* Class = nullptr;
	UObject* Outer = nullptr;
	FName Name;
	EObjectFlags Flags = RF_NoFlags;
	bool bActive = false;
};

struct FVeskObjectInternals
{
	static constexpr int32 ChunkSize = 1 << 16;
	static constexpr int32 MaxChunks = 1 << 10;

	static FVeskPendingConstruction& Pending();
	// Objects being made by NewObject right now, on any thread.
	static std::atomic<int32>& ConstructionDepth();
	static std::recursive_mutex& Mutex();

	// Slot of Index, nullptr when out of range. Lock-free.
	static FVeskObjectSlot* GetSlot(int32 Index);
	// Number of slots handed out so far (live or free).
	static int32 NumSlots();

	static void Register(UObject* Object);   // allocates the slot and hashes the name
	static void Unregister(UObject* Object); // frees the slot and unhashes

	static UObject* FindFast(const UObject* Outer, FName Name);
	static void SetOuterAndName(UObject* Object, UObject* NewOuter, FName NewName);

	static uint32 GetInternalFlags(const UObject* Object);
	static void SetInternalFlags(const UObject* Object, uint32 Flags);
	static void ClearInternalFlags(const UObject* Object, uint32 Flags);

	static void SetClass(UObject* Object, UClass* Class) { Object->ClassPrivate = Class; }
	static void SetSuperStruct(UStruct* Struct, UStruct* Super) { Struct->SuperStruct = Super; }
	static void SetToSuperInstance(UStruct* Struct, void* (*Fn)(void*)) { Struct->ToSuperInstance = Fn; }
	static void SetClassNames(UClass* Class, const FString& CppName, const FString& PackageName)
	{
		Class->CppName = CppName;
		Class->PackageName = PackageName;
	}
	static void SetStructInfo(UScriptStruct* Struct, const FString& CppName, const FVeskType* Ops)
	{
		Struct->CppName = CppName;
		Struct->Ops = Ops;
		Struct->Size = Ops->Size;
		Struct->Alignment = Ops->Alignment;
	}
	static int32 NextUniqueNumber(const UClass* Class) { return const_cast<UClass*>(Class)->ClassUnique++; }
	static int32 GetIndex(const UObject* Object) { return Object->InternalIndex; }
};

// Class registry (Class.cpp).
namespace VeskRegistry
{
	void FlushPendingRegistrations();
	const std::vector<UClass*>& AllClasses();
	const std::vector<UScriptStruct*>& AllStructs();
	UPackage* FindOrCreateScriptPackage(const TCHAR* PackageName);
}
