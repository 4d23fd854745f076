// Stand-in for the engine's TSet: a hashed set that iterates in insertion
// order (removing an element keeps the order of the others).
#pragma once

#include "Containers/Array.h"
#include "HAL/Platform.h"
#include "Misc/AssertionMacros.h"
#include "Templates/TypeHash.h"
#include "Templates/UnrealTemplate.h"
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

// Implements a hash set whose elements sit in one insertion-ordered array of nodes, while a bucket
// table and per-node links chain together the nodes whose hashes share a bucket. Adding hashes the
// key, searches its chain, then replaces the match or appends a node. Removing unlinks the node
// and leaves an empty hole, so the other indexes stay put and iterators step over it. A later
// insertion may compact the array, which renumbers elements, so ids, pointers and iterators should
// not be kept across insertions. KeyFuncs decides which part of an element is the key.
template <typename ElementType>
struct DefaultKeyFuncs
{
	using KeyType = ElementType;
	using KeyInitType = const ElementType&;
	static const KeyType& GetSetKey(const ElementType& Element) { return Element; }
	static bool Matches(const KeyType& A, const KeyType& B) { return A == B; }
	static uint32 GetKeyHash(const KeyType& Key) { return GetTypeHash(Key); }
};

// Wraps an index into the set's node array. IsValidId here only rules out INDEX_NONE; the set's
// own IsValidId checks that the slot holds an element.
class FSetElementId
{
public:
	FSetElementId() = default;
	static FSetElementId FromInteger(int32 Integer) { return FSetElementId(Integer); }
	bool IsValidId() const { return Index != INDEX_NONE; }
	int32 AsInteger() const { return Index; }
	bool operator==(const FSetElementId& Other) const { return Index == Other.Index; }

private:
	explicit FSetElementId(int32 InIndex) : Index(InIndex) {}
	int32 Index = INDEX_NONE;
};

namespace VeskHash
{
	// Spreads weak hashes (small integers, aligned pointers) over the buckets.
	inline uint32 Mix(uint32 H)
	{
		// Bucket choice reads only the low bits, so the shifts fold high bits down. Unmixed hashes
		// 16, 32 and 48 would share bucket 0 of 8. The steps are reversible, so distinct hashes
		// stay distinct.
		H ^= H >> 16;
		H *= 0x85ebca6bu;
		H ^= H >> 13;
		H *= 0xc2b2ae35u;
		H ^= H >> 16;
		return H;
	}
}

template <typename InElementType, typename KeyFuncs = DefaultKeyFuncs<InElementType>>
class TSet
{
	using T = InElementType;

public:
	using ElementType = InElementType;
	using KeyType = typename KeyFuncs::KeyType;

	TSet() = default;
	TSet(std::initializer_list<T> Init)
	{
		for (const T& Element : Init)
		{
			Add(Element);
		}
	}
	explicit TSet(const TArray<T>& Init)
	{
		Append(Init);
	}
	// Links are indexes rather than pointers, so a memberwise copy is already a consistent set,
	// holes included.
	TSet(const TSet&)
		requires std::is_copy_constructible_v<T>
	= default;
	TSet& operator=(const TSet&)
		requires std::is_copy_constructible_v<T>
	= default;
	// A moved-from set is empty.
	TSet(TSet&& Other) noexcept
		: Nodes(std::move(Other.Nodes)), Buckets(std::move(Other.Buckets)), NumLive(std::exchange(Other.NumLive, 0))
	{
		Other.Nodes.clear();
		Other.Buckets.clear();
	}
	TSet& operator=(TSet&& Other) noexcept
	{
		// Without this test a self-move would clear the set's own nodes.
		if (this != &Other)
		{
			Nodes = std::move(Other.Nodes);
			Buckets = std::move(Other.Buckets);
			NumLive = std::exchange(Other.NumLive, 0);
			Other.Nodes.clear();
			Other.Buckets.clear();
		}
		return *this;
	}

	int32 Num() const { return NumLive; }
	bool IsEmpty() const { return NumLive == 0; }

	void Empty(int32 ExpectedNumElements = 0)
	{
		Nodes.clear();
		Buckets.clear();
		NumLive = 0;
		Reserve(ExpectedNumElements);
	}
	void Reset()
	{
		Nodes.clear();
		// Unlike Empty, this keeps the table's size, so refilling to a similar count needs no
		// rehash.
		std::fill(Buckets.begin(), Buckets.end(), INDEX_NONE);
		NumLive = 0;
	}
	void Reserve(int32 Number)
	{
		if (Number > 0)
		{
			Nodes.reserve(static_cast<SIZE_T>(Number));
			// On an empty table Reserve(100) gives 128 buckets; a request no larger than the
			// present table leaves it as it is.
			if (static_cast<SIZE_T>(Number) > Buckets.size())
			{
				Rehash(Number);
			}
		}
	}

	// Adds the element, or replaces an equal one in its place.
	FSetElementId Add(const T& Element, bool* bIsAlreadyInSetPtr = nullptr) { return Emplace(Element, bIsAlreadyInSetPtr); }
	FSetElementId Add(T&& Element, bool* bIsAlreadyInSetPtr = nullptr) { return Emplace(static_cast<T&&>(Element), bIsAlreadyInSetPtr); }

	template <typename ArgType>
	FSetElementId Emplace(ArgType&& Arg, bool* bIsAlreadyInSetPtr = nullptr)
	{
		T Element(std::forward<ArgType>(Arg));
		const uint32 Hash = KeyFuncs::GetKeyHash(KeyFuncs::GetSetKey(Element));
		const int32 Existing = FindIndex(KeyFuncs::GetSetKey(Element), Hash);
		if (bIsAlreadyInSetPtr)
		{
			*bIsAlreadyInSetPtr = Existing != INDEX_NONE;
		}
		if (Existing != INDEX_NONE)
		{
			// Destroying and rebuilding in place needs only a move constructor, not assignment.
			// The node's Hash stays correct because FindIndex matches only on equal hashes.
			Nodes[Existing].Value.reset();
			Nodes[Existing].Value.emplace(static_cast<T&&>(Element));
			return FSetElementId::FromInteger(Existing);
		}
		return FSetElementId::FromInteger(Insert(static_cast<T&&>(Element), Hash));
	}

	template <typename OtherKeyFuncs>
	void Append(const TSet<T, OtherKeyFuncs>& Other)
	{
		for (const T& Element : Other)
		{
			Add(Element);
		}
	}
	void Append(const TArray<T>& Other)
	{
		for (const T& Element : Other)
		{
			Add(Element);
		}
	}

	int32 Remove(const KeyType& Key)
	{
		const int32 Index = FindIndex(Key, KeyFuncs::GetKeyHash(Key));
		if (Index == INDEX_NONE)
		{
			return 0;
		}
		RemoveIndex(Index);
		return 1;
	}
	void Remove(FSetElementId Id)
	{
		check(IsValidId(Id));
		RemoveIndex(Id.AsInteger());
	}

	bool Contains(const KeyType& Key) const { return FindIndex(Key, KeyFuncs::GetKeyHash(Key)) != INDEX_NONE; }
	T* Find(const KeyType& Key)
	{
		const int32 Index = FindIndex(Key, KeyFuncs::GetKeyHash(Key));
		return Index == INDEX_NONE ? nullptr : &*Nodes[Index].Value;
	}
	const T* Find(const KeyType& Key) const
	{
		return const_cast<TSet*>(this)->Find(Key);
	}
	FSetElementId FindId(const KeyType& Key) const
	{
		return FSetElementId::FromInteger(FindIndex(Key, KeyFuncs::GetKeyHash(Key)));
	}
	bool IsValidId(FSetElementId Id) const
	{
		const int32 Index = Id.AsInteger();
		return Index >= 0 && Index < static_cast<int32>(Nodes.size()) && Nodes[Index].Value.has_value();
	}
	T& operator[](FSetElementId Id)
	{
		check(IsValidId(Id));
		return *Nodes[Id.AsInteger()].Value;
	}
	const T& operator[](FSetElementId Id) const
	{
		check(IsValidId(Id));
		return *Nodes[Id.AsInteger()].Value;
	}

	TArray<T> Array() const
	{
		TArray<T> Result;
		Result.Reserve(NumLive);
		for (const T& Element : *this)
		{
			Result.Add(Element);
		}
		return Result;
	}

	// ---- iteration (insertion order) ----
	template <bool bConst>
	class TBaseIterator
	{
		using SetType = std::conditional_t<bConst, const TSet, TSet>;
		using ItElementType = std::conditional_t<bConst, const T, T>;

	public:
		TBaseIterator(SetType& InSet, int32 StartIndex) : Set(&InSet), Index(StartIndex) { SkipDead(); }
		TBaseIterator& operator++()
		{
			++Index;
			SkipDead();
			return *this;
		}
		explicit operator bool() const { return Index < static_cast<int32>(Set->Nodes.size()); }
		bool operator==(const TBaseIterator& Other) const { return Index == Other.Index; }
		ItElementType& operator*() const { return *Set->Nodes[Index].Value; }
		ItElementType* operator->() const { return &*Set->Nodes[Index].Value; }
		// Removes the current element; iteration goes on with the next one.
		void RemoveCurrent()
			requires(!bConst)
		{
			// The slot is now empty, so the iterator must be advanced before it is dereferenced
			// again.
			Set->RemoveIndex(Index);
		}

	private:
		void SkipDead()
		{
			const int32 Size = static_cast<int32>(Set->Nodes.size());
			while (Index < Size && !Set->Nodes[Index].Value.has_value())
			{
				++Index;
			}
			Index = std::min(Index, Size);
		}
		SetType* Set;
		int32 Index;
	};
	using TIterator = TBaseIterator<false>;
	using TConstIterator = TBaseIterator<true>;

	TIterator CreateIterator() { return TIterator(*this, 0); }
	TConstIterator CreateConstIterator() const { return TConstIterator(*this, 0); }
	TIterator begin() { return TIterator(*this, 0); }
	TIterator end() { return TIterator(*this, static_cast<int32>(Nodes.size())); }
	TConstIterator begin() const { return TConstIterator(*this, 0); }
	TConstIterator end() const { return TConstIterator(*this, static_cast<int32>(Nodes.size())); }

private:
	// An empty Value marks a hole, which is in no chain. Hash is stored so that relinking and
	// removal need not hash the key again.
	struct FNode
	{
		std::optional<T> Value;
		uint32 Hash = 0;
		int32 Next = INDEX_NONE;
	};
	std::vector<FNode> Nodes;
	// Holds the first node index of each chain, or INDEX_NONE. Its size is zero or a power of two,
	// and at least Nodes.size().
	std::vector<int32> Buckets;
	int32 NumLive = 0;

	// The mask replaces a modulo and relies on the power-of-two size: 16 buckets give mask 15. The
	// table must not be empty.
	int32 BucketOf(uint32 Hash) const { return static_cast<int32>(VeskHash::Mix(Hash) & static_cast<uint32>(Buckets.size() - 1)); }

	int32 FindIndex(const KeyType& Key, uint32 Hash) const
	{
		if (Buckets.empty())
		{
			return INDEX_NONE;
		}
		for (int32 Index = Buckets[BucketOf(Hash)]; Index != INDEX_NONE; Index = Nodes[Index].Next)
		{
			const FNode& Node = Nodes[Index];
			// Comparing hashes first spares key comparisons between elements that merely share a
			// bucket. Value can be read unchecked because holes are not linked.
			if (Node.Hash == Hash && KeyFuncs::Matches(KeyFuncs::GetSetKey(*Node.Value), Key))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	int32 Insert(T&& Element, uint32 Hash)
	{
		// Holes left by removals are squeezed out only here, never while an
		// iterator may be walking (RemoveCurrent keeps indexes stable).
		const int32 NumDead = static_cast<int32>(Nodes.size()) - NumLive;
		// Both limits keep compaction rare: 11 holes with 5 live nodes compact, 9 holes with 20
		// live do not. It runs before the size test so that freed slots can avert a rehash.
		if (NumDead > 8 && NumDead > NumLive)
		{
			Compact();
		}
		if (Nodes.size() + 1 > Buckets.size())
		{
			Rehash(static_cast<int32>(Nodes.size()) + 1);
		}
		const int32 Index = static_cast<int32>(Nodes.size());
		FNode& Node = Nodes.emplace_back();
		Node.Value.emplace(static_cast<T&&>(Element));
		Node.Hash = Hash;
		const int32 Bucket = BucketOf(Hash);
		Node.Next = Buckets[Bucket];
		Buckets[Bucket] = Index;
		++NumLive;
		return Index;
	}

	void RemoveIndex(int32 Index)
	{
		FNode& Node = Nodes[Index];
		// Link points at whichever integer leads to the node, a bucket head or a Next, so both
		// cases unlink alike. Index must name a live node, since a hole is in no chain and the
		// walk would not find it.
		int32* Link = &Buckets[BucketOf(Node.Hash)];
		while (*Link != Index)
		{
			Link = &Nodes[*Link].Next;
		}
		*Link = Node.Next;
		Node.Next = INDEX_NONE;
		Node.Value.reset();
		--NumLive;
	}

	void Compact()
	{
		std::vector<FNode> Live;
		Live.reserve(static_cast<SIZE_T>(NumLive));
		for (FNode& Node : Nodes)
		{
			if (Node.Value.has_value())
			{
				Live.push_back(std::move(Node));
			}
		}
		Nodes = std::move(Live);
		// Surviving nodes kept their order but moved to new indexes, so the old links and heads
		// are stale.
		Relink();
	}

	void Rehash(int32 MinNodes)
	{
		// Doubles from 8: a ninth node asks for 9 and gets 16. The new mask changes bucket
		// choices, so chains are rebuilt from the stored hashes.
		SIZE_T Count = 8;
		while (Count < static_cast<SIZE_T>(MinNodes))
		{
			Count *= 2;
		}
		Buckets.assign(Count, INDEX_NONE);
		Relink();
	}

	void Relink()
	{
		std::fill(Buckets.begin(), Buckets.end(), INDEX_NONE);
		// Going backward while pushing at the front leaves each chain in ascending index order.
		for (int32 Index = static_cast<int32>(Nodes.size()) - 1; Index >= 0; --Index)
		{
			FNode& Node = Nodes[Index];
			Node.Next = INDEX_NONE;
			if (Node.Value.has_value())
			{
				const int32 Bucket = BucketOf(Node.Hash);
				Node.Next = Buckets[Bucket];
				Buckets[Bucket] = Index;
			}
		}
	}
};
