// Stand-in for the engine's TArray: a contiguous array with int32 indexes.
#pragma once

#include "HAL/Platform.h"
#include "Misc/AssertionMacros.h"
#include "Templates/UnrealTemplate.h"
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <type_traits>

namespace VeskArray
{
	// Callers put no return after these two, so neither may ever come back.
	[[noreturn]] void IndexOutOfBounds(int32 Index, int32 Num);
	[[noreturn]] void BadCount(int32 Count);

	// Sorting a TArray of pointers compares the pointees, as the engine does.
	template <typename T, typename Predicate>
	struct TDereferencingLess
	{
		// Held by reference, so the predicate must outlive the wrapper; the sort functions create
		// it for the length of one call.
		const Predicate& Pred;
		bool operator()(const T& A, const T& B) const
		{
			if constexpr (std::is_pointer_v<T>)
			{
				return Pred(*A, *B);
			}
			else
			{
				return Pred(A, B);
			}
		}
	};

	// The default order. Left and right may differ in type, and only operator< is needed.
	struct FLess
	{
		template <typename A, typename B>
		bool operator()(const A& L, const B& R) const { return L < R; }
	};
}

// Slots from 0 up to ArrayNum hold live elements, those from there up to ArrayMax are raw memory,
// and Data is null when ArrayMax is 0. Every method must restore this before it returns. Growth
// moves the elements to a new block, so pointers, references and begin/end iterators into the
// array go stale. Removing elements keeps the block; Empty, move assignment and the destructor are
// what give it up.
template <typename InElementType>
class TArray
{
	using T = InElementType;
	// Chooses memmove and memset over element-by-element construction.
	static constexpr bool bTrivial = std::is_trivially_copyable_v<T>;

public:
	using ElementType = InElementType;
	using SizeType = int32;

	TArray() = default;
	TArray(std::initializer_list<T> Init) { Append(Init.begin(), static_cast<int32>(Init.size())); }
	TArray(const T* Ptr, int32 Count) { Append(Ptr, Count); }
	// Copyable only when the elements are, so traits see move-only arrays as such.
	TArray(const TArray& Other)
		requires std::is_copy_constructible_v<T>
	{
		Append(Other.Data, Other.ArrayNum);
	}
	// Takes over the block itself, so no element moves and pointers to elements stay good, now
	// belonging to the new array. Other is left empty with no memory.
	TArray(TArray&& Other) noexcept
		: Data(Other.Data), ArrayNum(Other.ArrayNum), ArrayMax(Other.ArrayMax)
	{
		Other.Data = nullptr;
		Other.ArrayNum = 0;
		Other.ArrayMax = 0;
	}
	~TArray()
	{
		DestroyRange(0, ArrayNum);
		Free(Data);
	}

	TArray& operator=(const TArray& Other)
		requires std::is_copy_constructible_v<T>
	{
		if (this != &Other)
		{
			// Reuses the current block if it is large enough; the elements are then copied into
			// raw slots rather than assigned one by one.
			Reset(Other.ArrayNum);
			Append(Other.Data, Other.ArrayNum);
		}
		return *this;
	}
	TArray& operator=(TArray&& Other) noexcept
	{
		// Without this test, self-assignment would free the very block it is about to take over.
		if (this != &Other)
		{
			DestroyRange(0, ArrayNum);
			Free(Data);
			Data = Other.Data;
			ArrayNum = Other.ArrayNum;
			ArrayMax = Other.ArrayMax;
			Other.Data = nullptr;
			Other.ArrayNum = 0;
			Other.ArrayMax = 0;
		}
		return *this;
	}
	TArray& operator=(std::initializer_list<T> Init)
	{
		Reset(static_cast<int32>(Init.size()));
		Append(Init.begin(), static_cast<int32>(Init.size()));
		return *this;
	}

	// ---- size and access ----
	int32 Num() const { return ArrayNum; }
	int32 Max() const { return ArrayMax; }
	bool IsEmpty() const { return ArrayNum == 0; }
	bool IsValidIndex(int32 Index) const { return Index >= 0 && Index < ArrayNum; }
	T* GetData() { return Data; }
	const T* GetData() const { return Data; }

	// The valid range is 0 to ArrayNum - 1, so every index fails on an empty array. The check does
	// not depend on the build type.
	void RangeCheck(int32 Index) const
	{
		if (VESK_UNLIKELY(Index < 0 || Index >= ArrayNum))
		{
			VeskArray::IndexOutOfBounds(Index, ArrayNum);
		}
	}

	T& operator[](int32 Index)
	{
		RangeCheck(Index);
		return Data[Index];
	}
	const T& operator[](int32 Index) const
	{
		RangeCheck(Index);
		return Data[Index];
	}

	// Counts from the end: with 5 elements, Last() is index 4 and Last(1) is index 3. On an empty
	// array the index becomes -1 and the check stops it.
	T& Last(int32 IndexFromTheEnd = 0)
	{
		RangeCheck(ArrayNum - IndexFromTheEnd - 1);
		return Data[ArrayNum - IndexFromTheEnd - 1];
	}
	const T& Last(int32 IndexFromTheEnd = 0) const
	{
		RangeCheck(ArrayNum - IndexFromTheEnd - 1);
		return Data[ArrayNum - IndexFromTheEnd - 1];
	}
	T& Top() { return Last(); }
	const T& Top() const { return Last(); }

	// ---- adding ----
	template <typename... ArgTypes>
	int32 Emplace(ArgTypes&&... Args)
	{
		Emplace_GetRef(std::forward<ArgTypes>(Args)...);
		return ArrayNum - 1;
	}

	template <typename... ArgTypes>
	T& Emplace_GetRef(ArgTypes&&... Args)
	{
		if (ArrayNum == ArrayMax)
		{
			// Build the new element before the old buffer goes away: the
			// arguments may refer to elements of this array.
			const int32 NewMax = GrowSize(ArrayNum + 1);
			T* NewData = Allocate(NewMax);
			::new (static_cast<void*>(NewData + ArrayNum)) T(std::forward<ArgTypes>(Args)...);
			Relocate(NewData, Data, ArrayNum);
			Free(Data);
			Data = NewData;
			ArrayMax = NewMax;
		}
		else
		{
			::new (static_cast<void*>(Data + ArrayNum)) T(std::forward<ArgTypes>(Args)...);
		}
		// The count rises only after the element exists, so if its constructor throws, the array
		// still holds just the old elements.
		return Data[ArrayNum++];
	}

	int32 Add(const T& Item) { return Emplace(Item); }
	int32 Add(T&& Item) { return Emplace(static_cast<T&&>(Item)); }
	T& Add_GetRef(const T& Item) { return Emplace_GetRef(Item); }
	T& Add_GetRef(T&& Item) { return Emplace_GetRef(static_cast<T&&>(Item)); }
	void Push(const T& Item) { Emplace(Item); }
	void Push(T&& Item) { Emplace(static_cast<T&&>(Item)); }

	// Scans the whole array in the worst case, and returns the index of the element already there
	// or of the new one.
	int32 AddUnique(const T& Item)
	{
		const int32 Existing = Find(Item);
		return Existing != INDEX_NONE ? Existing : Add(Item);
	}
	int32 AddUnique(T&& Item)
	{
		// Item is moved from only if it is added; when an equal element exists it keeps its value.
		const int32 Existing = Find(Item);
		return Existing != INDEX_NONE ? Existing : Add(static_cast<T&&>(Item));
	}

	// Adds Count elements whose memory is left as it is; the caller fills them.
	int32 AddUninitialized(int32 Count = 1) { return AddWith<&TArray::UninitializedRange>(Count); }
	// Adds Count zero-filled elements (value-initialized for types that are not trivially copyable).
	int32 AddZeroed(int32 Count = 1) { return AddWith<&TArray::ZeroConstructRange>(Count); }
	// Elements are built with T(), so plain numbers and pointers start as zero.
	int32 AddDefaulted(int32 Count = 1) { return AddWith<&TArray::DefaultConstructRange>(Count); }

	template <typename... ArgTypes>
	void EmplaceAt(int32 Index, ArgTypes&&... Args)
	{
		InsertCheck(Index);
		// Built before the gap opens, because the arguments may refer to elements that are about
		// to shift or change block. The gap is raw memory, hence the placement new rather than an
		// assignment.
		T Tmp(std::forward<ArgTypes>(Args)...);
		OpenGap(Index, 1);
		::new (static_cast<void*>(Data + Index)) T(static_cast<T&&>(Tmp));
	}

	int32 Insert(const T& Item, int32 Index)
	{
		EmplaceAt(Index, Item);
		return Index;
	}
	int32 Insert(T&& Item, int32 Index)
	{
		EmplaceAt(Index, static_cast<T&&>(Item));
		return Index;
	}
	int32 Insert(const TArray& Items, int32 Index)
	{
		InsertCheck(Index);
		if (&Items == this)
		{
			// Opening the gap would move the source elements, so they are copied first. The second
			// call sees a different object and does not come here again.
			const TArray Copy(Items);
			return Insert(Copy, Index);
		}
		OpenGap(Index, Items.ArrayNum);
		std::uninitialized_copy(Items.Data, Items.Data + Items.ArrayNum, Data + Index);
		return Index;
	}
	int32 Insert(std::initializer_list<T> Items, int32 Index)
	{
		InsertCheck(Index);
		OpenGap(Index, static_cast<int32>(Items.size()));
		std::uninitialized_copy(Items.begin(), Items.end(), Data + Index);
		return Index;
	}

	void Append(const T* Ptr, int32 Count)
	{
		CheckCount(Count);
		if (Count == 0)
		{
			return;
		}
		// A source inside this array would dangle once Grow frees the old block. The copy has its
		// own block, so the inner call goes straight on to the growth step.
		if (Ptr >= Data && Ptr < Data + ArrayNum)
		{
			const TArray Copy(Ptr, Count);
			Append(Copy.Data, Count);
			return;
		}
		Grow(ArrayNum + Count);
		std::uninitialized_copy(Ptr, Ptr + Count, Data + ArrayNum);
		ArrayNum += Count;
	}
	void Append(const TArray& Other) { Append(Other.Data, Other.ArrayNum); }
	void Append(TArray&& Other)
	{
		if (&Other == this)
		{
			// Appending an array to itself doubles its contents; moving from it would empty the
			// elements being kept.
			Append(Other.Data, Other.ArrayNum);
			return;
		}
		// With nothing to keep, taking the other block saves moving each element, though any
		// memory reserved here is given up.
		if (ArrayNum == 0)
		{
			*this = static_cast<TArray&&>(Other);
			return;
		}
		Grow(ArrayNum + Other.ArrayNum);
		std::uninitialized_move(Other.Data, Other.Data + Other.ArrayNum, Data + ArrayNum);
		ArrayNum += Other.ArrayNum;
		// Moved-from elements are still alive, so Empty has to destroy them before it frees their
		// block.
		Other.Empty();
	}
	void Append(std::initializer_list<T> Init) { Append(Init.begin(), static_cast<int32>(Init.size())); }
	TArray& operator+=(const TArray& Other)
	{
		Append(Other);
		return *this;
	}
	TArray& operator+=(TArray&& Other)
	{
		Append(static_cast<TArray&&>(Other));
		return *this;
	}

	// Replaces the contents with Number copies of Element.
	void Init(const T& Element, int32 Number)
	{
		CheckCount(Number);
		// Element may live in this array, and Reset is about to destroy it.
		const T Copy(Element);
		Reset(Number);
		for (int32 Index = 0; Index < Number; ++Index)
		{
			::new (static_cast<void*>(Data + Index)) T(Copy);
		}
		ArrayNum = Number;
	}

	// ---- size management ----
	// Exactly Number slots (at least); implicit growth elsewhere adds slack.
	void Reserve(int32 Number)
	{
		if (Number > ArrayMax)
		{
			Reallocate(Number);
		}
	}
	// Destroys the elements and keeps the memory (at least NewSize slots).
	void Reset(int32 NewSize = 0)
	{
		DestroyRange(0, ArrayNum);
		ArrayNum = 0;
		// Runs after the count is cleared, so a reallocation has no destroyed elements to move.
		Reserve(NewSize);
	}
	// Destroys the elements and frees the memory unless Slack is asked for.
	void Empty(int32 Slack = 0)
	{
		DestroyRange(0, ArrayNum);
		ArrayNum = 0;
		// Keeps the block only if its capacity is exactly Slack. Otherwise it is replaced, by a
		// smaller one too; a Slack of 0 leaves Data null.
		if (ArrayMax != Slack)
		{
			Reallocate(Slack);
		}
	}
	void SetNum(int32 NewNum, bool bAllowShrinking = true) { SetNumWith<&TArray::AddDefaulted>(NewNum, bAllowShrinking); }
	void SetNumZeroed(int32 NewNum, bool bAllowShrinking = true) { SetNumWith<&TArray::AddZeroed>(NewNum, bAllowShrinking); }
	void SetNumUninitialized(int32 NewNum, bool bAllowShrinking = true) { SetNumWith<&TArray::AddUninitialized>(NewNum, bAllowShrinking); }

	// ---- removing ----
	void RemoveAt(int32 Index, int32 Count = 1, bool bAllowShrinking = true)
	{
		// Removing nothing is allowed even at Index == ArrayNum, which is what SetNum asks for
		// when the size does not change.
		if (Count == 0 && Index >= 0 && Index <= ArrayNum)
		{
			return;
		}
		if (VESK_UNLIKELY(Count < 0 || Index < 0 || Index + Count > ArrayNum))
		{
			// Reports the last index of the range asked for: RemoveAt(3, 4) on 5 elements reports
			// 6.
			VeskArray::IndexOutOfBounds(Count < 0 || Index < 0 ? Index : Index + Count - 1, ArrayNum);
		}
		DestroyRange(Index, Count);
		// The destroyed slots are a raw hole that the tail slides down to close, keeping the
		// order. RemoveAt(1, 2) on 6 elements gives a Tail of 3, so elements 3 to 5 move to slots
		// 1 to 3.
		const int32 Tail = ArrayNum - Index - Count;
		Relocate(Data + Index, Data + Index + Count, Tail);
		ArrayNum -= Count;
	}
	void RemoveAtSwap(int32 Index, int32 Count = 1, bool bAllowShrinking = true)
	{
		if (Count == 0 && Index >= 0 && Index <= ArrayNum)
		{
			return;
		}
		if (VESK_UNLIKELY(Count < 0 || Index < 0 || Index + Count > ArrayNum))
		{
			VeskArray::IndexOutOfBounds(Count < 0 || Index < 0 ? Index : Index + Count - 1, ArrayNum);
		}
		DestroyRange(Index, Count);
		// Fill the hole with as many elements from the end as fit.
		const int32 Tail = ArrayNum - Index - Count;
		// Taking the smaller count keeps source and hole apart. With 10 elements, removing 3 at
		// index 2 moves elements 7 to 9 into slots 2 to 4; removing 3 at index 6 moves just
		// element 9 into slot 6. The order of the rest is not kept.
		const int32 Moved = std::min(Count, Tail);
		Relocate(Data + Index, Data + ArrayNum - Moved, Moved);
		ArrayNum -= Count;
	}

	T Pop(bool bAllowShrinking = true)
	{
		RangeCheck(ArrayNum - 1);
		// Moved out first, since RemoveAt destroys the slot.
		T Result(static_cast<T&&>(Data[ArrayNum - 1]));
		RemoveAt(ArrayNum - 1, 1, bAllowShrinking);
		return Result;
	}

	template <typename Predicate>
	int32 RemoveAll(const Predicate& Pred)
	{
		// Write marks the next slot for a kept element and never passes Read, so one pass compacts
		// the array in order. Removing the even values from 1, 2, 3, 4 leaves 1 in place, moves 3
		// into slot 1 and ends with Write at 2; the last two slots are then destroyed. Pred sees
		// each element once.
		int32 Write = 0;
		for (int32 Read = 0; Read < ArrayNum; ++Read)
		{
			if (!Pred(Data[Read]))
			{
				if (Write != Read)
				{
					Data[Write] = static_cast<T&&>(Data[Read]);
				}
				++Write;
			}
		}
		const int32 Removed = ArrayNum - Write;
		DestroyRange(Write, Removed);
		ArrayNum = Write;
		return Removed;
	}

	// Removes every element equal to Item, keeping the order of the rest.
	int32 Remove(const T& Item)
	{
		// Compacting may overwrite the element that Item refers to, which would change the value
		// being looked for halfway through, so a copy is compared instead.
		if (Aliases(Item))
		{
			if constexpr (std::is_copy_constructible_v<T>)
			{
				const T Copy(Item);
				return RemoveAll([&Copy](const T& E) { return E == Copy; });
			}
		}
		return RemoveAll([&Item](const T& E) { return E == Item; });
	}
	// Takes out just the first match and keeps the order. Item is not read after the search, so it
	// may be an element of this array.
	int32 RemoveSingle(const T& Item)
	{
		const int32 Index = Find(Item);
		if (Index == INDEX_NONE)
		{
			return 0;
		}
		RemoveAt(Index);
		return 1;
	}

	// ---- searching ----
	int32 Find(const T& Item) const
	{
		for (int32 Index = 0; Index < ArrayNum; ++Index)
		{
			if (Data[Index] == Item)
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}
	bool Find(const T& Item, int32& OutIndex) const
	{
		// Written on failure too, as INDEX_NONE.
		OutIndex = Find(Item);
		return OutIndex != INDEX_NONE;
	}
	int32 FindLast(const T& Item) const
	{
		for (int32 Index = ArrayNum - 1; Index >= 0; --Index)
		{
			if (Data[Index] == Item)
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}
	bool FindLast(const T& Item, int32& OutIndex) const
	{
		OutIndex = FindLast(Item);
		return OutIndex != INDEX_NONE;
	}
	// Key can be of another type, as long as an element can be compared to it with ==.
	template <typename KeyType>
	int32 IndexOfByKey(const KeyType& Key) const
	{
		for (int32 Index = 0; Index < ArrayNum; ++Index)
		{
			if (Data[Index] == Key)
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}
	template <typename Predicate>
	int32 IndexOfByPredicate(const Predicate& Pred) const
	{
		for (int32 Index = 0; Index < ArrayNum; ++Index)
		{
			if (Pred(Data[Index]))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}
	// The pointer leads into the block, so use it before anything is added or removed.
	template <typename KeyType>
	T* FindByKey(const KeyType& Key)
	{
		const int32 Index = IndexOfByKey(Key);
		return Index == INDEX_NONE ? nullptr : Data + Index;
	}
	template <typename KeyType>
	const T* FindByKey(const KeyType& Key) const
	{
		const int32 Index = IndexOfByKey(Key);
		return Index == INDEX_NONE ? nullptr : Data + Index;
	}
	template <typename Predicate>
	T* FindByPredicate(const Predicate& Pred)
	{
		const int32 Index = IndexOfByPredicate(Pred);
		return Index == INDEX_NONE ? nullptr : Data + Index;
	}
	template <typename Predicate>
	const T* FindByPredicate(const Predicate& Pred) const
	{
		const int32 Index = IndexOfByPredicate(Pred);
		return Index == INDEX_NONE ? nullptr : Data + Index;
	}
	template <typename KeyType>
	bool Contains(const KeyType& Key) const
	{
		return IndexOfByKey(Key) != INDEX_NONE;
	}
	template <typename Predicate>
	bool ContainsByPredicate(const Predicate& Pred) const
	{
		return IndexOfByPredicate(Pred) != INDEX_NONE;
	}
	template <typename Predicate>
	TArray FilterByPredicate(const Predicate& Pred) const
	{
		TArray Result;
		for (int32 Index = 0; Index < ArrayNum; ++Index)
		{
			if (Pred(Data[Index]))
			{
				Result.Add(Data[Index]);
			}
		}
		return Result;
	}

	// ---- ordering ----
	void Sort() { Sort(VeskArray::FLess()); }
	template <typename Predicate>
	void Sort(const Predicate& Pred)
	{
		// For an array of pointers, Pred receives the objects pointed to, so no entry may be null.
		// Equal elements can change places; use StableSort where their order matters.
		std::sort(Data, Data + ArrayNum, VeskArray::TDereferencingLess<T, Predicate>{Pred});
	}
	void StableSort() { StableSort(VeskArray::FLess()); }
	template <typename Predicate>
	void StableSort(const Predicate& Pred)
	{
		std::stable_sort(Data, Data + ArrayNum, VeskArray::TDereferencingLess<T, Predicate>{Pred});
	}
	void Swap(int32 FirstIndex, int32 SecondIndex)
	{
		RangeCheck(FirstIndex);
		RangeCheck(SecondIndex);
		// Swapping an element with itself would move it through a temporary for nothing, so it is
		// skipped.
		if (FirstIndex != SecondIndex)
		{
			std::swap(Data[FirstIndex], Data[SecondIndex]);
		}
	}

	bool operator==(const TArray& Other) const
	{
		// Only counts and elements matter; capacities may differ.
		if (ArrayNum != Other.ArrayNum)
		{
			return false;
		}
		for (int32 Index = 0; Index < ArrayNum; ++Index)
		{
			if (!(Data[Index] == Other.Data[Index]))
			{
				return false;
			}
		}
		return true;
	}

	// ---- iteration ----
	T* begin() { return Data; }
	// Computed when called, so a range-based for loop must not change the array's size while it
	// runs.
	T* end() { return Data + ArrayNum; }
	const T* begin() const { return Data; }
	const T* end() const { return Data + ArrayNum; }

	// Holds an index rather than a pointer, so it survives a reallocation that would break
	// begin/end iterators. Every access is range checked, and the container must outlive it.
	template <typename ContainerType, typename ElemType>
	class TIndexedIterator
	{
	public:
		explicit TIndexedIterator(ContainerType& InContainer, int32 StartIndex = 0) : Container(InContainer), Index(StartIndex) {}
		TIndexedIterator& operator++()
		{
			++Index;
			return *this;
		}
		explicit operator bool() const { return Container.IsValidIndex(Index); }
		ElemType& operator*() const { return Container[Index]; }
		ElemType* operator->() const { return &Container[Index]; }
		int32 GetIndex() const { return Index; }
		// Removes the current element; the next ++ moves to the one that followed it.
		void RemoveCurrent()
		{
			Container.RemoveAt(Index);
			// Removing the first element leaves -1 here, for which the bool test is false, so
			// advance before testing or reading again.
			--Index;
		}

	private:
		ContainerType& Container;
		int32 Index;
	};
	using TIterator = TIndexedIterator<TArray, T>;
	using TConstIterator = TIndexedIterator<const TArray, const T>;
	TIterator CreateIterator() { return TIterator(*this); }
	TConstIterator CreateConstIterator() const { return TConstIterator(*this); }

private:
	T* Data = nullptr;
	int32 ArrayNum = 0;
	int32 ArrayMax = 0;

	// True when Item is one of the live elements, so changing the array could change Item.
	bool Aliases(const T& Item) const { return &Item >= Data && &Item < Data + ArrayNum; }

	// SetNum and its kin: grows to NewNum with AddFunc (how the new elements
	// start), or drops the elements past NewNum.
	template <int32 (TArray::*AddFunc)(int32)>
	void SetNumWith(int32 NewNum, bool bAllowShrinking)
	{
		CheckCount(NewNum);
		if (NewNum > ArrayNum)
		{
			(this->*AddFunc)(NewNum - ArrayNum);
		}
		else
		{
			RemoveAt(NewNum, ArrayNum - NewNum, bAllowShrinking);
		}
	}

	static void CheckCount(int32 Count)
	{
		if (VESK_UNLIKELY(Count < 0))
		{
			VeskArray::BadCount(Count);
		}
	}
	void InsertCheck(int32 Index) const
	{
		// Unlike RangeCheck this lets Index equal ArrayNum, which inserts at the end.
		if (VESK_UNLIKELY(Index < 0 || Index > ArrayNum))
		{
			VeskArray::IndexOutOfBounds(Index, ArrayNum);
		}
	}

	// Room for Needed elements, growing geometrically so repeated appends stay linear.
	void Grow(int32 Needed)
	{
		if (Needed > ArrayMax)
		{
			// Takes the larger of the request and the usual step. From a capacity of 10, asking
			// for 11 gives 10 + 5 + 4 = 19, while asking for 40 gives exactly 40.
			Reallocate(std::max(Needed, GrowSize(ArrayMax)));
		}
	}
	static int32 GrowSize(int32 Needed)
	{
		// Half as much again plus 4, so 1 gives 5 and 6 gives 13. The sum is made in 64 bits, as
		// large counts would overflow int32 before the cap applies.
		const int64 Grown = static_cast<int64>(Needed) + static_cast<int64>(Needed) / 2 + 4;
		return static_cast<int32>(std::min<int64>(Grown, MAX_int32));
	}
	// Out of line: gcc 12 otherwise tracks the block's size through inlined
	// growth paths and reports writes it cannot prove in bounds (false
	// -Warray-bounds errors in optimised builds).
	[[gnu::noinline]] static T* Allocate(int32 Count)
	{
		if (Count == 0)
		{
			return nullptr;
		}
		// Memory from the aligned operator new must go back through the matching aligned delete,
		// as Free does. No element is constructed here.
		return static_cast<T*>(::operator new(sizeof(T) * static_cast<SIZE_T>(Count), std::align_val_t(alignof(T))));
	}
	static void Free(T* Ptr)
	{
		if (Ptr)
		{
			::operator delete(static_cast<void*>(Ptr), std::align_val_t(alignof(T)));
		}
	}
	// Moves Count live elements from Src to uninitialized Dest (ranges may overlap
	// when Dest < Src) and ends the lifetime of the sources.
	static void Relocate(T* Dest, T* Src, int32 Count)
	{
		// Null only when Count is 0; the check also keeps gcc's nonnull analysis quiet.
		if (Count <= 0 || Dest == Src || !Dest || !Src)
		{
			return;
		}
		if constexpr (bTrivial)
		{
			// The ranges may overlap, which memcpy does not allow. Trivially copyable types have
			// trivial destructors, so the sources need no further step.
			std::memmove(static_cast<void*>(Dest), static_cast<const void*>(Src), sizeof(T) * static_cast<SIZE_T>(Count));
		}
		else
		{
			// Must go upwards: when Dest is below Src, each target slot is either raw already or
			// was vacated in an earlier round.
			for (int32 Index = 0; Index < Count; ++Index)
			{
				::new (static_cast<void*>(Dest + Index)) T(static_cast<T&&>(Src[Index]));
				Src[Index].~T();
			}
		}
	}
	static void RelocateBackward(T* Dest, T* Src, int32 Count)
	{
		// Null only when Count is 0; the check also keeps gcc's nonnull analysis quiet.
		if (Count <= 0 || Dest == Src || !Dest || !Src)
		{
			return;
		}
		if constexpr (bTrivial)
		{
			std::memmove(static_cast<void*>(Dest), static_cast<const void*>(Src), sizeof(T) * static_cast<SIZE_T>(Count));
		}
		else
		{
			// Must go downwards, as Dest lies above Src. Shifting elements 2 to 4 up by one moves
			// 4, then 3, then 2; starting at 2 would build over the live element 3.
			for (int32 Index = Count - 1; Index >= 0; --Index)
			{
				::new (static_cast<void*>(Dest + Index)) T(static_cast<T&&>(Src[Index]));
				Src[Index].~T();
			}
		}
	}
	// NewMax must not be below ArrayNum, or the move would run past the new block. Reserve and
	// Grow call this only to enlarge, and Empty clears the count first.
	void Reallocate(int32 NewMax)
	{
		T* NewData = Allocate(NewMax);
		Relocate(NewData, Data, ArrayNum);
		Free(Data);
		Data = NewData;
		ArrayMax = NewMax;
	}
	// Makes Count uninitialized slots at Index, shifting the tail up.
	void OpenGap(int32 Index, int32 Count)
	{
		if (Count == 0)
		{
			return;
		}
		if (ArrayNum + Count > ArrayMax)
		{
			const int32 NewMax = GrowSize(ArrayNum + Count);
			T* NewData = Allocate(NewMax);
			// Head and tail go straight to their final places, so the tail is not moved twice.
			// Opening 2 slots at index 1 of 4 elements leaves element 0 where it was and puts 1 to
			// 3 at 3 to 5.
			Relocate(NewData, Data, Index);
			Relocate(NewData + Index + Count, Data + Index, ArrayNum - Index);
			Free(Data);
			Data = NewData;
			ArrayMax = NewMax;
		}
		else
		{
			RelocateBackward(Data + Index + Count, Data + Index, ArrayNum - Index);
		}
		// The count already includes the raw slots, so the caller must construct elements in them
		// straight away.
		ArrayNum += Count;
	}
	void DestroyRange(int32 Index, int32 Count)
	{
		// Ends lifetimes only. ArrayNum stays as it is, and the caller must adjust it or refill
		// the slots.
		if constexpr (!std::is_trivially_destructible_v<T>)
		{
			for (int32 I = 0; I < Count; ++I)
			{
				Data[Index + I].~T();
			}
		}
	}
	// The Add* family: Count elements at the end, begun by Construct; the index of the first.
	template <void (TArray::*Construct)(int32, int32)>
	int32 AddWith(int32 Count)
	{
		CheckCount(Count);
		// Taken before the count rises, so it is the index of the first new element; with a Count
		// of 0 it equals ArrayNum.
		const int32 Index = ArrayNum;
		Grow(ArrayNum + Count);
		(this->*Construct)(ArrayNum, Count);
		ArrayNum += Count;
		return Index;
	}
	// Trivial types are left as the memory is; others still need their constructor.
	void UninitializedRange(int32 Index, int32 Count)
	{
		if constexpr (!std::is_trivially_default_constructible_v<T>)
		{
			DefaultConstructRange(Index, Count);
		}
	}
	void DefaultConstructRange(int32 Index, int32 Count)
	{
		for (int32 I = 0; I < Count; ++I)
		{
			::new (static_cast<void*>(Data + Index + I)) T();
		}
	}
	void ZeroConstructRange(int32 Index, int32 Count)
	{
		if constexpr (bTrivial)
		{
			// With a Count of 0 Data may still be null, which memset must not be given.
			if (Count > 0)
			{
				std::memset(static_cast<void*>(Data + Index), 0, sizeof(T) * static_cast<SIZE_T>(Count));
			}
		}
		else
		{
			DefaultConstructRange(Index, Count);
		}
	}
};
