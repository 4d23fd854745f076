// TObjectPtr: a thin wrapper of a UObject pointer, so `TObjectPtr<UFoo> Foo;`
// members read and convert as raw pointers. Strong for the garbage collector
// when registered as a property, like a raw pointer.
#pragma once

#include "UObject/UObjectBase.h"

#include <cstddef>
#include <type_traits>

// Stores one raw pointer and hands it out without null checks or counting. C++ assignments are
// limited at compile time to pointers that convert to T*. The traits below describe such a member
// to reflection code as an FVeskType, whose callbacks reach the pointer through a void address and
// check the class at run time instead.
template <typename T>
class TObjectPtr
{
public:
	using ElementType = T;

	TObjectPtr() = default;
	TObjectPtr(std::nullptr_t) {}
	template <typename U>
		requires(std::is_convertible_v<U*, T*>)
	TObjectPtr(U* Object) : Ptr(Object)
	{
	}
	template <typename U>
		requires(std::is_convertible_v<U*, T*>)
	TObjectPtr(const TObjectPtr<U>& Other) : Ptr(Other.Get())
	{
	}

	template <typename U>
		requires(std::is_convertible_v<U*, T*>)
	TObjectPtr& operator=(U* Object)
	{
		Ptr = Object;
		return *this;
	}
	TObjectPtr& operator=(std::nullptr_t)
	{
		Ptr = nullptr;
		return *this;
	}

	T* Get() const { return Ptr; }
	operator T*() const { return Ptr; }
	T* operator->() const { return Ptr; }
	T& operator*() const { return *Ptr; }

	friend uint32 GetTypeHash(const TObjectPtr& Object) { return PointerHash(Object.Ptr); }

private:
	T* Ptr = nullptr;
};

template <typename T>
struct TVeskTypeTraits<TObjectPtr<T>>
{
	static FVeskType Make()
	{
		// Asserted here, not in the class, because the test needs a complete T, while a TObjectPtr
		// member can be declared with T only forward declared.
		static_assert(std::is_base_of_v<UObject, T>, "TObjectPtr must point to a UObject class");
		FVeskType Type = VeskFieldDetail::MakeType<TObjectPtr<T>>(std::is_same_v<std::remove_cv_t<T>, UClass> ? EVeskFieldKind::Class : EVeskFieldKind::Object);
		if constexpr (std::is_same_v<std::remove_cv_t<T>, UClass>)
		{
			Type.ClassGetter = &UObject::StaticClass;
		}
		else
		{
			Type.ClassGetter = &T::StaticClass;
		}
		Type.GetObject = [](const void* P) -> UObject* { return const_cast<UObject*>(static_cast<const UObject*>(static_cast<const TObjectPtr<T>*>(P)->Get())); };
		Type.SetObject = [](void* P, UObject* Obj) -> bool
		{
			// Guards the unchecked static_cast below. Null passes and clears the member; an object
			// of another class returns false and leaves the old pointer.
			if (Obj && !Obj->IsA(std::remove_cv_t<T>::StaticClass()))
			{
				return false;
			}
			*static_cast<TObjectPtr<T>*>(P) = static_cast<T*>(Obj);
			return true;
		};
		return Type;
	}
};
