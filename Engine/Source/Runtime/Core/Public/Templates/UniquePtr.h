// Stand-in for the engine's TUniquePtr and MakeUnique, over std::unique_ptr.
#pragma once

#include "HAL/Platform.h"
#include "Templates/TypeHash.h"
#include <memory>
#include <utility>

// Gives std::unique_ptr the engine's method names by inheriting from it, so ownership, deletion
// and moving stay with the base and no state is added.
template <typename T, typename Deleter = std::default_delete<T>>
class TUniquePtr : public std::unique_ptr<T, Deleter>
{
	using Base = std::unique_ptr<T, Deleter>;

public:
	using Base::Base;
	TUniquePtr() = default;
	TUniquePtr(Base&& Other) : Base(std::move(Other)) {}
	// The cast to the std type lets the base's converting move check the pointer and deleter
	// types. With default deleters, a Derived moved into a Base pointer is deleted as Base, which
	// needs a virtual destructor.
	template <typename U, typename E>
	TUniquePtr(TUniquePtr<U, E>&& Other) : Base(std::move(static_cast<std::unique_ptr<U, E>&>(Other)))
	{
	}
	template <typename U, typename E>
	TUniquePtr& operator=(TUniquePtr<U, E>&& Other)
	{
		Base::operator=(std::move(static_cast<std::unique_ptr<U, E>&>(Other)));
		return *this;
	}
	TUniquePtr& operator=(std::nullptr_t)
	{
		Base::reset();
		return *this;
	}

	bool IsValid() const { return Base::get() != nullptr; }
	auto Get() const { return Base::get(); }
	// Gives up ownership without deleting; the caller must now delete the object.
	auto Release() { return Base::release(); }
	// Without arguments it deletes the object and leaves null.
	template <typename... ArgTypes>
	void Reset(ArgTypes&&... Args) { Base::reset(std::forward<ArgTypes>(Args)...); }
};

template <typename T, typename... ArgTypes>
	requires(!std::is_array_v<T>)
TUniquePtr<T> MakeUnique(ArgTypes&&... Args)
{
	return TUniquePtr<T>(new T(std::forward<ArgTypes>(Args)...));
}

// Value-initialized array of Size elements.
template <typename T>
	requires std::is_unbounded_array_v<T>
TUniquePtr<T> MakeUnique(SIZE_T Size)
{
	return TUniquePtr<T>(new std::remove_extent_t<T>[Size]());
}

// Hashes the address, as equality compares addresses too.
template <typename T, typename Deleter>
uint32 GetTypeHash(const TUniquePtr<T, Deleter>& Ptr)
{
	return PointerHash(Ptr.get());
}
