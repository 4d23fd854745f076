// Stand-in for the engine's small template helpers (MoveTemp, Forward, Swap, ...).
#pragma once

#include "HAL/Platform.h"
#include "Templates/Tuple.h"
#include "Templates/TypeHash.h"
#include <type_traits>
#include <utility>

// Small value helpers that move, forward, copy or exchange by casting, plus an array count taken
// at compile time.
template <typename T>
constexpr std::remove_reference_t<T>&& MoveTemp(T&& Obj) noexcept
{
	// A const object would otherwise be copied without notice, since a const rvalue binds to the
	// copy constructor.
	static_assert(!std::is_const_v<std::remove_reference_t<T>>, "MoveTemp called on a const object");
	return static_cast<std::remove_reference_t<T>&&>(Obj);
}

template <typename T>
constexpr T&& Forward(std::remove_reference_t<T>& Obj) noexcept
{
	return static_cast<T&&>(Obj);
}
template <typename T>
constexpr T&& Forward(std::remove_reference_t<T>&& Obj) noexcept
{
	return static_cast<T&&>(Obj);
}

template <typename T>
constexpr std::decay_t<T> CopyTemp(T&& Val)
{
	return std::decay_t<T>(Val);
}

template <typename T>
constexpr void Swap(T& A, T& B) noexcept(std::is_nothrow_move_constructible_v<T>&& std::is_nothrow_move_assignable_v<T>)
{
	T Tmp(static_cast<T&&>(A));
	A = static_cast<T&&>(B);
	B = static_cast<T&&>(Tmp);
}

template <typename T, typename U = T>
constexpr T Exchange(T& Target, U&& NewValue)
{
	// The old value is moved out before Target is overwritten, so Exchange(Ptr, nullptr) empties
	// Ptr and returns what it held.
	T Old(static_cast<T&&>(Target));
	Target = static_cast<U&&>(NewValue);
	return Old;
}

// Used only inside sizeof, so it needs no body. For int[5] it returns a reference to char[5],
// giving 5; a plain pointer does not compile.
template <typename T, std::size_t N>
char (&VeskArrayCountHelper(const T (&)[N]))[N];
#define UE_ARRAY_COUNT(Array) (sizeof(VeskArrayCountHelper(Array)) + 0)
#define ARRAY_COUNT(Array) UE_ARRAY_COUNT(Array)

