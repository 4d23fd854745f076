// TSubclassOf<T>: a UClass pointer that reads as null unless the class is T
// or derives from it. Strong for the garbage collector when registered.
#pragma once

#include "UObject/Class.h"

#include <cstddef>
#include <type_traits>

template <typename T>
class TSubclassOf
{
public:
	using ElementType = T;

	TSubclassOf() = default;
	TSubclassOf(std::nullptr_t) {}
	TSubclassOf(UClass* From) : Class(From) {}
	template <typename U>
		requires(std::is_convertible_v<U*, T*>)
	TSubclassOf(const TSubclassOf<U>& From) : Class(From.Get())
	{
	}

	TSubclassOf& operator=(UClass* From)
	{
		Class = From;
		return *this;
	}
	template <typename U>
		requires(std::is_convertible_v<U*, T*>)
	TSubclassOf& operator=(const TSubclassOf<U>& From)
	{
		Class = From.Get();
		return *this;
	}

	// The class when it is T or a subclass of T, otherwise nullptr.
	UClass* Get() const
	{
		return Class && Class->IsChildOf(T::StaticClass()) ? Class : nullptr;
	}
	UClass* operator*() const { return Get(); }
	UClass* operator->() const { return Get(); }
	operator UClass*() const { return Get(); }

	// The class default object as a T; nullptr without a valid class.
	T* GetDefaultObject() const
	{
		UClass* Valid = Get();
		return Valid ? static_cast<T*>(Valid->GetDefaultObject()) : nullptr;
	}

	friend uint32 GetTypeHash(const TSubclassOf& Subclass) { return PointerHash(Subclass.Class); }

private:
	UClass* Class = nullptr;
};

template <typename T>
struct TVeskTypeTraits<TSubclassOf<T>>
{
	static FVeskType Make()
	{
		FVeskType Type = VeskFieldDetail::MakeType<TSubclassOf<T>>(EVeskFieldKind::Class);
		Type.ClassGetter = &T::StaticClass;
		Type.GetObject = [](const void* P) -> UObject* { return static_cast<const TSubclassOf<T>*>(P)->Get(); };
		Type.SetObject = [](void* P, UObject* Obj) -> bool
		{
			UClass* AsClass = nullptr;
			if (Obj)
			{
				if (!Obj->IsA(UClass::StaticClass()) || !static_cast<UClass*>(Obj)->IsChildOf(T::StaticClass()))
				{
					return false;
				}
				AsClass = static_cast<UClass*>(Obj);
			}
			*static_cast<TSubclassOf<T>*>(P) = AsClass;
			return true;
		};
		return Type;
	}
};
