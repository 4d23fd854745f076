/*
 * Checks TMap and TSet for lookup, replacement, removal and, above all, iteration in insertion
 * order. Most tests edit one container step by step and compare its whole content after each group
 * of edits, so later expectations rest on earlier ones. String keys match regardless of case, and
 * the tests use differing spellings to tell which one is stored. Move-only values and pointer keys
 * cover ownership and hashing.
 */
#include "CoreTestPrinters.h"

#include "Containers/Map.h"
#include "Containers/Set.h"
#include "Containers/UnrealString.h"
#include "Templates/UniquePtr.h"
#include "UObject/NameTypes.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	// Writes each pair as "key=value;" in iteration order, so one comparison covers order, key
	// spelling and values. Keys must suit VeskStringToUtf8 and values std::to_string.
	template <typename MapType>
	std::string Order(const MapType& Map)
	{
		std::string Out;
		for (const auto& Pair : Map)
		{
			Out += VeskStringToUtf8(Pair.Key) + "=" + std::to_string(Pair.Value) + ";";
		}
		return Out;
	}

	TEST(TMap, IteratesInInsertionOrderThroughReplaceAndRemove)
	{
		TMap<FString, int32> Map;
		Map.Add(TEXT("zeta"), 1);
		Map.Add(TEXT("alpha"), 2);
		Map.Add(TEXT("mid"), 3);
		EXPECT_EQ(Order(Map), "zeta=1;alpha=2;mid=3;");

		Map.Add(TEXT("ALPHA"), 20); // replaces in place, with the new key spelling
		EXPECT_EQ(Order(Map), "zeta=1;ALPHA=20;mid=3;");
		EXPECT_EQ(Map.Num(), 3);

		EXPECT_EQ(Map.Remove(TEXT("zeta")), 1);
		EXPECT_EQ(Map.Remove(TEXT("zeta")), 0);
		Map.Add(TEXT("zeta"), 4);
		EXPECT_EQ(Order(Map), "ALPHA=20;mid=3;zeta=4;") << "a re-added key goes to the end";

		// A missing key gets a new value that is then assigned through the returned reference.
		Map.FindOrAdd(TEXT("new")) = 5;
		// Finds the existing "mid" and raises 3 to 33. Unlike Add, FindOrAdd leaves the stored
		// spelling as it was.
		Map.FindOrAdd(TEXT("MID")) += 30;
		Map.Emplace(TEXT("emplaced"), 6);
		EXPECT_EQ(Order(Map), "ALPHA=20;mid=33;zeta=4;new=5;emplaced=6;");

		// Many removals and additions: holes are squeezed out, order stays.
		for (int32 Round = 0; Round < 200; ++Round)
		{
			// Each key is added in lower case and removed in upper case, so every round also needs
			// hash and equality to agree across case.
			Map.Add(FString::Printf(TEXT("tmp%d"), Round), Round);
			EXPECT_EQ(Map.Remove(FString::Printf(TEXT("TMP%d"), Round)), 1);
		}
		EXPECT_EQ(Order(Map), "ALPHA=20;mid=33;zeta=4;new=5;emplaced=6;");

		TArray<FString> Keys;
		Map.GenerateKeyArray(Keys);
		ASSERT_EQ(Keys.Num(), 5);
		EXPECT_TRUE(Keys[0].Equals(TEXT("ALPHA"), ESearchCase::CaseSensitive));
		TArray<int32> Values;
		Map.GenerateValueArray(Values);
		EXPECT_EQ(Values, (TArray<int32>{20, 33, 4, 5, 6}));
		EXPECT_EQ(Map.GetKeys(Keys), 5);

		// Copies are independent; a moved-from map is empty and usable.
		TMap<FString, int32> Copy = Map;
		Copy.Remove(TEXT("mid"));
		EXPECT_EQ(Map.Num(), 5);
		TMap<FString, int32> Moved = MoveTemp(Map);
		EXPECT_EQ(Moved.Num(), 5);
		EXPECT_EQ(Map.Num(), 0);
		EXPECT_TRUE(Map.IsEmpty());
		EXPECT_FALSE(Map.Contains(TEXT("mid")));
		Map.Add(TEXT("again"), 1);
		EXPECT_EQ(Order(Map), "again=1;");
		// Move assignment discards the "again" entry and takes over the copy, which lacks only
		// "mid".
		Map = MoveTemp(Copy);
		EXPECT_EQ(Order(Map), "ALPHA=20;zeta=4;new=5;emplaced=6;");
		EXPECT_TRUE(Copy.IsEmpty());
	}

	TEST(TMap, LookupsAndIteratorRemoval)
	{
		TMap<int32, FString> Map = {{1, TEXT("one")}, {2, TEXT("two")}, {3, TEXT("three")}, {4, TEXT("four")}};
		// Stops the test on null, since the next line dereferences the result.
		ASSERT_NE(Map.Find(2), nullptr);
		EXPECT_TRUE(Map.Find(2)->Equals(TEXT("two")));
		EXPECT_EQ(Map.Find(9), nullptr);
		// An absent key yields a default value, here an empty string, rather than a pointer or a
		// fatal error.
		EXPECT_TRUE(Map.FindRef(9).IsEmpty());
		EXPECT_TRUE(Map.FindRef(3).Equals(TEXT("three")));
		EXPECT_TRUE(Map.FindChecked(4).Equals(TEXT("four")));
		EXPECT_TRUE(Map[1].Equals(TEXT("one")));
		EXPECT_TRUE(Map.Contains(1));
		// Searches by value and returns a pointer to the key, the reverse of Find.
		ASSERT_NE(Map.FindKey(TEXT("three")), nullptr);
		EXPECT_EQ(*Map.FindKey(TEXT("three")), 3);

		for (auto It = Map.CreateIterator(); It; ++It)
		{
			if (It.Key() % 2 == 0)
			{
				It.RemoveCurrent();
			}
		}
		TArray<int32> Keys;
		Map.GetKeys(Keys);
		EXPECT_EQ(Keys, (TArray<int32>{1, 3}));

		FString Removed;
		EXPECT_TRUE(Map.RemoveAndCopyValue(3, Removed));
		EXPECT_TRUE(Removed.Equals(TEXT("three")));
		EXPECT_FALSE(Map.RemoveAndCopyValue(3, Removed));
		EXPECT_TRUE(Map.FindAndRemoveChecked(1).Equals(TEXT("one")));
		EXPECT_TRUE(Map.IsEmpty());

		int32 Count = 0;
		// The map was emptied by single removals, and iteration must not visit the places those
		// entries held.
		for (auto It = Map.CreateConstIterator(); It; ++It)
		{
			++Count;
		}
		EXPECT_EQ(Count, 0);

		// Structured bindings and move-only values work as in engine code.
		static_assert(!std::is_copy_constructible_v<TMap<FName, TUniquePtr<int32>>>);
		TMap<FName, TUniquePtr<int32>> Owners;
		Owners.Add(FName(TEXT("a")), MakeUnique<int32>(1));
		Owners.Add(FName(TEXT("b")), MakeUnique<int32>(2));
		int32 Sum = 0;
		// The pair is bound by reference because a TUniquePtr value cannot be copied.
		for (const auto& [Name, Owner] : Owners)
		{
			Sum += *Owner;
		}
		EXPECT_EQ(Sum, 3);
		EXPECT_EQ(*Owners.FindChecked(FName(TEXT("B"))), 2);
	}

	TEST(TMapDeathTest, MissingKeyUnderFindCheckedIsFatal)
	{
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		TMap<int32, int32> Map;
		// Indexing never inserts, unlike std::map: a missing key is fatal even on the left of an
		// assignment.
		EXPECT_DEATH(Map[5] = 1, "The key is not in the map");
	}

	TEST(TSet, InsertionOrderMembershipAndCaseInsensitiveStrings)
	{
		TSet<FString> Set;
		// Starts as true so that the false below must come from Add.
		bool bAlready = true;
		Set.Add(TEXT("Banana"), &bAlready);
		EXPECT_FALSE(bAlready);
		Set.Add(TEXT("apple"));
		Set.Add(TEXT("cherry"));
		// The member count stays at 3, but the stored element takes the new spelling while keeping
		// its first position.
		Set.Add(TEXT("BANANA"), &bAlready);
		EXPECT_TRUE(bAlready);
		EXPECT_EQ(Set.Num(), 3);
		EXPECT_TRUE(Set.Contains(TEXT("APPLE")));
		ASSERT_NE(Set.Find(TEXT("banana")), nullptr);
		EXPECT_TRUE(Set.Find(TEXT("banana"))->Equals(TEXT("BANANA"), ESearchCase::CaseSensitive));
		EXPECT_EQ(Set.Remove(TEXT("Apple")), 1);
		// Goes to the end, not into the place freed by "apple".
		Set.Add(TEXT("date"));
		const TArray<FString> Items = Set.Array();
		ASSERT_EQ(Items.Num(), 3);
		EXPECT_TRUE(Items[0].Equals(TEXT("BANANA")));
		EXPECT_TRUE(Items[1].Equals(TEXT("cherry")));
		EXPECT_TRUE(Items[2].Equals(TEXT("date")));

		// The second 5 is dropped and the first keeps its place, giving {5, 1, 3}.
		TSet<int32> Numbers = {5, 1, 5, 3};
		EXPECT_EQ(Numbers.Array(), (TArray<int32>{5, 1, 3}));
		for (auto It = Numbers.CreateIterator(); It; ++It)
		{
			if (*It == 1)
			{
				It.RemoveCurrent();
			}
		}
		EXPECT_EQ(Numbers.Array(), (TArray<int32>{5, 3}));
		// 3 is already present and does not move; only 7 is appended.
		Numbers.Append(TArray<int32>{3, 7});
		EXPECT_EQ(Numbers.Array(), (TArray<int32>{5, 3, 7}));
		Numbers.Empty();
		EXPECT_FALSE(Numbers.Contains(5));

		// Pointers hash by address with the alignment bits dropped; many of them
		// still find their own entries.
		TArray<TUniquePtr<int32>> Storage;
		TSet<int32*> Pointers;
		for (int32 Index = 0; Index < 1000; ++Index)
		{
			// The set keeps raw addresses of heap integers. Growth of Storage moves the owning
			// pointers but not the integers, so the addresses stay valid as long as Storage lives.
			Pointers.Add(Storage.Add_GetRef(MakeUnique<int32>(Index)).Get());
		}
		EXPECT_EQ(Pointers.Num(), 1000);
		for (const TUniquePtr<int32>& Owner : Storage)
		{
			EXPECT_TRUE(Pointers.Contains(Owner.Get()));
		}
	}
}
