// Stand-in for the engine's hashing helpers: GetTypeHash for the basic types
// and the combiners used by hashed containers.
#pragma once

#include "HAL/Platform.h"
#include <cstring>
#include <type_traits>

inline constexpr uint32 HashCombine(uint32 A, uint32 C)
{
	// Order-dependent mix so (a, b) and (b, a) hash apart.
	uint32 B = 0x9e3779b9u;
	A += B;
	A -= B; A -= C; A ^= (C >> 13);
	B -= C; B -= A; B ^= (A << 8);
	C -= A; C -= B; C ^= (B >> 13);
	A -= B; A -= C; A ^= (C >> 12);
	B -= C; B -= A; B ^= (A << 16);
	C -= A; C -= B; C ^= (B >> 5);
	A -= B; A -= C; A ^= (C >> 3);
	B -= C; B -= A; B ^= (A << 10);
	C -= A; C -= B; C ^= (B >> 15);
	return C;
}

template <typename T>
	requires(std::is_integral_v<T>)
constexpr uint32 GetTypeHash(T Value)
{
	if constexpr (sizeof(T) <= 4)
	{
		return static_cast<uint32>(Value);
	}
	else
	{
		const uint64 V = static_cast<uint64>(Value);
		return static_cast<uint32>(V) + static_cast<uint32>(V >> 32) * 23u;
	}
}

template <typename T>
	requires(std::is_enum_v<T>)
constexpr uint32 GetTypeHash(T Value)
{
	return GetTypeHash(static_cast<std::underlying_type_t<T>>(Value));
}

template <typename T>
	requires(std::is_floating_point_v<T>)
inline uint32 GetTypeHash(T Value)
{
	if (Value == T(0))
	{
		return 0; // +0 and -0 compare equal, so they must hash equal
	}
	if constexpr (sizeof(T) == 4)
	{
		uint32 Bits;
		std::memcpy(&Bits, &Value, 4);
		return Bits;
	}
	else
	{
		uint64 Bits;
		std::memcpy(&Bits, &Value, 8);
		return GetTypeHash(Bits);
	}
}

inline uint32 PointerHash(const void* Key)
{
	// Drop the alignment bits, which are almost always zero.
	const UPTRINT P = reinterpret_cast<UPTRINT>(Key) >> 4;
	return GetTypeHash(static_cast<uint64>(P));
}

template <typename T>
inline uint32 GetTypeHash(T* Value)
{
	return PointerHash(Value);
}

inline uint32 GetTypeHash(std::nullptr_t)
{
	return 0;
}
