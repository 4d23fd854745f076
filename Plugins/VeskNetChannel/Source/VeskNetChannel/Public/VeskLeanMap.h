// A map of the net channel's per-peer state (messages open for sending or
// receiving) that is one pointer while nothing is open: its map is made by
// the first Add and freed when its last entry goes, so the many peers with
// nothing open cost eight bytes each. Iterates in insertion order, as TMap.
// Removing the last entry frees the map: never Remove while iterating (use
// CreateIterator and RemoveCurrent, then Release).
#pragma once

#include "Containers/Map.h"
#include "Templates/UniquePtr.h"

template <typename K, typename V>
class TVeskLeanMap
{
public:
	using FMap = TMap<K, V>;

	int32 Num() const { return Map ? Map->Num() : 0; }
	bool IsEmpty() const { return Num() == 0; }
	bool Contains(const K& Key) const { return Map && Map->Contains(Key); }
	V* Find(const K& Key) { return Map ? Map->Find(Key) : nullptr; }
	const V* Find(const K& Key) const { return Map ? Map->Find(Key) : nullptr; }
	V& Add(const K& Key) { return Made().Add(Key); }
	V& Add(const K& Key, V&& Value) { return Made().Add(Key, static_cast<V&&>(Value)); }
	int32 Remove(const K& Key)
	{
		const int32 Removed = Map ? Map->Remove(Key) : 0;
		Release();
		return Removed;
	}
	// Removes every entry and frees the map.
	void Empty() { Map.Reset(); }
	// Frees the map once nothing is left in it.
	void Release()
	{
		if (Map && Map->IsEmpty())
		{
			Map.Reset();
		}
	}

	typename FMap::TIterator CreateIterator() { return Shown().CreateIterator(); }
	typename FMap::TIterator begin() { return Shown().begin(); }
	typename FMap::TIterator end() { return Shown().end(); }
	typename FMap::TConstIterator begin() const { return static_cast<const FMap&>(Shown()).begin(); }
	typename FMap::TConstIterator end() const { return static_cast<const FMap&>(Shown()).end(); }

private:
	FMap& Made()
	{
		if (!Map)
		{
			Map = MakeUnique<FMap>();
		}
		return *Map;
	}
	// The map, or a shared empty one to iterate while there is none.
	FMap& Shown() const
	{
		static FMap None;
		return Map ? *Map : None;
	}

	TUniquePtr<FMap> Map;
};
