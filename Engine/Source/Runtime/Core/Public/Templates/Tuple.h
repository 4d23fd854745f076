// Stand-in for the engine's tuple header: TTuple, MakeTuple and TPair (Key/Value).
#pragma once

#include "HAL/Platform.h"
#include "Templates/TypeHash.h"
#include <tuple>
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

	template <int32 Index>
	auto& Get()
	{
		static_assert(Index == 0 || Index == 1);
		if constexpr (Index == 0) { return Key; } else { return Value; }
	}
	template <int32 Index>
	const auto& Get() const
	{
		static_assert(Index == 0 || Index == 1);
		if constexpr (Index == 0) { return Key; } else { return Value; }
	}

	bool operator==(const TPair& Other) const { return Key == Other.Key && Value == Other.Value; }
};

template <typename KeyType, typename ValueType>
uint32 GetTypeHash(const TPair<KeyType, ValueType>& Pair)
{
	return HashCombine(GetTypeHash(Pair.Key), GetTypeHash(Pair.Value));
}

template <typename... Types>
struct TTuple : public std::tuple<Types...>
{
	using std::tuple<Types...>::tuple;

	template <int32 Index>
	auto& Get() { return std::get<Index>(static_cast<std::tuple<Types...>&>(*this)); }
	template <int32 Index>
	const auto& Get() const { return std::get<Index>(static_cast<const std::tuple<Types...>&>(*this)); }

	static constexpr int32 NumElements = sizeof...(Types);
};

template <typename... Types>
struct std::tuple_size<TTuple<Types...>> : std::integral_constant<std::size_t, sizeof...(Types)>
{
};
template <std::size_t Index, typename... Types>
struct std::tuple_element<Index, TTuple<Types...>> : std::tuple_element<Index, std::tuple<Types...>>
{
};

template <typename... Types>
TTuple<std::decay_t<Types>...> MakeTuple(Types&&... Args)
{
	return TTuple<std::decay_t<Types>...>(std::forward<Types>(Args)...);
}
