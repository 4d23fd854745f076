// Weak object pointers: an object table index plus the serial number the
// object got there, so a freed slot reused by a new object never revives an
// old pointer. Also the liveness hook that lets native delegates bound with
// BindUObject/AddUObject skip objects that are gone.
#pragma once

#include "UObject/UObjectBase.h"

#include <cstddef>
#include <type_traits>

template <typename T>
class TObjectPtr;

struct FWeakObjectPtr
{
	FWeakObjectPtr() = default;
	FWeakObjectPtr(std::nullptr_t) {}
	FWeakObjectPtr(const UObject* Object) { *this = Object; }
	FWeakObjectPtr& operator=(const UObject* Object);

	void Reset()
	{
		ObjectIndex = INDEX_NONE;
		ObjectSerialNumber = 0;
	}

	// The object while it lives and is not marked as garbage; nullptr after.
	UObject* Get() const { return Get(false); }
	UObject* Get(bool bEvenIfGarbage) const;
	bool IsValid() const { return Get() != nullptr; }
	bool IsValid(bool bEvenIfGarbage) const { return Get(bEvenIfGarbage) != nullptr; }
	// True when it was set to an object that is gone (or garbage) now.
	bool IsStale(bool bIncludingGarbage = true) const;
	bool IsExplicitlyNull() const { return ObjectIndex == INDEX_NONE; }

	// Same object, or both no longer valid.
	bool operator==(const FWeakObjectPtr& Other) const
	{
		return (ObjectIndex == Other.ObjectIndex && ObjectSerialNumber == Other.ObjectSerialNumber) || (!IsValid() && !Other.IsValid());
	}
	bool operator!=(const FWeakObjectPtr& Other) const { return !(*this == Other); }

	friend uint32 GetTypeHash(const FWeakObjectPtr& Weak)
	{
		return HashCombine(GetTypeHash(Weak.ObjectIndex), GetTypeHash(Weak.ObjectSerialNumber));
	}

private:
	int32 ObjectIndex = INDEX_NONE;
	int32 ObjectSerialNumber = 0;
};

template <typename T>
class TWeakObjectPtr
{
public:
	using ElementType = T;

	TWeakObjectPtr() = default;
	TWeakObjectPtr(std::nullptr_t) {}
	template <typename U>
		requires(std::is_convertible_v<U*, T*>)
	TWeakObjectPtr(U* Object) : Weak(static_cast<const UObject*>(Object))
	{
	}
	template <typename U>
		requires(std::is_convertible_v<U*, T*>)
	TWeakObjectPtr(const TObjectPtr<U>& Object) : Weak(static_cast<const UObject*>(Object.Get()))
	{
	}
	template <typename U>
		requires(std::is_convertible_v<U*, T*>)
	TWeakObjectPtr(const TWeakObjectPtr<U>& Other) : Weak(Other.GetWeakPtr())
	{
	}

	template <typename U>
		requires(std::is_convertible_v<U*, T*>)
	TWeakObjectPtr& operator=(U* Object)
	{
		Weak = static_cast<const UObject*>(Object);
		return *this;
	}
	TWeakObjectPtr& operator=(std::nullptr_t)
	{
		Weak.Reset();
		return *this;
	}

	void Reset() { Weak.Reset(); }
	T* Get() const { return static_cast<T*>(Weak.Get()); }
	T* Get(bool bEvenIfGarbage) const { return static_cast<T*>(Weak.Get(bEvenIfGarbage)); }
	bool IsValid() const { return Weak.IsValid(); }
	bool IsValid(bool bEvenIfGarbage) const { return Weak.IsValid(bEvenIfGarbage); }
	bool IsStale(bool bIncludingGarbage = true) const { return Weak.IsStale(bIncludingGarbage); }
	bool IsExplicitlyNull() const { return Weak.IsExplicitlyNull(); }
	explicit operator bool() const { return IsValid(); }
	T* operator->() const { return Get(); }
	T& operator*() const { return *Get(); }
	const FWeakObjectPtr& GetWeakPtr() const { return Weak; }

	template <typename U>
	bool operator==(const TWeakObjectPtr<U>& Other) const
	{
		return Weak == Other.GetWeakPtr();
	}
	template <typename U>
	bool operator==(U* Other) const
	{
		return Weak == FWeakObjectPtr(static_cast<const UObject*>(Other));
	}
	bool operator==(std::nullptr_t) const { return !IsValid(); }

	friend uint32 GetTypeHash(const TWeakObjectPtr& Ptr) { return GetTypeHash(Ptr.Weak); }

private:
	FWeakObjectPtr Weak;
};

// Liveness of a UObject bound to a native delegate (found by argument-dependent
// lookup from Delegates/Delegate.h): alive while the object is valid.
struct FVeskObjectDelegateWeakRef
{
	FWeakObjectPtr Object;
	bool IsAlive() const { return Object.IsValid(); }
};

inline FVeskObjectDelegateWeakRef VeskMakeDelegateWeakRef(const UObject* Object)
{
	return FVeskObjectDelegateWeakRef{FWeakObjectPtr(Object)};
}

template <typename T>
struct TVeskTypeTraits<TWeakObjectPtr<T>>
{
	static FVeskType Make()
	{
		FVeskType Type = VeskFieldDetail::MakeType<TWeakObjectPtr<T>>(EVeskFieldKind::WeakObject);
		Type.ClassGetter = &T::StaticClass;
		Type.GetObject = [](const void* P) -> UObject* { return const_cast<UObject*>(static_cast<const UObject*>(static_cast<const TWeakObjectPtr<T>*>(P)->Get())); };
		Type.SetObject = [](void* P, UObject* Obj) -> bool
		{
			if (Obj && !Obj->IsA(T::StaticClass()))
			{
				return false;
			}
			*static_cast<TWeakObjectPtr<T>*>(P) = static_cast<T*>(Obj);
			return true;
		};
		return Type;
	}
};
