// Stand-in for the engine's pair type: TPair with Key and Value, as maps hand them out.
#pragma once

#include "HAL/Platform.h"
#include "Templates/TypeHash.h"
#include <utility>

template <typename KeyType, typename ValueType>
struct TPair
{
	KeyType Key;
	ValueType Value;

	TPair() = default;
	template <typename KeyArg, typename ValueArg>
	TPair(KeyArg&& InKey, ValueArg&& InValue)
		: Key(std::forward<KeyArg>(InKey)), Value(std::forward<ValueArg>(InValue))
	{
	}

	bool operator==(const TPair& Other) const { return Key == Other.Key && Value == Other.Value; }
};

template <typename KeyType, typename ValueType>
uint32 GetTypeHash(const TPair<KeyType, ValueType>& Pair)
{
	return HashCombine(GetTypeHash(Pair.Key), GetTypeHash(Pair.Value));
}
