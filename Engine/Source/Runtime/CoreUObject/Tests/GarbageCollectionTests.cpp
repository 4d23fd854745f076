/*
 * Checks which objects a collection frees, and what becomes of the pointers and delegates that
 * referred to them. A table of scenarios builds small object graphs, and one loop collects twice
 * for each: once with the holder in place and once after it has been released. The later tests
 * look at cleared references, reused slots, the order of destruction, collections during
 * construction, keep flags and native delegates. The object table and root set are shared by the
 * whole process, so a test has to give up what it rooted, and several start with a collection to
 * remove leftovers.
 */
#include "ReflectionTestTypes.h"
#include "FatalTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
	// Not a UObject itself: it keeps Held alive by reporting it to the collector for as long as
	// the referencer exists.
	class FTestReferencer : public FGCObject
	{
	public:
		UTestNode* Held = nullptr;
		virtual void AddReferencedObjects(FReferenceCollector& Collector) override { Collector.AddReferencedObject(Held); }
		virtual FString GetReferencerName() const override { return TEXT("FTestReferencer"); }
	};

	// A rooted holder for the cases that reach the target from a root.
	UTestNode* MakeRootedHolder()
	{
		// The caller has to unroot the holder, or it and what it refers to would live on into
		// later tests.
		UTestNode* Holder = NewObject<UTestNode>();
		Holder->AddToRoot();
		return Holder;
	}

	struct FScenario
	{
		const char* Name;
		// Tells whether the target outlives the first collection, while its holder is still in
		// place.
		bool bSurvives;
		// Builds the graph; returns the target and anything to undo afterwards.
		std::function<UObject*(std::function<void()>& Undo)> Build;
	};

	const FScenario Scenarios[] = {
		{"unreferenced", false, [](auto&) { return NewObject<UTestNode>(); }},
		{"registered pointer field", true,
			[](auto& Undo)
			{
				UTestNode* Holder = MakeRootedHolder();
				Undo = [Holder] { Holder->RemoveFromRoot(); };
				return Holder->Next = NewObject<UTestNode>();
			}},
		{"TArray of TObjectPtr field", true,
			[](auto& Undo)
			{
				UTestNode* Holder = MakeRootedHolder();
				Undo = [Holder] { Holder->RemoveFromRoot(); };
				Holder->Children.Add(NewObject<UTestNode>());
				// The empty entry makes sure that marking copes with null inside an array.
				Holder->Children.Add(nullptr);
				return Holder->Children[0].Get();
			}},
		{"TMap value field", true,
			[](auto& Undo)
			{
				UTestNode* Holder = MakeRootedHolder();
				Undo = [Holder] { Holder->RemoveFromRoot(); };
				return Holder->ByName.Add(TEXT("k"), NewObject<UTestNode>());
			}},
		{"object field inside a struct field", true,
			[](auto& Undo)
			{
				UTestNode* Holder = MakeRootedHolder();
				Undo = [Holder] { Holder->RemoveFromRoot(); };
				return Holder->Inner.Node = NewObject<UTestNode>();
			}},
		{"struct inside an array field", true,
			[](auto& Undo)
			{
				UTestNode* Holder = MakeRootedHolder();
				Undo = [Holder] { Holder->RemoveFromRoot(); };
				Holder->Inners.AddDefaulted(2);
				// The node hangs on the second element, so a walk that stopped after the first
				// would lose it.
				return Holder->Inners[1].Node = NewObject<UTestNode>();
			}},
		{"AddReferencedObjects hook", true,
			[](auto& Undo)
			{
				UTestNode* Holder = MakeRootedHolder();
				Undo = [Holder] { Holder->RemoveFromRoot(); };
				// Hidden is reached through the AddReferencedObjects hook of the class, not
				// through a registered field.
				return Holder->Hidden = NewObject<UTestNode>();
			}},
		{"chain of three from a root", true,
			[](auto& Undo)
			{
				UTestNode* Holder = MakeRootedHolder();
				Undo = [Holder] { Holder->RemoveFromRoot(); };
				Holder->Next = NewObject<UTestNode>();
				Holder->Next->Next = NewObject<UTestNode>();
				// Three links from the root: marking has to go on from each object it finds.
				return Holder->Next->Next->Next = NewObject<UTestNode>();
			}},
		{"outer of a rooted object", true,
			[](auto& Undo)
			{
				UTestNode* Outer = NewObject<UTestNode>();
				UTestNode* Inner = NewObject<UTestNode>(Outer);
				Inner->AddToRoot();
				Undo = [Inner] { Inner->RemoveFromRoot(); };
				// The target is the unrooted outer. It stays because an object holds on to its
				// outer.
				return Outer;
			}},
		{"inner of a rooted outer, unreferenced", false,
			[](auto& Undo)
			{
				UTestNode* Outer = MakeRootedHolder();
				Undo = [Outer] { Outer->RemoveFromRoot(); };
				// The reverse does not hold: an outer does not keep its inner objects alive.
				return NewObject<UTestNode>(Outer);
			}},
		{"root set", true,
			[](auto& Undo)
			{
				UTestNode* Node = MakeRootedHolder();
				Undo = [Node] { Node->RemoveFromRoot(); };
				return Node;
			}},
		{"FGCObject", true,
			[](auto& Undo)
			{
				auto Referencer = std::make_shared<FTestReferencer>();
				Referencer->Held = NewObject<UTestNode>();
				// The body is empty on purpose. The capture is the last owner of the referencer
				// once Build has returned, so clearing Undo destroys it and lets go of the node.
				Undo = [Referencer] {};
				return Referencer->Held;
			}},
		{"TStrongObjectPtr", true,
			[](auto& Undo)
			{
				auto Strong = std::make_shared<TStrongObjectPtr<UTestNode>>(NewObject<UTestNode>());
				// Works through its capture as well: dropping it destroys the strong pointer.
				Undo = [Strong] {};
				return Strong->Get();
			}},
		{"RF_Standalone", true,
			[](auto& Undo)
			{
				UTestNode* Node = NewObject<UTestNode>(GetTransientPackage(), NAME_None, RF_Standalone);
				// The flag alone keeps the object, without any reference, so taking it away is
				// enough to release the node.
				Undo = [Node] { Node->ClearFlags(RF_Standalone); };
				return Node;
			}},
		{"root provider", true,
			[](auto& Undo)
			{
				UTestNode* Node = NewObject<UTestNode>();
				// The provider adds its own roots when a collection asks for them. The captured
				// raw pointer stays good because the provider itself keeps the node alive until it
				// is removed by its handle.
				const int32 Handle = FVeskGC::AddRootProvider([Node](TArray<UObject*>& Out) { Out.Add(Node); });
				Undo = [Handle] { FVeskGC::RemoveRootProvider(Handle); };
				return Node;
			}},
		{"only a weak pointer", false,
			[](auto& Undo)
			{
				UTestNode* Holder = MakeRootedHolder();
				Undo = [Holder] { Holder->RemoveFromRoot(); };
				// The holder is rooted, but its weak pointer does not count as a reference.
				return (Holder->Weak = NewObject<UTestNode>()).Get();
			}},
		{"cycle not reachable from a root", false,
			[](auto&)
			{
				UTestNode* A = NewObject<UTestNode>();
				UTestNode* B = NewObject<UTestNode>();
				A->Next = B;
				B->Next = A;
				// A and B refer to each other, which would keep both alive under reference
				// counting. Here it counts only whether a root leads to them.
				B->Children.Add(A);
				return A;
			}},
		{"referenced but marked as garbage", false,
			[](auto& Undo)
			{
				UTestNode* Holder = MakeRootedHolder();
				Undo = [Holder] { Holder->RemoveFromRoot(); };
				Holder->Next = NewObject<UTestNode>();
				// The mark outweighs the reference from a rooted holder.
				Holder->Next->MarkAsGarbage();
				return Holder->Next;
			}},
	};
}

TEST(CoreUObjectGarbageCollection, ReachabilityDecidesWhatIsFreed)
{
	for (const FScenario& Scenario : Scenarios)
	{
		SCOPED_TRACE(Scenario.Name);
		std::function<void()> Undo;
		UObject* Target = Scenario.Build(Undo);
		// After the collection Target may point to freed memory, so survival is read from this
		// weak pointer.
		TWeakObjectPtr<UObject> Weak = Target;
		// A target marked as garbage is already invalid here although it has not been freed, hence
		// the second condition.
		ASSERT_TRUE(Weak.IsValid() || Target->IsGarbage());

		CollectGarbage();
		EXPECT_EQ(Weak.IsValid(), Scenario.bSurvives);
		// Passing true also returns objects that are marked but still in memory, so null here
		// means that the target is really gone.
		EXPECT_EQ(Weak.Get(true) != nullptr, Scenario.bSurvives);
		if (Scenario.bSurvives)
		{
			// The survivor is whole (AddressSanitizer would catch a freed one).
			EXPECT_FALSE(Target->GetName().IsEmpty());
			EXPECT_EQ(Target->GetClass(), UTestNode::StaticClass());
		}
		if (Undo)
		{
			Undo();
			Undo = nullptr; // drops what the scenario captured
		}
		// With the holder released, the survivors must go as well, which shows that it was the
		// tested reference that kept them.
		CollectGarbage();
		EXPECT_FALSE(Weak.IsValid()) << "freed once nothing holds it";
	}
}

TEST(CoreUObjectGarbageCollection, ReferencesToGarbageAreClearedAndWeakPointersExpire)
{
	UTestNode* Holder = MakeRootedHolder();
	UTestNode* Doomed = NewObject<UTestNode>();
	Holder->Next = Doomed;
	Holder->Children.Add(Doomed);
	Holder->ByName.Add(TEXT("d"), Doomed);
	Holder->Inner.Node = Doomed;
	Holder->Hidden = Doomed;
	TWeakObjectPtr<UTestNode> Weak = Doomed;

	Doomed->MarkAsGarbage();
	EXPECT_FALSE(IsValid(Doomed));
	EXPECT_EQ(Weak.Get(), nullptr);
	// Between the mark and the collection the object still exists: a plain Get hides it, while
	// Get(true) returns it.
	EXPECT_EQ(Weak.Get(true), Doomed);
	// With false a marked object does not count as stale, because it is still in memory. The
	// default call counts it.
	EXPECT_FALSE(Weak.IsStale(false));
	EXPECT_TRUE(Weak.IsStale());

	CollectGarbage();
	EXPECT_EQ(Holder->Next, nullptr);
	// The array keeps its length. The entry becomes null and is not removed, so loops over such
	// arrays have to expect null.
	ASSERT_EQ(Holder->Children.Num(), 1);
	EXPECT_EQ(Holder->Children[0].Get(), nullptr);
	// FindRef also gives null for a missing key, so this does not tell whether the entry itself is
	// still in the map.
	EXPECT_EQ(Holder->ByName.FindRef(TEXT("d")), nullptr);
	EXPECT_EQ(Holder->Inner.Node, nullptr);
	EXPECT_EQ(Holder->Hidden, nullptr);
	EXPECT_EQ(Weak.Get(true), nullptr);
	EXPECT_TRUE(Weak.IsStale(false));
	Holder->RemoveFromRoot();
}

TEST(CoreUObjectGarbageCollection, AFreedSlotReusedByANewObjectDoesNotRevivePointers)
{
	// Frees leftovers now, so that the next collection does not release other slots which New
	// could take instead of Old's.
	CollectGarbage();
	UTestNode* Old = NewObject<UTestNode>();
	const int32 OldIndex = Old->GetUniqueID();
	TWeakObjectPtr<UTestNode> Weak = Old;
	FWeakObjectPtr Untyped = Old;
	const uint32 HashBefore = GetTypeHash(Weak);
	CollectGarbage();
	EXPECT_FALSE(Weak.IsValid());

	UTestNode* New = NewObject<UTestNode>();
	ASSERT_EQ(New->GetUniqueID(), OldIndex) << "the test needs the slot to be reused";
	// New has the same index as Old, so a weak pointer has to compare more than the index, or it
	// would now return the wrong object.
	EXPECT_EQ(Weak.Get(), nullptr);
	EXPECT_EQ(Untyped.Get(), nullptr);
	EXPECT_TRUE(Weak.IsStale());
	// The hash stays the same after the object dies; otherwise a map with weak pointers as keys
	// could not find its entries again.
	EXPECT_EQ(GetTypeHash(Weak), HashBefore);
	TWeakObjectPtr<UTestNode> ToNew = New;
	EXPECT_EQ(ToNew.Get(), New);
	EXPECT_NE(GetTypeHash(ToNew), HashBefore);
	// Two pointers that no longer point anywhere compare equal, as in the engine.
	EXPECT_TRUE(Weak == TWeakObjectPtr<UTestNode>());
	EXPECT_FALSE(ToNew == Weak);
	EXPECT_TRUE(ToNew == New);
	ToNew.Reset();
	EXPECT_TRUE(ToNew.IsExplicitlyNull());
	// A reset pointer is empty by choice. Stale means that it once referred to an object which is
	// now gone.
	EXPECT_FALSE(ToNew.IsStale());
}

TEST(CoreUObjectGarbageCollection, EveryUnreachableObjectBeginsDestroyBeforeAnyFinishes)
{
	// Leftovers from earlier tests would add their own lines to the log.
	CollectGarbage();
	UTestNode* A = NewObject<UTestNode>(GetTransientPackage(), TEXT("DestroyA"));
	UTestNode* B = NewObject<UTestNode>(GetTransientPackage(), TEXT("DestroyB"));
	A->Next = B;
	UTestNode::DestroyLog().Reset();
	CollectGarbage();
	TArray<FString> Log = UTestNode::DestroyLog();
	// Two objects with two steps each make four lines. The checks fix the order of the steps but
	// not whether A or B goes first.
	ASSERT_EQ(Log.Num(), 4);
	EXPECT_TRUE(Log[0].StartsWith(TEXT("Begin:")));
	EXPECT_TRUE(Log[1].StartsWith(TEXT("Begin:")));
	EXPECT_TRUE(Log[2].StartsWith(TEXT("Finish:")));
	EXPECT_TRUE(Log[3].StartsWith(TEXT("Finish:")));
	EXPECT_TRUE(Log.Contains(TEXT("Finish:DestroyA")));
	EXPECT_TRUE(Log.Contains(TEXT("Finish:DestroyB")));
	// The names are free again.
	EXPECT_EQ(FindObject<UTestNode>(GetTransientPackage(), TEXT("DestroyA")), nullptr);
}

TEST(CoreUObjectGarbageCollection, CollectingWhileAnObjectIsMadeDoesNothing)
{
	CollectGarbage();
	TWeakObjectPtr<UTestNode> Bystander = NewObject<UTestNode>();
	UTestCollectsWhileMade* Made = NewObject<UTestCollectsWhileMade>();
	// Only a weak pointer refers to Bystander, so a collection that really ran while Made was
	// being built would have freed it.
	EXPECT_TRUE(Bystander.IsValid());
	ASSERT_NE(Made->MadeInConstructor, nullptr);
	EXPECT_EQ(Made->MadeInConstructor->GetOuter(), Made);
	Made->AddToRoot();
	CollectGarbage();
	// Outside construction the same call works again: Bystander goes, while the object made in the
	// constructor stays with the rooted Made.
	EXPECT_FALSE(Bystander.IsValid());
	EXPECT_TRUE(IsValid(Made->MadeInConstructor));
	Made->RemoveFromRoot();
}

TEST(CoreUObjectGarbageCollection, KeepFlagsKeepObjectsForOneCollection)
{
	TWeakObjectPtr<UTestNode> Kept = NewObject<UTestNode>(GetTransientPackage(), NAME_None, RF_Transactional);
	// The flags count for this call alone. The next collection passes none and frees the same
	// object.
	CollectGarbage(RF_Transactional);
	EXPECT_TRUE(Kept.IsValid());
	CollectGarbage();
	EXPECT_FALSE(Kept.IsValid());
}

TEST(CoreUObjectGarbageCollectionDeathTest, RootedObjectsCannotBeMarkedAsGarbage)
{
	UTestNode* Node = MakeRootedHolder();
	// The failing call runs in a child process, so Node is still rooted here and has to be
	// released afterwards. The .* stands for the generated object name.
	EXPECT_CHECK_FAILS(Node->MarkAsGarbage(), "MarkAsGarbage of TestNode .* which is in the root set");
	Node->RemoveFromRoot();
}

TEST(CoreUObjectGarbageCollection, NativeDelegatesSkipUObjectsThatAreGone)
{
	DECLARE_DELEGATE(FNative);
	DECLARE_MULTICAST_DELEGATE_TwoParams(FNativeMulti, const TArray<FString>&, FString);

	UTestBase* Alive = NewObject<UTestBase>();
	Alive->AddToRoot();
	UTestBase* Gone = NewObject<UTestBase>();

	FNative Single;
	Single.BindUObject(Gone, &UTestBase::OnPing);
	FNativeMulti Multi;
	Multi.AddUObject(Alive, &UTestBase::OnLines);
	Multi.AddUObject(Gone, &UTestBase::OnLines);
	EXPECT_TRUE(Single.IsBound());

	Gone->MarkAsGarbage();
	// The mark is enough to stop the call, before any memory is freed.
	EXPECT_FALSE(Single.ExecuteIfBound());
	CollectGarbage();
	// Now the object is gone, so the delegate has to notice this without touching it.
	EXPECT_FALSE(Single.ExecuteIfBound());
	Multi.Broadcast(TArray<FString>{TEXT("a")}, TEXT("m"));
	// One line was sent to two bindings, and only the living object receives it.
	ASSERT_EQ(Alive->Received.Num(), 1);
	EXPECT_EQ(Alive->Received[0], Alive->GetName() + TEXT(":a/m"));
	Alive->RemoveFromRoot();
}
