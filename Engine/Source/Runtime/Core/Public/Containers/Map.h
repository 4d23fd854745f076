// Stand-in for the engine's TMap: key/value pairs hashed by GetTypeHash that
// iterate in insertion order (removal keeps the order of the rest).
#pragma once

#include "Containers/Array.h"
#include "Containers/Set.h"
#include "HAL/Platform.h"
#include "Misc/AssertionMacros.h"
#include "Templates/Tuple.h"
#include "Templates/UnrealTemplate.h"
#include <initializer_list>

// Provides a key-to-value map as a thin layer over TSet: a pair is stored as one set element, and
// the key functions make the set hash and compare the key alone. Lookups go to the set and hand
// back a pointer or reference into the stored pair. Such pointers hold only until the next
// insertion, which may move the storage, or until the entry is removed. The checked lookups end in
// KeyNotFound when the key is absent, while Find reports it with null.
template <typename InKeyType, typename InValueType>
struct TDefaultMapKeyFuncs
{
	using KeyType = InKeyType;
	using ElementType = TPair<InKeyType, InValueType>;
	using KeyInitType = const KeyType&;
	static const KeyType& GetSetKey(const ElementType& Element) { return Element.Key; }
	static bool Matches(const KeyType& A, const KeyType& B) { return A == B; }
	// Keys that Matches calls equal must hash alike, or a lookup would miss the stored entry and a
	// second one would be added.
	static uint32 GetKeyHash(const KeyType& Key) { return GetTypeHash(Key); }
};

namespace VeskMap
{
	[[noreturn]] void KeyNotFound();
}

template <typename InKeyType, typename InValueType, typename KeyFuncs = TDefaultMapKeyFuncs<InKeyType, InValueType>>
class TMap
{
	using K = InKeyType;
	using V = InValueType;

public:
	using KeyType = InKeyType;
	using ValueType = InValueType;
	using ElementType = TPair<K, V>;

	TMap() = default;
	// Later duplicates win but keep the first one's place: {A,1}, {B,2}, {A,3} iterates as A=3,
	// B=2.
	TMap(std::initializer_list<ElementType> Init)
	{
		for (const ElementType& Pair : Init)
		{
			Add(Pair.Key, Pair.Value);
		}
	}

	int32 Num() const { return Pairs.Num(); }
	bool IsEmpty() const { return Pairs.IsEmpty(); }
	void Empty(int32 ExpectedNumElements = 0) { Pairs.Empty(ExpectedNumElements); }
	void Reset() { Pairs.Reset(); }
	void Reserve(int32 Number) { Pairs.Reserve(Number); }

	// Sets the value of Key; an existing entry keeps its place in the order.
	template <typename KeyArg, typename ValueArg>
	V& Emplace(KeyArg&& InKey, ValueArg&& InValue)
	{
		// Building the pair first consumes the arguments once and, when they are references into
		// this map, reads them before the storage can shift.
		ElementType Pair(std::forward<KeyArg>(InKey), std::forward<ValueArg>(InValue));
		if (ElementType* Existing = Pairs.Find(Pair.Key))
		{
			*Existing = static_cast<ElementType&&>(Pair);
			return Existing->Value;
		}
		return Pairs[Pairs.Add(static_cast<ElementType&&>(Pair))].Value;
	}
	template <typename KeyArg>
	V& Emplace(KeyArg&& InKey)
	{
		// An existing entry has its value overwritten with V(); FindOrAdd is the call that leaves
		// it alone.
		return Emplace(std::forward<KeyArg>(InKey), V());
	}
	V& Add(const K& InKey, const V& InValue) { return Emplace(InKey, InValue); }
	V& Add(const K& InKey, V&& InValue) { return Emplace(InKey, static_cast<V&&>(InValue)); }
	V& Add(K&& InKey, const V& InValue) { return Emplace(static_cast<K&&>(InKey), InValue); }
	V& Add(K&& InKey, V&& InValue) { return Emplace(static_cast<K&&>(InKey), static_cast<V&&>(InValue)); }
	V& Add(const K& InKey) { return Emplace(InKey, V()); }
	V& Add(K&& InKey) { return Emplace(static_cast<K&&>(InKey), V()); }
	void Add(const ElementType& Pair) { Emplace(Pair.Key, Pair.Value); }

	// A missing key gets V(), which is zero for arithmetic types, so ++FindOrAdd(Key) works as a
	// counter from the first call.
	V& FindOrAdd(const K& Key)
	{
		if (V* Found = Find(Key))
		{
			return *Found;
		}
		return Pairs[Pairs.Add(ElementType(Key, V()))].Value;
	}
	V& FindOrAdd(K&& Key)
	{
		if (V* Found = Find(Key))
		{
			return *Found;
		}
		return Pairs[Pairs.Add(ElementType(static_cast<K&&>(Key), V()))].Value;
	}
	// Value is forwarded only when the key is missing, so an rvalue passed for a present key is
	// not moved from.
	template <typename ValueArg>
	V& FindOrAdd(const K& Key, ValueArg&& Value)
	{
		if (V* Found = Find(Key))
		{
			return *Found;
		}
		return Pairs[Pairs.Add(ElementType(Key, std::forward<ValueArg>(Value)))].Value;
	}

	V* Find(const K& Key)
	{
		ElementType* Pair = Pairs.Find(Key);
		return Pair ? &Pair->Value : nullptr;
	}
	const V* Find(const K& Key) const
	{
		const ElementType* Pair = Pairs.Find(Key);
		return Pair ? &Pair->Value : nullptr;
	}
	// A copy of the value, or a default-constructed value when Key is absent.
	V FindRef(const K& Key) const
	{
		const V* Found = Find(Key);
		return Found ? *Found : V();
	}
	V& FindChecked(const K& Key)
	{
		V* Found = Find(Key);
		if (VESK_UNLIKELY(!Found))
		{
			VeskMap::KeyNotFound();
		}
		return *Found;
	}
	const V& FindChecked(const K& Key) const
	{
		return const_cast<TMap*>(this)->FindChecked(Key);
	}
	// As in the engine, [] asserts that the key is present.
	V& operator[](const K& Key) { return FindChecked(Key); }
	const V& operator[](const K& Key) const { return FindChecked(Key); }

	// Walks the pairs in order, so the cost grows with Num() and, of several equal values, the
	// earliest entry's key is returned.
	const K* FindKey(const V& Value) const
	{
		for (const ElementType& Pair : Pairs)
		{
			if (Pair.Value == Value)
			{
				return &Pair.Key;
			}
		}
		return nullptr;
	}

	bool Contains(const K& Key) const { return Pairs.Contains(Key); }
	int32 Remove(const K& Key) { return Pairs.Remove(Key); }
	bool RemoveAndCopyValue(const K& Key, V& OutRemovedValue)
	{
		const FSetElementId Id = Pairs.FindId(Key);
		if (!Id.IsValidId())
		{
			return false;
		}
		// The value has to be moved out before Remove destroys the pair. Removing by id also
		// avoids a second lookup. On a miss OutRemovedValue is left untouched.
		OutRemovedValue = static_cast<V&&>(Pairs[Id].Value);
		Pairs.Remove(Id);
		return true;
	}
	V FindAndRemoveChecked(const K& Key)
	{
		const FSetElementId Id = Pairs.FindId(Key);
		if (VESK_UNLIKELY(!Id.IsValidId()))
		{
			VeskMap::KeyNotFound();
		}
		V Result(static_cast<V&&>(Pairs[Id].Value));
		Pairs.Remove(Id);
		return Result;
	}

	void Append(const TMap& Other)
	{
		for (const ElementType& Pair : Other)
		{
			Add(Pair.Key, Pair.Value);
		}
	}

	int32 GetKeys(TArray<K>& OutKeys) const
	{
		OutKeys.Reset(Num());
		for (const ElementType& Pair : Pairs)
		{
			OutKeys.Add(Pair.Key);
		}
		return OutKeys.Num();
	}
	void GenerateKeyArray(TArray<K>& OutKeys) const { GetKeys(OutKeys); }
	// Uses the same walk as GetKeys, so with no change to the map in between, index i in both
	// arrays belongs to the same pair.
	void GenerateValueArray(TArray<V>& OutValues) const
	{
		OutValues.Reset(Num());
		for (const ElementType& Pair : Pairs)
		{
			OutValues.Add(Pair.Value);
		}
	}

	bool operator==(const TMap& Other) const
	{
		if (Num() != Other.Num())
		{
			return false;
		}
		// Order is ignored. Keys are unique and the counts match, so finding each pair of this map
		// in Other is enough; no reverse pass is needed.
		for (const ElementType& Pair : Pairs)
		{
			const V* OtherValue = Other.Find(Pair.Key);
			if (!OtherValue || !(*OtherValue == Pair.Value))
			{
				return false;
			}
		}
		return true;
	}

	// ---- iteration (insertion order) ----
	template <bool bConst>
	class TBaseIterator
	{
		using SetIterator = std::conditional_t<bConst, typename TSet<ElementType, KeyFuncs>::TConstIterator, typename TSet<ElementType, KeyFuncs>::TIterator>;
		using PairType = std::conditional_t<bConst, const ElementType, ElementType>;

	public:
		explicit TBaseIterator(const SetIterator& InIt) : It(InIt) {}
		TBaseIterator& operator++()
		{
			++It;
			return *this;
		}
		explicit operator bool() const { return static_cast<bool>(It); }
		bool operator==(const TBaseIterator& Other) const { return It == Other.It; }
		PairType& operator*() const { return *It; }
		PairType* operator->() const { return &*It; }
		// Const even for the mutable iterator, because the set files the pair under the hash its
		// key had on insertion.
		const K& Key() const { return It->Key; }
		std::conditional_t<bConst, const V&, V&> Value() const { return It->Value; }
		void RemoveCurrent()
			requires(!bConst)
		{
			It.RemoveCurrent();
		}

	private:
		SetIterator It;
	};
	using TIterator = TBaseIterator<false>;
	using TConstIterator = TBaseIterator<true>;

	TIterator CreateIterator() { return TIterator(Pairs.CreateIterator()); }
	TConstIterator CreateConstIterator() const { return TConstIterator(Pairs.CreateConstIterator()); }
	TIterator begin() { return TIterator(Pairs.begin()); }
	TIterator end() { return TIterator(Pairs.end()); }
	TConstIterator begin() const { return TConstIterator(Pairs.begin()); }
	TConstIterator end() const { return TConstIterator(Pairs.end()); }

private:
	// Owns the pairs and their order; the map keeps no other state, so copying, moving and
	// comparing counts all rest on the set.
	TSet<ElementType, KeyFuncs> Pairs;
};
