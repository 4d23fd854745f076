/*
 * Drives TArray through its public calls and checks contents, returned indexes, object lifetimes,
 * growth and fatal index errors. Within a test the steps build on one another: each expected value
 * assumes the edits above it, so adding or moving a step changes the results below. FTracked feeds
 * the lifetime test through a static counter, and Joined turns an array of it into one string for
 * comparison. The death tests run their statement in a child process and match the text it prints.
 */
#include "CoreTestPrinters.h"

#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Templates/UniquePtr.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	// Counts live instances so leaks and double destruction show up.
	struct FTracked
	{
		// Moved-from objects still count until their destructor runs, and assignment leaves the
		// number alone because it creates no object. The first test compares absolute values, so
		// no FTracked may be alive when it starts.
		static inline int32 Live = 0;
		std::string Text;
		// The default argument also makes this the default constructor, which gives the slots
		// added by SetNum their empty text.
		FTracked(const char* In = "") : Text(In) { ++Live; }
		FTracked(const FTracked& Other) : Text(Other.Text) { ++Live; }
		FTracked(FTracked&& Other) noexcept : Text(std::move(Other.Text)) { ++Live; }
		FTracked& operator=(const FTracked&) = default;
		FTracked& operator=(FTracked&&) = default;
		~FTracked() { --Live; }
		bool operator==(const FTracked& Other) const { return Text == Other.Text; }
	};

	std::string Joined(const TArray<FTracked>& Array)
	{
		std::string Out;
		for (const FTracked& Item : Array)
		{
			Out += Item.Text;
		}
		return Out;
	}

	TEST(TArray, AddInsertRemoveKeepOrderAndLifetimes)
	{
		{
			// The inner block destroys the array before the last count is taken, so that count
			// also covers the array's destructor.
			TArray<FTracked> A;
			EXPECT_EQ(A.Add(FTracked("a")), 0);
			EXPECT_EQ(A.Emplace("c"), 1);
			EXPECT_EQ(A.Insert(FTracked("b"), 1), 1);
			A.EmplaceAt(0, "_");
			A.Append({FTracked("d"), FTracked("e")});
			EXPECT_EQ(Joined(A), "_abcde");
			A.RemoveAt(0);
			// Removes two elements from index 1: "abcde" loses b and c and becomes "ade".
			A.RemoveAt(1, 2);
			EXPECT_EQ(Joined(A), "ade");
			// The last element fills the hole instead of everything shifting down, so "ade"
			// becomes "ed" and order is not kept.
			A.RemoveAtSwap(0);
			EXPECT_EQ(Joined(A), "ed");
			// The array is its own source here: "ed" placed between e and d gives "eedd".
			A.Insert(A, 1);
			EXPECT_EQ(Joined(A), "eedd");
			// Remove takes out every match and returns how many, while RemoveSingle stops after
			// the first, which leaves one e.
			EXPECT_EQ(A.Remove(FTracked("d")), 2);
			EXPECT_EQ(A.RemoveSingle(FTracked("e")), 1);
			EXPECT_EQ(A.RemoveSingle(FTracked("zz")), 0);
			EXPECT_EQ(Joined(A), "e");
			EXPECT_EQ(A.Pop().Text, "e");
			EXPECT_TRUE(A.IsEmpty());
			for (int32 Index = 0; Index < 100; ++Index)
			{
				A.Emplace("x");
			}
			A.SetNum(10);
			// Shrinking from 100 to 10 must destroy the 90 surplus elements at once, not merely
			// lower the count.
			EXPECT_EQ(FTracked::Live, 10);
			A.SetNum(12);
			EXPECT_EQ(A.Last().Text, "");
			A.Reset();
			EXPECT_EQ(FTracked::Live, 0);
			EXPECT_GE(A.Max(), 12) << "Reset keeps the memory";
			A.Emplace("y");
			A.Empty();
			EXPECT_EQ(A.Max(), 0);
			// Left in place on purpose: the destructor has one live element to clean up at the end
			// of the block.
			A.Emplace("z");
		}
		EXPECT_EQ(FTracked::Live, 0);
	}

	TEST(TArray, ArgumentsThatAliasTheArraySurviveGrowth)
	{
		TArray<FString> A;
		A.Add(TEXT("first"));
		for (int32 Index = 0; Index < 40; ++Index)
		{
			A.Add(A[0]); // reallocates several times while reading A[0]
			A.Insert(A.Last(), 0);
		}
		// One starting element plus two for each of 40 passes makes 81.
		EXPECT_EQ(A.Num(), 81);
		for (const FString& S : A)
		{
			EXPECT_TRUE(S.Equals(TEXT("first")));
		}
		A.Append(A);
		EXPECT_EQ(A.Num(), 162);
		EXPECT_EQ(A.Remove(A[5]), 162) << "removing by a reference into the array compares against a stable copy";
	}

	TEST(TArray, BoolElementsAreRealReferences)
	{
		TArray<bool> Flags;
		Flags.Init(false, 3);
		// Binding a plain bool& works only if each element is a whole bool, not a packed bit.
		bool& Second = Flags[1];
		Second = true;
		bool* Data = Flags.GetData();
		EXPECT_TRUE(Data[1]);
		EXPECT_EQ(Flags.Find(true), 1);
		// The new elements may move the storage, so Second and Data must not be used after this
		// call.
		Flags.AddZeroed(2);
		EXPECT_EQ(Flags.Num(), 5);
		EXPECT_FALSE(Flags[4]);
		for (bool& Flag : Flags)
		{
			Flag = !Flag;
		}
		EXPECT_EQ(Flags, (TArray<bool>{true, false, true, true, true}));
	}

	TEST(TArray, SearchingSortingAndFiltering)
	{
		TArray<int32> A = {5, 3, 9, 3, 1};
		EXPECT_EQ(A.Find(3), 1);
		EXPECT_EQ(A.FindLast(3), 3);
		// Starts at a value that is neither a valid index nor INDEX_NONE, which shows that a
		// failed Find writes its output.
		int32 Index = -7;
		EXPECT_FALSE(A.Find(42, Index));
		EXPECT_EQ(Index, INDEX_NONE);
		EXPECT_EQ(A.IndexOfByKey(9), 2);
		EXPECT_EQ(A.IndexOfByPredicate([](int32 V) { return V > 5; }), 2);
		EXPECT_EQ(*A.FindByPredicate([](int32 V) { return V < 3; }), 1);
		EXPECT_EQ(A.FindByKey(77), nullptr);
		EXPECT_TRUE(A.Contains(9));
		EXPECT_TRUE(A.ContainsByPredicate([](int32 V) { return V == 1; }));
		// An existing value returns its present index and adds nothing; 4 is new and lands at
		// index 5.
		EXPECT_EQ(A.AddUnique(9), 2);
		EXPECT_EQ(A.AddUnique(4), 5);
		EXPECT_EQ(A.FilterByPredicate([](int32 V) { return V % 2 == 1; }), (TArray<int32>{5, 3, 9, 3, 1}));
		EXPECT_EQ(A.RemoveAll([](int32 V) { return V == 3; }), 2);
		EXPECT_EQ(A, (TArray<int32>{5, 9, 1, 4}));
		A.Sort();
		EXPECT_EQ(A, (TArray<int32>{1, 4, 5, 9}));
		A.Sort([](int32 L, int32 R) { return L > R; });
		EXPECT_EQ(A, (TArray<int32>{9, 5, 4, 1}));
		// Swapping the ends of {9, 5, 4, 1} gives {1, 5, 4, 9}, so Last(1), one before the end, is
		// 4.
		A.Swap(0, 3);
		EXPECT_EQ(A.Top(), 9);
		EXPECT_EQ(A.Last(1), 4);

		struct FItem
		{
			int32 Key;
			int32 Order;
		};
		// Order records the starting position. Items with equal keys must keep it, so the result
		// is 1, 3 for key 1 and then 0, 2 for key 2.
		TArray<FItem> Items = {{2, 0}, {1, 1}, {2, 2}, {1, 3}};
		Items.StableSort([](const FItem& L, const FItem& R) { return L.Key < R.Key; });
		EXPECT_EQ(Items[0].Order, 1);
		EXPECT_EQ(Items[1].Order, 3);
		EXPECT_EQ(Items[2].Order, 0);
		EXPECT_EQ(Items[3].Order, 2);

		// Arrays of pointers sort by the pointees, as in the engine.
		int32 Values[] = {30, 10, 20};
		TArray<int32*> Pointers = {&Values[0], &Values[1], &Values[2]};
		Pointers.Sort();
		EXPECT_EQ(*Pointers[0], 10);
		EXPECT_EQ(*Pointers[2], 30);
		Pointers.Sort([](const int32& L, const int32& R) { return L > R; });
		EXPECT_EQ(*Pointers[0], 30);
	}

	TEST(TArray, IteratorRemoveCurrentAndMoveOnlyElements)
	{
		TArray<int32> A = {1, 2, 3, 4, 5, 6};
		for (auto It = A.CreateIterator(); It; ++It)
		{
			if (*It % 2 == 0)
			{
				It.RemoveCurrent();
			}
		}
		EXPECT_EQ(A, (TArray<int32>{1, 3, 5}));

		// This trait looks at the declaration alone, so the array type itself has to drop its copy
		// constructor for move-only elements; an error inside the constructor's body would not
		// show here.
		static_assert(!std::is_copy_constructible_v<TArray<TUniquePtr<int32>>>);
		static_assert(std::is_nothrow_move_constructible_v<TArray<TUniquePtr<int32>>>);
		TArray<TUniquePtr<int32>> Owners;
		Owners.Add(MakeUnique<int32>(1));
		Owners.Emplace(MakeUnique<int32>(2));
		Owners.Insert(MakeUnique<int32>(0), 0);
		TArray<TUniquePtr<int32>> Moved = MoveTemp(Owners);
		EXPECT_TRUE(Owners.IsEmpty());
		ASSERT_EQ(Moved.Num(), 3);
		EXPECT_EQ(*Moved[0], 0);
		EXPECT_EQ(*Moved[2], 2);
		TUniquePtr<int32> Last = Moved.Pop();
		EXPECT_EQ(*Last, 2);

		TArray<uint8> Bytes;
		const int32 First = Bytes.AddUninitialized(4);
		EXPECT_EQ(First, 0);
		for (int32 Index = 0; Index < 4; ++Index)
		{
			// The added bytes have no defined value until written, so all four are set before
			// anything reads them.
			Bytes[Index] = static_cast<uint8>(Index);
		}
		Bytes.SetNumZeroed(6);
		EXPECT_EQ(Bytes, (TArray<uint8>{0, 1, 2, 3, 0, 0}));
		// The source lies inside the array's own buffer, so the values 1 and 2 must survive a
		// reallocation made by this very call.
		Bytes.Append(Bytes.GetData() + 1, 2);
		EXPECT_EQ(Bytes, (TArray<uint8>{0, 1, 2, 3, 0, 0, 1, 2}));
	}

	TEST(TArray, PiecewiseAppendsGrowGeometrically)
	{
		// Appending in small pieces must not reallocate on every call.
		auto CountReallocations = [](auto&& AppendOne) {
			TArray<uint8> Bytes;
			const uint8* LastData = nullptr;
			int32 Reallocations = 0;
			for (int32 Index = 0; Index < 4096; ++Index)
			{
				AppendOne(Bytes);
				// A changed data pointer counts as a reallocation. LastData starts as null, so the
				// first allocation is counted too.
				if (Bytes.GetData() != LastData)
				{
					++Reallocations;
					LastData = Bytes.GetData();
				}
			}
			EXPECT_EQ(Bytes.Num(), 4096);
			return Reallocations;
		};
		const uint8 Byte = 7;
		// Doubling from 1 to 4096 takes about 13 allocations and growth by half about 20, while
		// growing by a fixed 64 elements would take 64 and fail the limit.
		EXPECT_LT(CountReallocations([&](TArray<uint8>& A) { A.Append(&Byte, 1); }), 40);
		EXPECT_LT(CountReallocations([&](TArray<uint8>& A) { A.AddUninitialized(1); }), 40);
		EXPECT_LT(CountReallocations([&](TArray<uint8>& A) { A.AddZeroed(1); }), 40);
		EXPECT_LT(CountReallocations([&](TArray<uint8>& A) { A.Append(TArray<uint8>{1}); }), 40);

		FString Text;
		const TCHAR* LastData = nullptr;
		int32 Reallocations = 0;
		for (int32 Index = 0; Index < 4096; ++Index)
		{
			Text.AppendChar(TEXT('x'));
			if (*Text != LastData)
			{
				++Reallocations;
				LastData = *Text;
			}
		}
		EXPECT_EQ(Text.Len(), 4096);
		EXPECT_LT(Reallocations, 40);
	}

	TEST(TArrayDeathTest, OutOfRangeIndexIsFatalWithAClearMessage)
	{
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		TArray<int32> A = {1, 2, 3};
		EXPECT_DEATH(A[3] = 0, "Array index out of bounds: 3 from an array of size 3");
		EXPECT_DEATH(A.RemoveAt(-1), "Array index out of bounds");
		EXPECT_DEATH(A.Insert(1, 5), "Array index out of bounds: 5");
		EXPECT_DEATH(TArray<int32>().Pop(), "Array index out of bounds");
		// The terminator is not an element for indexing, so index 2 of a two-character string is
		// already out of range.
		EXPECT_DEATH(FString(TEXT("ab"))[2], "Array index out of bounds: 2 from an array of size 2");
	}
}
