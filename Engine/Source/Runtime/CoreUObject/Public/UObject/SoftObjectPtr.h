// TSoftObjectPtr<T> / TSoftClassPtr<T>: a soft path plus a weak cache of the
// resolved object. Get() finds an already loaded object; LoadSynchronous()
// loads through the content loader hook. Not a reference for the garbage
// collector.
#pragma once

#include "UObject/SoftObjectPath.h"
#include "UObject/WeakObjectPtr.h"
#include "UObject/ObjectPtr.h"
#include "Templates/SubclassOf.h"

// Pairs a path, which is the identity, with a weak cache that only speeds up lookups. Reads try
// the cache, then resolve the path, and loading comes last and only on request. The typed wrappers
// below add a class check to each read and compare by path alone. The field traits at the end let
// reflection code read the object or path and replace the path without knowing T.
struct FSoftObjectPtr
{
	FSoftObjectPtr() = default;
	FSoftObjectPtr(const FSoftObjectPath& InPath) : Path(InPath) {}
	FSoftObjectPtr(const UObject* Object) : Path(Object), Cache(Object) {}

	UObject* Get() const
	{
		// A hit is returned without consulting the path. Once the object is gone the weak pointer
		// gives null, and the path is resolved again.
		if (UObject* Cached = Cache.Get())
		{
			return Cached;
		}
		UObject* Found = Path.ResolveObject();
		// A miss stores null, which the next call treats as no cache, so an object loaded later is
		// still found.
		Cache = Found;
		return Found;
	}
	UObject* LoadSynchronous() const
	{
		if (UObject* Found = Get())
		{
			return Found;
		}
		UObject* Loaded = Path.TryLoad();
		Cache = Loaded;
		return Loaded;
	}
	const FSoftObjectPath& ToSoftObjectPath() const { return Path; }
	// Both parts must go: Get asks the cache first, so a leftover entry would still return the
	// object of a cleared path.
	void Reset()
	{
		Path.Reset();
		Cache.Reset();
	}

private:
	FSoftObjectPath Path;
	// Mutable because Get and LoadSynchronous refresh it, so even const reads can write this
	// field.
	mutable FWeakObjectPtr Cache;
};

template <typename T>
class TSoftObjectPtr
{
public:
	TSoftObjectPtr() = default;
	TSoftObjectPtr(std::nullptr_t) {}
	TSoftObjectPtr(const FSoftObjectPath& Path) : Soft(Path) {}
	template <typename U>
		requires(std::is_convertible_v<U*, T*>)
	TSoftObjectPtr(U* Object) : Soft(static_cast<const UObject*>(Object))
	{
	}
	template <typename U>
		requires(std::is_convertible_v<U*, T*>)
	TSoftObjectPtr(const TObjectPtr<U>& Object) : Soft(static_cast<const UObject*>(Object.Get()))
	{
	}

	// The object when loaded and of class T, else nullptr.
	T* Get() const { return Checked(Soft.Get()); }
	T* LoadSynchronous() const { return Checked(Soft.LoadSynchronous()); }
	// Null when the object is not loaded or not a T, so test the pointer before using this; it
	// never loads.
	T* operator->() const { return Get(); }
	explicit operator bool() const { return IsValid(); }

	// Looks at the path only. For "/Game/Chars/Pose.Pose" not yet loaded, IsNull and IsValid are
	// both false and IsPending is true.
	bool IsNull() const { return Soft.ToSoftObjectPath().IsNull(); }
	// Loaded and valid.
	bool IsValid() const { return Get() != nullptr; }
	// A path whose object is not loaded.
	bool IsPending() const { return !IsNull() && !IsValid(); }
	void Reset() { Soft.Reset(); }

	FString ToString() const { return Soft.ToSoftObjectPath().ToString(); }
	const FSoftObjectPath& ToSoftObjectPath() const { return Soft.ToSoftObjectPath(); }
	FString GetAssetName() const { return ToSoftObjectPath().GetAssetName(); }
	FString GetLongPackageName() const { return ToSoftObjectPath().GetLongPackageName(); }

	// Equality and hash use the path alone, so a key in a map or set stays stable while its object
	// loads or goes away.
	bool operator==(const TSoftObjectPtr& Other) const { return ToSoftObjectPath() == Other.ToSoftObjectPath(); }
	friend uint32 GetTypeHash(const TSoftObjectPtr& Ptr) { return GetTypeHash(Ptr.ToSoftObjectPath()); }

private:
	// The path may name an object of any class, so the cast is made only after IsA. On a mismatch
	// the caller gets null, but the path and cache stay as they were.
	static T* Checked(UObject* Object)
	{
		return Object && Object->IsA(T::StaticClass()) ? static_cast<T*>(Object) : nullptr;
	}
	FSoftObjectPtr Soft;
};

template <typename T>
class TSoftClassPtr
{
public:
	TSoftClassPtr() = default;
	TSoftClassPtr(std::nullptr_t) {}
	TSoftClassPtr(const FSoftObjectPath& Path) : Soft(Path) {}
	TSoftClassPtr(const UClass* Class) : Soft(static_cast<const UObject*>(Class)) {}

	// The class when loaded and derived from T, else nullptr.
	UClass* Get() const { return Checked(Soft.Get()); }
	UClass* LoadSynchronous() const { return Checked(Soft.LoadSynchronous()); }
	explicit operator bool() const { return IsValid(); }

	bool IsNull() const { return Soft.ToSoftObjectPath().IsNull(); }
	bool IsValid() const { return Get() != nullptr; }
	bool IsPending() const { return !IsNull() && !IsValid(); }
	void Reset() { Soft.Reset(); }
	FString ToString() const { return Soft.ToSoftObjectPath().ToString(); }
	const FSoftObjectPath& ToSoftObjectPath() const { return Soft.ToSoftObjectPath(); }

	bool operator==(const TSoftClassPtr& Other) const { return ToSoftObjectPath() == Other.ToSoftObjectPath(); }
	friend uint32 GetTypeHash(const TSoftClassPtr& Ptr) { return GetTypeHash(Ptr.ToSoftObjectPath()); }

private:
	// Two tests, since the path must lead to a class object and that class must derive from T. A
	// path to an instance of T fails the first and gives null.
	static UClass* Checked(UObject* Object)
	{
		UClass* AsClass = Object && Object->IsA(UClass::StaticClass()) ? static_cast<UClass*>(Object) : nullptr;
		return AsClass && AsClass->IsChildOf(T::StaticClass()) ? AsClass : nullptr;
	}
	FSoftObjectPtr Soft;
};

namespace VeskFieldDetail
{
	// The field type of the soft pointer P to objects of the class T.
	template <typename P, typename T>
	FVeskType MakeSoftType(EVeskFieldKind Kind)
	{
		FVeskType Type = MakeType<P>(Kind);
		// For a soft object this is the class the object must have; for a soft class it is the
		// base the named class must derive from.
		Type.ClassGetter = &T::StaticClass;
		// Uses Get, not LoadSynchronous, so reading a field through reflection never starts a
		// load.
		Type.GetObject = [](const void* V) -> UObject* { return static_cast<const P*>(V)->Get(); };
		Type.GetSoftPath = [](const void* V) -> const FSoftObjectPath& { return static_cast<const P*>(V)->ToSoftObjectPath(); };
		// Assigns a whole new pointer so the old cache goes with the old path. The class is not
		// checked here; a path to the wrong class shows up as null from Get.
		Type.SetSoftPath = [](void* V, const FSoftObjectPath& Path) { *static_cast<P*>(V) = P(Path); };
		return Type;
	}
}

template <typename T>
struct TVeskTypeTraits<TSoftObjectPtr<T>>
{
	static FVeskType Make() { return VeskFieldDetail::MakeSoftType<TSoftObjectPtr<T>, T>(EVeskFieldKind::SoftObject); }
};

template <typename T>
struct TVeskTypeTraits<TSoftClassPtr<T>>
{
	static FVeskType Make() { return VeskFieldDetail::MakeSoftType<TSoftClassPtr<T>, T>(EVeskFieldKind::SoftClass); }
};
