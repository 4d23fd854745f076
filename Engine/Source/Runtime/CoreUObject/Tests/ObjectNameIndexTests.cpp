// The object table's index by outer and name, driven through the calls that
// change it (making, renaming, re-keying onto a taken name, destroying) and
// checked after every step against a plain map of what each key should find.
#include "ReflectionTestTypes.h"
#include "UObject/ObjectTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <tuple>
#include <vector>

namespace
{
	// Orders keys by outer address, then by the name's comparison index and number. Names that
	// differ only in case share a comparison index, so "C" and "c" are one key here, as they are
	// in the table under test.
	struct FKey
	{
		const UObject* Outer;
		FName Name;
		bool operator<(const FKey& Other) const
		{
			return std::make_tuple(Outer, Name.GetComparisonIndex(), Name.GetNumber()) < std::make_tuple(Other.Outer, Other.Name.GetComparisonIndex(), Other.Name.GetNumber());
		}
	};

	// Reads the key an object has at this moment. Callers that are about to change the object must
	// take the key first, since the old one can't be read back afterwards.
	FKey KeyOf(const UObject* Object)
	{
		return FKey{Object->GetOuter(), Object->GetFName()};
	}

	// Objects of one case, each rooted while the case holds it, and the object
	// each key should find.
	class FIndexModel
	{
	public:
		// The case number goes into the package paths, so case 3 works under
		// /Game/NameIndex/Case3_0 to Case3_3 and meets no other case's keys.
		explicit FIndexModel(int32 CaseIndex)
		{
			for (int32 i = 0; i < NumOuters; ++i)
			{
				FString Path = TEXT("/Game/NameIndex/Case");
				Path.AppendInt(CaseIndex);
				Path += TEXT("_");
				Path.AppendInt(i);
				Outers[i] = CreatePackage(*Path);
				Outers[i]->AddToRoot();
			}
		}

		~FIndexModel()
		{
			// Objects in Doomed lost their root in Destroy already, so only Live and the outers
			// are left to release before the collection.
			for (UObject* Object : Live)
			{
				Object->RemoveFromRoot();
			}
			for (UPackage* Outer : Outers)
			{
				Outer->RemoveFromRoot();
			}
			CollectGarbage();
		}

		static constexpr int32 NumOuters = 4;
		UPackage* Outers[NumOuters] = {};
		// Every object made and not yet destroyed, including those whose key another object took.
		std::vector<UObject*> Live;

		UObject* Make(int32 Outer, const TCHAR* Name)
		{
			const FKey Key{Outers[Outer], FName(Name)};
			// A taken name: the object that had it steps aside under a unique one.
			auto Taken = Expected.find(Key);
			// Looked up before NewObject, because that call changes the name of the object found
			// here.
			UObject* Previous = Taken != Expected.end() ? Taken->second : nullptr;
			UObject* Object = NewObject<UTestOther>(Outers[Outer], FName(Name));
			Object->AddToRoot();
			Live.push_back(Object);
			if (Previous)
			{
				EXPECT_NE(KeyOf(Previous).Name, Key.Name);
				// The displaced object must be findable under whatever name it was given, so it
				// gets an entry of its own before the new object overwrites the old one.
				Expected[KeyOf(Previous)] = Previous;
			}
			Expected[Key] = Object;
			return Object;
		}

		// Through the rename call, which refuses a name another object holds.
		void Rename(UObject* Object, int32 Outer, const TCHAR* Name)
		{
			// Taken before the call, which overwrites it on success.
			const FKey Old = KeyOf(Object);
			const FKey Key{Outers[Outer], FName(Name)};
			auto Holder = Expected.find(Key);
			// An object doesn't block itself: renaming it to the name it already holds counts as
			// free and must succeed.
			const bool bTaken = Holder != Expected.end() && Holder->second != Object;
			EXPECT_EQ(Object->Rename(Name, Outers[Outer]), !bTaken);
			if (!bTaken)
			{
				// Forget comes before the new entry. If both keys are equal, the other order would
				// erase the entry just written.
				Forget(Object, Old);
				Expected[Key] = Object;
			}
		}

		// Straight onto a key, taking it from the object that holds it, which
		// stays alive under that key and is no longer found.
		void Rekey(UObject* Object, int32 Outer, const TCHAR* Name)
		{
			const FKey Old = KeyOf(Object);
			FVeskObjectInternals::SetOuterAndName(Object, Outers[Outer], FName(Name));
			Forget(Object, Old);
			// Overwrites the previous holder's entry. That holder stays in Live, where Check
			// expects a lookup of its key not to return it.
			Expected[KeyOf(Object)] = Object;
		}

		// Dropped from the root; gone at the next Collect.
		void Destroy(UObject* Object)
		{
			// Expected stays as it is until Collect: the object still exists, still holds its
			// name, and can still be moved aside by a Make.
			Object->RemoveFromRoot();
			Doomed.push_back(Object);
			std::erase(Live, Object);
		}

		void Collect()
		{
			// The keys are copied out because the objects can't be asked for them once collected.
			std::vector<FKey> Keys;
			for (UObject* Object : Doomed)
			{
				Keys.push_back(KeyOf(Object));
				Forget(Object, Keys.back());
			}
			CollectGarbage();
			for (const FKey& Key : Keys)
			{
				// A key that still has an entry belongs to another object, and Check covers it.
				// Otherwise nothing may be found, even if a live object that once lost this key
				// still carries it.
				if (!Expected.count(Key))
				{
					EXPECT_EQ(FVeskObjectInternals::FindFast(Key.Outer, Key.Name), nullptr) << "a destroyed object's key";
				}
			}
			Doomed.clear();
		}

		// Every key finds its object; a live object whose key another took is
		// not found, and a name never given finds nothing.
		void Check() const
		{
			for (const auto& [Key, Object] : Expected)
			{
				// A failed assert leaves only Check, not the case that called it, so a loop that
				// should stop has to ask for HasFatalFailure itself.
				ASSERT_EQ(FVeskObjectInternals::FindFast(Key.Outer, Key.Name), Object) << VeskStringToUtf8(Key.Name.ToString());
			}
			for (UObject* Object : Live)
			{
				const auto It = Expected.find(KeyOf(Object));
				// Tested in both directions: a holder must be found, and an object without an
				// entry must not be, though its key may well find the one that took it.
				const bool bHolds = It != Expected.end() && It->second == Object;
				EXPECT_EQ(FVeskObjectInternals::FindFast(Object->GetOuter(), Object->GetFName()) == Object, bHolds);
			}
			for (UPackage* Outer : Outers)
			{
				EXPECT_EQ(FVeskObjectInternals::FindFast(Outer, FName(TEXT("NeverGiven"))), nullptr);
			}
		}

	private:
		void Forget(const UObject* Object, const FKey& Key)
		{
			auto It = Expected.find(Key);
			// Erases only an entry that still names this object. Without that test, moving or
			// destroying a displaced object would drop the entry of the one that displaced it.
			if (It != Expected.end() && It->second == Object)
			{
				Expected.erase(It);
			}
		}

		std::map<FKey, UObject*> Expected;
		std::vector<UObject*> Doomed;
	};

	// Returns by value. A pointer taken from the result with * lasts until the end of the full
	// expression, which covers the call it is passed to.
	FString Numbered(const TCHAR* Base, int32 Index)
	{
		FString Name = Base;
		Name.AppendInt(Index);
		return Name;
	}

	struct FIndexCase
	{
		const char* Name;
		std::function<void(FIndexModel&)> Run;
	};

	const FIndexCase IndexCases[] = {
		{"many objects, the table growing under them",
			[](FIndexModel& M)
			{
				for (int32 i = 0; i < 5000; ++i)
				{
					// 2500 distinct names under each of the first two outers.
					M.Make(i % 2, *Numbered(TEXT("Many"), i));
				}
				M.Check();
			}},
		{"the same names under different outers",
			[](FIndexModel& M)
			{
				for (int32 Outer = 0; Outer < FIndexModel::NumOuters; ++Outer)
				{
					M.Make(Outer, TEXT("Shared"));
					M.Make(Outer, TEXT("Twin"));
				}
				M.Check();
				// Live holds Shared and Twin for outer 0, then for outer 1, so index 2 is outer
				// 1's Shared. The other three Shared objects must still be found.
				M.Destroy(M.Live[2]);
				M.Collect();
				M.Check();
			}},
		{"a rename moves the key; a taken name is refused",
			[](FIndexModel& M)
			{
				UObject* A = M.Make(0, TEXT("A"));
				M.Make(0, TEXT("B"));
				M.Rename(A, 1, TEXT("C"));
				M.Check();
				EXPECT_EQ(FVeskObjectInternals::FindFast(M.Outers[0], FName(TEXT("A"))), nullptr);
				// Refused, as the second object holds B under outer 0. A stays at C under outer 1.
				M.Rename(A, 0, TEXT("B"));
				M.Check();
				M.Rename(A, 1, TEXT("c")); // names ignore case: its own key
				M.Check();
			}},
		{"a new object of a taken name; the old one steps aside",
			[](FIndexModel& M)
			{
				M.Make(2, TEXT("Taken"));
				M.Make(2, TEXT("Taken"));
				M.Make(2, TEXT("Taken"));
				M.Check();
			}},
		{"a re-key onto a taken key, then the replaced object destroyed, then the replacing one",
			[](FIndexModel& M)
			{
				UObject* Replaced = M.Make(0, TEXT("X"));
				UObject* Replacing = M.Make(1, TEXT("Y"));
				M.Rekey(Replacing, 0, TEXT("X"));
				M.Check();
				EXPECT_EQ(FVeskObjectInternals::FindFast(M.Outers[0], FName(TEXT("X"))), Replacing);
				// Both objects carry the key X at this point. Removing the one that lost it must
				// leave the other's entry in place.
				M.Destroy(Replaced);
				M.Collect();
				M.Check();
				EXPECT_EQ(FVeskObjectInternals::FindFast(M.Outers[0], FName(TEXT("X"))), Replacing);
				M.Destroy(Replacing);
				M.Collect();
				M.Check();
			}},
		{"erasing from long runs, then finding the others",
			[](FIndexModel& M)
			{
				for (int32 i = 0; i < 3000; ++i)
				{
					M.Make(i % FIndexModel::NumOuters, *Numbered(TEXT("Run"), i));
				}
				for (int32 Step : {3, 2})
				{
					// Destroy shortens Live while the index advances, so a step of 3 takes one
					// object in four: 750 of 3000, those under outer 0. The step of 2 then takes
					// one in three of the remaining 2250, again 750, those under outer 1.
					for (size_t i = 0; i < M.Live.size(); i += Step)
					{
						M.Destroy(M.Live[i]);
					}
					M.Collect();
					M.Check();
				}
				while (!M.Live.empty())
				{
					M.Destroy(M.Live.back());
				}
				M.Collect();
				M.Check();
			}},
		{"a seeded mix of everything",
			[](FIndexModel& M)
			{
				// A fixed seed repeats the same sequence on each run, so a failure can be
				// reproduced.
				std::mt19937 Random(23);
				auto Pick = [&Random](int32 N) { return int32(Random() % uint32(N)); };
				for (int32 Round = 0; Round < 20 && !testing::Test::HasFatalFailure(); ++Round)
				{
					for (int32 Step = 0; Step < 200; ++Step)
					{
						// 150 names under 4 outers make 600 keys for 4000 steps, so names collide
						// often.
						const FString Name = Numbered(TEXT("Mix"), Pick(150));
						const int32 Outer = Pick(FIndexModel::NumOuters);
						// With nothing alive the step must be a Make: the other calls need an
						// object, and Pick can't take 0.
						const int32 What = M.Live.empty() ? 0 : Pick(10);
						UObject* Some = M.Live.empty() ? nullptr : M.Live[Pick(int32(M.Live.size()))];
						// Out of ten draws, five make, two rename, one re-keys and two destroy.
						if (What < 5)
						{
							M.Make(Outer, *Name);
						}
						else if (What < 7)
						{
							M.Rename(Some, Outer, *Name);
						}
						else if (What < 8)
						{
							M.Rekey(Some, Outer, *Name);
						}
						else
						{
							M.Destroy(Some);
						}
					}
					M.Collect();
					M.Check();
				}
			}},
	};
}

TEST(CoreUObjectNameIndex, EveryKeyFindsItsObjectThroughChangesAndRemovals)
{
	int32 Index = 0;
	for (const FIndexCase& Case : IndexCases)
	{
		SCOPED_TRACE(Case.Name);
		// Built afresh for each case and destroyed at the end of the turn, which collects the
		// case's objects before the next one starts.
		FIndexModel Model(Index++);
		Case.Run(Model);
	}
}
