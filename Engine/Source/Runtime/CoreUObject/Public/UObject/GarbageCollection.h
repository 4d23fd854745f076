// What the mark-and-sweep garbage collector needs from code it cannot see:
// FReferenceCollector (references reported by AddReferencedObjects hooks),
// FGCObject (a non-UObject that holds objects), and root providers (the
// engine layer's worlds, viewport and game instance).
//
// Reachability: the root set (AddToRoot, RF_MarkAsRootSet), classes and their
// default objects, RF_Standalone objects and objects with the KeepFlags given
// to CollectGarbage, FGCObjects and root providers. From a reached object the
// collector follows its outer (an object keeps its outer alive; an outer does
// not keep its inner objects alive unless they are referenced), its registered
// properties (also inside structs, arrays and map values, through parent
// classes) and its class's AddReferencedObjects. TWeakObjectPtr and soft
// pointers are not references. Objects marked as garbage are not kept by any
// reference and references to them are cleared.
#pragma once

#include "UObject/UObjectBase.h"
#include "UObject/ObjectPtr.h"

#include <type_traits>

class FReferenceCollector
{
public:
	virtual ~FReferenceCollector() = default;

	// Reports a reference the collector may clear (set to nullptr) when the
	// object is marked as garbage.
	virtual void HandleObjectReference(UObject*& Object, const UObject* Referencer) = 0;

	template <typename T>
	void AddReferencedObject(T*& Object, const UObject* Referencer = nullptr)
	{
		static_assert(std::is_base_of_v<UObject, std::remove_cv_t<T>>, "Only UObjects are collected");
		UObject* Raw = const_cast<UObject*>(static_cast<const UObject*>(Object));
		HandleObjectReference(Raw, Referencer);
		if (!Raw)
		{
			Object = nullptr;
		}
	}

	template <typename T>
	void AddReferencedObject(TObjectPtr<T>& Object, const UObject* Referencer = nullptr)
	{
		T* Raw = Object.Get();
		AddReferencedObject(Raw, Referencer);
		Object = Raw;
	}

	template <typename T>
	void AddReferencedObjects(TArray<T*>& Objects, const UObject* Referencer = nullptr)
	{
		for (T*& Object : Objects)
		{
			AddReferencedObject(Object, Referencer);
		}
	}

	template <typename T>
	void AddReferencedObjects(TArray<TObjectPtr<T>>& Objects, const UObject* Referencer = nullptr)
	{
		for (TObjectPtr<T>& Object : Objects)
		{
			AddReferencedObject(Object, Referencer);
		}
	}

	// Object keys and object values of a map; keys are kept, never cleared.
	template <typename K, typename V, typename KF>
	void AddReferencedObjects(TMap<K, V, KF>& Map, const UObject* Referencer = nullptr)
	{
		for (auto& Pair : Map)
		{
			if constexpr (std::is_pointer_v<K>)
			{
				UObject* Key = const_cast<UObject*>(static_cast<const UObject*>(Pair.Key));
				HandleObjectReference(Key, Referencer);
			}
			if constexpr (std::is_pointer_v<V>)
			{
				AddReferencedObject(Pair.Value, Referencer);
			}
		}
	}
};

// A non-UObject that keeps objects alive: reports them from AddReferencedObjects
// for as long as it exists.
class FGCObject
{
public:
	FGCObject();
	FGCObject(const FGCObject&);
	FGCObject& operator=(const FGCObject&) { return *this; }
	virtual ~FGCObject();

	virtual void AddReferencedObjects(FReferenceCollector& Collector) = 0;
	virtual FString GetReferencerName() const = 0;
};

struct FVeskGC
{
	// Adds objects to the roots of every collection; the handle removes it.
	static int32 AddRootProvider(TFunction<void(TArray<UObject*>&)> Provider);
	static void RemoveRootProvider(int32 Handle);
};
