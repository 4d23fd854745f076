/*
 * Exercises the pointer, callable and optional templates of Core and checks who owns an object and
 * when it dies. FNode counts its living instances in one static counter shared by the
 * shared-pointer, unique-pointer and template tests, so each of them has to destroy what it makes
 * before it ends, or a later count is off. FLeaf derives from FNode so that conversions between
 * base and derived handles can be checked. Misuse that ends the process, such as calling an unset
 * function, is checked in separate death tests.
 */
#include "Containers/Map.h"
#include "Containers/UnrealString.h"
#include "Misc/Optional.h"
#include "Templates/Function.h"
#include "Templates/SharedPointer.h"
#include "Templates/UniquePtr.h"

#include <gtest/gtest.h>

namespace
{
	struct FNode : public TSharedFromThis<FNode>
	{
		// Raised by the constructor and lowered by the virtual destructor, so it also balances
		// when an FLeaf is destroyed through an FNode handle.
		static inline int32 Live = 0;
		int32 Value;
		explicit FNode(int32 InValue = 0) : Value(InValue) { ++Live; }
		virtual ~FNode() { --Live; }
	};

	struct FLeaf : public FNode
	{
		using FNode::FNode;
		// The inherited base is TSharedFromThis<FNode>, so AsShared gives an FNode reference;
		// SharedThis casts it back to the type of the pointer passed in.
		TSharedRef<FLeaf> Self() { return SharedThis(this); }
	};

	TEST(SharedPointers, OwnershipWeakExpiryAndSharedFromThis)
	{
		TWeakPtr<FNode> Weak;
		{
			TSharedRef<FLeaf> Leaf = MakeShared<FLeaf>(7);
			TSharedPtr<FNode> Base = Leaf;
			Weak = Base;
			// Leaf and Base are the two owners. Weak observes the object without adding to the
			// count.
			EXPECT_EQ(Leaf.GetSharedReferenceCount(), 2);
			EXPECT_TRUE(Weak.IsValid());
			EXPECT_EQ(Weak.Pin()->Value, 7);

			TSharedRef<FNode> FromThis = Base->AsShared();
			EXPECT_EQ(FromThis, Leaf);
			TSharedRef<FLeaf> Derived = Leaf->Self();
			EXPECT_EQ(&Derived.Get(), &Leaf.Get());
			EXPECT_EQ(Base->AsWeak().Pin(), Base);

			TSharedPtr<FLeaf> Down = StaticCastSharedPtr<FLeaf>(Base);
			EXPECT_EQ(Down.Get(), &Leaf.Get());
			TSharedPtr<const FNode> ConstView = Base;
			EXPECT_EQ(ConstCastSharedPtr<FNode>(ConstView), Base);
			// Six handles of different static types are in scope here, yet they share one object,
			// so one construction is counted.
			EXPECT_EQ(FNode::Live, 1);
		}
		EXPECT_EQ(FNode::Live, 0);
		EXPECT_FALSE(Weak.IsValid());
		EXPECT_FALSE(Weak.Pin().IsValid());
		EXPECT_EQ(Weak.Pin(), nullptr);

		TSharedPtr<FNode> Raw(new FNode(1));
		// MakeShareable adopts an object already made with new, where MakeShared creates the
		// object itself.
		TSharedPtr<FNode> Shareable = MakeShareable(new FLeaf(2));
		EXPECT_EQ(Shareable->AsShared()->Value, 2) << "MakeShareable still enables AsShared";
		TSharedRef<FNode> AsRef = Raw.ToSharedRef();
		Raw.Reset();
		EXPECT_FALSE(Raw.IsValid());
		EXPECT_TRUE(AsRef->Value == 1);
		// Raw gave up its share in Reset, which leaves AsRef as the sole owner of the node with
		// value 1.
		EXPECT_TRUE(AsRef.IsUnique());

		int32 Deleted = 0;
		{
			// The deleter replaces the default delete, so it has to free P itself. It writes to
			// Deleted by reference, which is why Deleted is declared outside the block that ends
			// Custom.
			TSharedPtr<int32> Custom = MakeShareable(new int32(3), [&Deleted](int32* P) {
				++Deleted;
				delete P;
			});
		}
		EXPECT_EQ(Deleted, 1);

		TMap<TSharedPtr<FNode>, int32> ByPointer;
		ByPointer.Add(Shareable, 1);
		EXPECT_TRUE(ByPointer.Contains(Shareable));
		// Keys compare by the address they hold: AsRef points to another node, so it is not found.
		EXPECT_FALSE(ByPointer.Contains(TSharedPtr<FNode>(AsRef)));
		// The leaf is owned by both Shareable and the map key, so both must let go before it dies.
		// Assigning AsRef then frees node 1 and keeps node 4, which leaves one live object until
		// the test ends.
		Shareable.Reset();
		ByPointer.Empty();
		AsRef = MakeShared<FNode>(4);
		EXPECT_EQ(FNode::Live, 1);
	}

	TEST(SharedPointersDeathTest, NullToSharedRefIsFatal)
	{
		// The threadsafe style runs the test program again for the child process instead of
		// continuing from a bare fork.
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		TSharedPtr<FNode> Empty;
		EXPECT_DEATH(Empty.ToSharedRef(), "A TSharedRef cannot be null");
	}

	TEST(UniquePtr, OwnsReleasesAndConvertsToBase)
	{
		{
			TUniquePtr<FLeaf> Leaf = MakeUnique<FLeaf>(5);
			EXPECT_TRUE(Leaf.IsValid());
			TUniquePtr<FNode> Base = MoveTemp(Leaf);
			EXPECT_FALSE(Leaf.IsValid());
			EXPECT_EQ(Base->Value, 5);
			// Release hands over the raw pointer without deleting it, so nothing owns the node
			// until Reset takes it back.
			FNode* Released = Base.Release();
			EXPECT_FALSE(Base.IsValid());
			Base.Reset(Released);
			EXPECT_EQ(FNode::Live, 1);
			// Assigning null deletes the FLeaf through an FNode pointer, which relies on the
			// virtual destructor.
			Base = nullptr;
			EXPECT_EQ(FNode::Live, 0);
		}
		TUniquePtr<int32[]> Buffer = MakeUnique<int32[]>(4);
		EXPECT_EQ(Buffer[3], 0) << "arrays are value-initialized";
	}

	int32 Doubled(int32 X)
	{
		return X * 2;
	}

	TEST(Functions, OwningMoveOnlyAndReferenceCallables)
	{
		TFunction<int32(int32)> Add;
		EXPECT_FALSE(Add);
		int32 Offset = 10;
		Add = [Offset](int32 X) { return X + Offset; };
		ASSERT_TRUE(Add.IsSet());
		TFunction<int32(int32)> Copy = Add;
		EXPECT_EQ(Copy(5), 15);
		Add.Reset();
		EXPECT_FALSE(Add.IsSet());
		EXPECT_EQ(Copy(1), 11) << "a copy owns its own callable";
		int32 (*NullFn)(int32) = nullptr;
		EXPECT_FALSE(TFunction<int32(int32)>(NullFn).IsSet()) << "a null function pointer leaves the function unset";

		// The lambda holds a TUniquePtr and so can't be copied. TFunction needs a copyable
		// callable; TUniqueFunction needs just a movable one.
		TUniqueFunction<int32()> Unique = [Owned = MakeUnique<int32>(42)]() { return *Owned; };
		TUniqueFunction<int32()> Moved = MoveTemp(Unique);
		EXPECT_FALSE(Unique.IsSet());
		EXPECT_EQ(Moved(), 42);
		TUniqueFunction<int32(int32)> FromFunction = Copy;
		EXPECT_EQ(FromFunction(0), 10);
		TUniqueFunction<void(TUniquePtr<int32>)> Sink = [](TUniquePtr<int32> P) { EXPECT_EQ(*P, 9); };
		Sink(MakeUnique<int32>(9));

		int32 Calls = 0;
		auto Counter = [&Calls](int32 Step) { Calls += Step; };
		// TFunctionRef refers to the caller's callable without owning it, so the callable must
		// outlive the call. Steps 1 and 2 reach the same Counter and add up to 3.
		auto RunTwice = [](TFunctionRef<void(int32)> Fn) {
			Fn(1);
			Fn(2);
		};
		RunTwice(Counter);
		EXPECT_EQ(Calls, 3);
		auto Apply = [](TFunctionRef<int32(int32)> Fn, int32 X) { return Fn(X); };
		EXPECT_EQ(Apply(&Doubled, 4), 8);
		EXPECT_EQ(Apply(Doubled, 5), 10);
	}

	TEST(FunctionsDeathTest, CallingAnUnsetFunctionIsFatal)
	{
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		TFunction<void()> Empty;
		EXPECT_DEATH(Empty(), "unbound TFunction");
		TOptional<int32> Unset;
		EXPECT_DEATH(Unset.GetValue(), "unset TOptional");
	}

	TEST(Templates, MoveCopySwapAndExchange)
	{
		FString A(TEXT("a"));
		FString B(TEXT("b"));
		Swap(A, B);
		EXPECT_TRUE(A.Equals(TEXT("b")));
		EXPECT_TRUE(B.Equals(TEXT("a")));
		const FString Old = Exchange(A, FString(TEXT("c")));
		EXPECT_TRUE(Old.Equals(TEXT("b")));
		EXPECT_TRUE(A.Equals(TEXT("c")));
		FString Copy = CopyTemp(A);
		// Copy was taken before this move, so it keeps its text while A is emptied.
		FString Taken = MoveTemp(A);
		EXPECT_TRUE(Copy.Equals(TEXT("c")));
		EXPECT_TRUE(Taken.Equals(TEXT("c")));
		EXPECT_TRUE(A.IsEmpty()) << "a moved-from FString is empty";
		const int32 Table[] = {1, 2, 3, 4};
		static_assert(UE_ARRAY_COUNT(Table) == 4);
		TSharedRef<FNode> Node = MakeShared<FLeaf>(3);
		// The static cast does no run-time check; it is valid because Node was created as an
		// FLeaf.
		EXPECT_EQ(StaticCastSharedRef<FLeaf>(Node)->Self()->Value, 3);
	}

	TEST(Optional, SetResetEmplaceAndCompare)
	{
		TOptional<int32> Value;
		EXPECT_FALSE(Value.IsSet());
		EXPECT_FALSE(Value);
		EXPECT_EQ(Value.Get(-1), -1);
		EXPECT_EQ(Value.GetPtrOrNull(), nullptr);
		Value = 4;
		EXPECT_TRUE(Value);
		EXPECT_EQ(*Value, 4);
		EXPECT_EQ(Value.Get(-1), 4);
		EXPECT_EQ(Value, TOptional<int32>(4));
		// An unset optional differs from a set one whatever the value, while two unset ones
		// compare equal, as checked below.
		EXPECT_FALSE(Value == TOptional<int32>());
		Value.Reset();
		EXPECT_EQ(Value, TOptional<int32>(NullOpt));
		TOptional<TArray<int32>> Array;
		Array.Emplace(TArray<int32>{1, 2});
		EXPECT_EQ(Array->Num(), 2);
	}
}
