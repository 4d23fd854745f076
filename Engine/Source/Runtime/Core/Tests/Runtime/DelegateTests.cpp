/*
 * Exercises single and multicast delegates: binding, calling, rebinding, removal by handle or
 * object, and what happens when a bound object dies. Small recording classes stand in for the
 * three kinds of owner: plain, shared and engine-tracked. Handlers write to vectors, so the tests
 * can compare both which bindings ran and in what order. Several tests change a delegate or
 * destroy its owner from inside a running handler, which the delegate code must survive without
 * touching freed captures or objects.
 */
#include "Delegates/Delegate.h"
#include "Containers/UnrealString.h"
#include "Templates/SharedPointer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A stand-in for an engine object whose liveness the object system knows:
// it provides VeskMakeDelegateWeakRef in its own namespace, as CoreUObject does
// for UObject.
namespace DelegateTestObjects
{
	class FFakeObject
	{
	public:
		// The flag is shared with the weak references and outlives the object, so they can still
		// read it after this has cleared it.
		~FFakeObject() { *Alive = false; }
		int32 Combine(int32 A, int32 B, int32 Payload) { return A * 100 + B * 10 + Payload; }
		void Record(int32 Value) { Calls.push_back(Value); }
		// Allocated apart from the object, since a flag stored inside it would be freed along with
		// it.
		std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
		std::vector<int32> Calls;
	};

	struct FFakeWeakRef
	{
		std::shared_ptr<const bool> Alive;
		bool IsAlive() const { return *Alive; }
	};

	// Copies the flag's shared_ptr and keeps no pointer to Object, so the result can be queried
	// after the object is deleted.
	FFakeWeakRef VeskMakeDelegateWeakRef(const FFakeObject* Object)
	{
		return FFakeWeakRef{Object->Alive};
	}
}

namespace
{
	using DelegateTestObjects::FFakeObject;

	DECLARE_DELEGATE_RetVal_TwoParams(int32, FCombineDelegate, int32, int32);
	DECLARE_DELEGATE_OneParam(FRecordDelegate, int32);
	DECLARE_MULTICAST_DELEGATE_OneParam(FRecordMulticast, int32);

	// Gives each argument its own decimal place, so a swapped or lost argument shows in the
	// result: 1, 2 and payload 7 give 100 + 20 + 7 = 127. The Combine members below use the same
	// formula.
	int32 StaticCombine(int32 A, int32 B, int32 Payload)
	{
		return A * 100 + B * 10 + Payload;
	}

	// Has no means of telling whether it is alive, so a raw binding to it is valid only while the
	// test keeps the object in scope.
	class FPlainObject
	{
	public:
		int32 Combine(int32 A, int32 B, int32 Payload) const { return A * 100 + B * 10 + Payload; }
		void Record(int32 Value) { Calls.push_back(Value); }
		std::vector<int32> Calls;
	};

	// The base class lets a shared reference be recovered from a plain pointer to the object,
	// which the "SPFromThis" case relies on.
	class FSharedObject : public TSharedFromThis<FSharedObject>
	{
	public:
		int32 Combine(int32 A, int32 B, int32 Payload) { return A * 100 + B * 10 + Payload; }
		void Record(int32 Value) { Calls.push_back(Value); }
		std::vector<int32> Calls;
	};

	// Every binding kind with the payload 7 behind the call's arguments (1, 2)
	// must give 127; the owner object is kept alive by the case.
	struct FBindCase
	{
		const char* Name;
		// Creates the owner, stores a strong reference to it in Keep and returns the bound
		// delegate. Keep is a shared_ptr<void> so that one signature fits every owner type; the
		// right deleter is still run.
		std::function<FCombineDelegate(std::shared_ptr<void>& Keep)> Make;
	};

	const FBindCase BindCases[] = {
		{"Static", [](std::shared_ptr<void>&) { return FCombineDelegate::CreateStatic(&StaticCombine, 7); }},
		{"Lambda", [](std::shared_ptr<void>&) { return FCombineDelegate::CreateLambda([](int32 A, int32 B, int32 P) { return A * 100 + B * 10 + P; }, 7); }},
		{"Raw", [](std::shared_ptr<void>& Keep) {
			 auto Object = std::make_shared<FPlainObject>();
			 // Without this the object would be freed when the lambda returns, and the raw binding
			 // would be left dangling.
			 Keep = Object;
			 return FCombineDelegate::CreateRaw(Object.get(), &FPlainObject::Combine, 7);
		 }},
		{"SPRef", [](std::shared_ptr<void>& Keep) {
			 auto Ref = MakeShared<FSharedObject>();
			 // The engine's shared references are a different type from std::shared_ptr, so a copy
			 // of the reference itself is put on the heap and Keep owns that. It holds the object
			 // after the local Ref is gone.
			 Keep = std::make_shared<TSharedRef<FSharedObject>>(Ref);
			 return FCombineDelegate::CreateSP(Ref, &FSharedObject::Combine, 7);
		 }},
		{"SPPtr", [](std::shared_ptr<void>& Keep) {
			 TSharedPtr<FSharedObject> Ptr = MakeShared<FSharedObject>();
			 Keep = std::make_shared<TSharedPtr<FSharedObject>>(Ptr);
			 return FCombineDelegate::CreateThreadSafeSP(Ptr, &FSharedObject::Combine, 7);
		 }},
		{"SPFromThis", [](std::shared_ptr<void>& Keep) {
			 auto Ref = MakeShared<FSharedObject>();
			 Keep = std::make_shared<TSharedRef<FSharedObject>>(Ref);
			 // Passes a plain pointer: the shared ownership has to be found through
			 // TSharedFromThis, which works because Ref already owns the object.
			 return FCombineDelegate::CreateSP(&Ref.Get(), &FSharedObject::Combine, 7);
		 }},
		{"UObject", [](std::shared_ptr<void>& Keep) {
			 auto Object = std::make_shared<FFakeObject>();
			 Keep = Object;
			 return FCombineDelegate::CreateUObject(Object.get(), &FFakeObject::Combine, 7);
		 }},
		{"WeakLambda", [](std::shared_ptr<void>& Keep) {
			 auto Object = std::make_shared<FFakeObject>();
			 Keep = Object;
			 // Object serves just as the lifetime guard here; the lambda does not use it.
			 return FCombineDelegate::CreateWeakLambda(Object.get(), [](int32 A, int32 B, int32 P) { return A * 100 + B * 10 + P; }, 7);
		 }},
	};

	TEST(DelegateSingle, EveryBindingKindPassesPayloadAfterArguments)
	{
		for (const FBindCase& Case : BindCases)
		{
			SCOPED_TRACE(Case.Name);
			// Declared before the delegate, so it is destroyed after it and the owner outlives the
			// binding.
			std::shared_ptr<void> Keep;
			FCombineDelegate Delegate = Case.Make(Keep);
			ASSERT_TRUE(Delegate.IsBound());
			EXPECT_TRUE(Delegate.GetHandle().IsValid());
			EXPECT_EQ(Delegate.Execute(1, 2), 127);

			// The Bind* forms give the same binding.
			FCombineDelegate Copy = Delegate;
			// 3 * 100 + 4 * 10 + 7 = 347: the payload is copied along with the binding, and the
			// copy keeps the same handle.
			EXPECT_EQ(Copy.Execute(3, 4), 347);
			EXPECT_EQ(Copy.GetHandle(), Delegate.GetHandle());
		}
	}

	TEST(DelegateSingle, RebindingReplacesTheOldBinding)
	{
		std::vector<std::string> Calls;
		FRecordDelegate Delegate;
		// ExecuteIfBound reports an empty delegate by returning false, whereas Execute asserts on
		// one.
		EXPECT_FALSE(Delegate.ExecuteIfBound(0));

		Delegate.BindLambda([&Calls](int32 V) { Calls.push_back("first " + std::to_string(V)); });
		const FDelegateHandle FirstHandle = Delegate.GetHandle();
		FPlainObject Object;
		Delegate.BindRaw(&Object, &FPlainObject::Record);
		// The handle identifies the binding and not the delegate, so a rebind must bring a new
		// one.
		EXPECT_NE(Delegate.GetHandle(), FirstHandle);
		EXPECT_TRUE(Delegate.ExecuteIfBound(5));
		Delegate.BindLambda([&Calls](int32 V) { Calls.push_back("third " + std::to_string(V)); });
		Delegate.Execute(6);

		// "first" is missing because it was replaced before any successful call, and the object
		// saw just the 5 sent while it was bound.
		EXPECT_EQ(Calls, std::vector<std::string>{"third 6"});
		EXPECT_EQ(Object.Calls, std::vector<int32>{5});

		// A callable with a result may be bound where none is wanted.
		Delegate.BindLambda([&Calls](int32 V) { Calls.push_back("fourth " + std::to_string(V)); return true; });
		Delegate.Execute(8);
		EXPECT_EQ(Calls.back(), "fourth 8");

		Delegate.Unbind();
		EXPECT_FALSE(Delegate.IsBound());
		EXPECT_FALSE(Delegate.ExecuteIfBound(7));
		EXPECT_FALSE(Delegate.GetHandle().IsValid());
	}

	// Each weak kind: bound while the object lives, skipped after it has gone,
	// and never touching the freed object (AddressSanitizer would tell).
	struct FWeakCase
	{
		const char* Name;
		// Binds Delegate, points Count at a counter and fills Kill. Kill stores the number of
		// recorded calls and then destroys the object, so *Count stays 0 until Kill has run.
		std::function<void(FRecordDelegate& Delegate, std::function<void()>& Kill, int32*& Count)> Setup;
	};

	TEST(DelegateSingle, WeakBindingsAreSkippedOnceTheObjectIsGone)
	{
		const FWeakCase Cases[] = {
			{"SP", [](FRecordDelegate& Delegate, std::function<void()>& Kill, int32*& Count) {
				 // Captures are const inside Kill's lambda, so a captured TSharedPtr could not be
				 // reset there. The outer std::shared_ptr makes it reachable as a non-const
				 // object.
				 auto Ref = std::make_shared<TSharedPtr<FSharedObject>>(MakeShared<FSharedObject>());
				 Delegate.BindSP(Ref->ToSharedRef(), &FSharedObject::Record);
				 // Static, because Count is read after Setup has returned. It keeps its value
				 // between runs, hence the reset to 0.
				 static int32 Calls;
				 Calls = 0;
				 Count = &Calls;
				 // The count must be read before Reset, which frees the object that holds it.
				 Kill = [Ref] { Calls = static_cast<int32>((*Ref)->Calls.size()); Ref->Reset(); };
			 }},
			{"UObject", [](FRecordDelegate& Delegate, std::function<void()>& Kill, int32*& Count) {
				 auto* Object = new FFakeObject();
				 Delegate.BindUObject(Object, &FFakeObject::Record);
				 static int32 Calls;
				 Calls = 0;
				 Count = &Calls;
				 Kill = [Object] { Calls = static_cast<int32>(Object->Calls.size()); delete Object; };
			 }},
			{"WeakLambda", [](FRecordDelegate& Delegate, std::function<void()>& Kill, int32*& Count) {
				 auto* Object = new FFakeObject();
				 static int32 Calls;
				 Calls = 0;
				 Count = &Calls;
				 // The lambda holds a plain pointer that dangles after Kill. Only the liveness
				 // check on Object keeps it from being called then.
				 Delegate.BindWeakLambda(Object, [Object](int32 V) { Object->Record(V); });
				 Kill = [Object] { Calls = static_cast<int32>(Object->Calls.size()); delete Object; };
			 }},
		};
		for (const FWeakCase& Case : Cases)
		{
			SCOPED_TRACE(Case.Name);
			FRecordDelegate Delegate;
			std::function<void()> Kill;
			int32* Count = nullptr;
			Case.Setup(Delegate, Kill, Count);

			EXPECT_TRUE(Delegate.IsBound());
			EXPECT_TRUE(Delegate.ExecuteIfBound(1));
			Kill();
			// Shows that the call before Kill reached the object exactly once.
			EXPECT_EQ(*Count, 1);
			EXPECT_FALSE(Delegate.IsBound());
			// A call that found its object gone must report false, just as if nothing had been
			// bound.
			EXPECT_FALSE(Delegate.ExecuteIfBound(2));
		}
	}

	TEST(DelegateSingle, SharedObjectIsHeldAliveWhileItsHandlerRuns)
	{
		struct FSelfDropping : public TSharedFromThis<FSelfDropping>
		{
			TSharedPtr<FSelfDropping>* Owner = nullptr;
			FString Text = TEXT("still here");
			// Reset drops the test's only strong reference in the middle of the call. Appending to
			// Text afterwards is valid because the delegate holds a strong reference of its own
			// until the handler returns.
			void Run(int32) { Owner->Reset(); Text += TEXT("!"); }
		};
		TSharedPtr<FSelfDropping> Owner = MakeShared<FSelfDropping>();
		Owner->Owner = &Owner;
		FRecordDelegate Delegate;
		Delegate.BindSP(Owner.ToSharedRef(), &FSelfDropping::Run);
		EXPECT_TRUE(Delegate.ExecuteIfBound(1));
		// The object is gone once the call is over, so the delegate's hold on it was temporary and
		// its binding is still a weak one.
		EXPECT_FALSE(Owner.IsValid());
		EXPECT_FALSE(Delegate.IsBound());
	}

	TEST(DelegateSingle, HandlerMayRebindItsOwnDelegate)
	{
		FRecordDelegate Delegate;
		std::vector<int32> Calls;
		// The handler replaces itself and then reads its own captures, so the old callable must
		// stay alive until it returns. Big makes the capture large and gives it heap memory, and
		// its size cancels out: 1 + 64 - 64 = 1.
		Delegate.BindLambda([&Delegate, &Calls, Big = std::string(64, 'x')](int32 V) {
			Delegate.BindLambda([&Calls](int32 W) { Calls.push_back(W * 10); });
			Calls.push_back(V + static_cast<int32>(Big.size()) - 64);
		});
		Delegate.Execute(1);
		Delegate.Execute(2);
		// The first call ran the old handler to its end and recorded 1; the second ran the new one
		// and recorded 2 * 10 = 20.
		EXPECT_EQ(Calls, (std::vector<int32>{1, 20}));
	}

	TEST(DelegateSingleDeathTest, ExecuteOfAnUnboundDelegateAsserts)
	{
		// Runs the child by starting the test program again instead of continuing from a bare
		// fork, which matters if other threads exist.
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		FCombineDelegate Delegate;
		// The empty pattern accepts any error output; what counts is that the process dies.
		EXPECT_DEATH(Delegate.Execute(1, 2), "");
	}

	TEST(DelegateHandle, DefaultIsInvalidAndResetForgets)
	{
		FDelegateHandle Empty;
		EXPECT_FALSE(Empty.IsValid());
		// The tag argument asks for a new unique handle, unlike the default constructor above.
		FDelegateHandle A(FDelegateHandle::GenerateNewHandle);
		FDelegateHandle B(FDelegateHandle::GenerateNewHandle);
		EXPECT_TRUE(A.IsValid());
		EXPECT_NE(A, B);
		FDelegateHandle CopyOfA = A;
		EXPECT_EQ(CopyOfA, A);
		// Clears this copy alone. Afterwards it equals a default handle, so invalid handles
		// compare equal to one another.
		CopyOfA.Reset();
		EXPECT_FALSE(CopyOfA.IsValid());
		EXPECT_EQ(CopyOfA, Empty);
	}

	TEST(DelegateMulticast, BroadcastsNewestFirstAndRemovesByHandle)
	{
		std::vector<std::string> Calls;
		FRecordMulticast Multicast;
		EXPECT_FALSE(Multicast.IsBound());
		const FDelegateHandle A = Multicast.AddLambda([&Calls](int32 V) { Calls.push_back("A" + std::to_string(V)); });
		const FDelegateHandle B = Multicast.AddLambda([&Calls](int32 V) { Calls.push_back("B" + std::to_string(V)); });
		const FDelegateHandle C = Multicast.Add(FRecordDelegate::CreateLambda([&Calls](int32 V) { Calls.push_back("C" + std::to_string(V)); }));
		EXPECT_TRUE(A.IsValid() && B.IsValid() && C.IsValid());
		EXPECT_NE(A, B);
		// Adding an unbound delegate gives back an invalid handle, and the broadcast below shows
		// that it adds no call.
		EXPECT_FALSE(Multicast.Add(FRecordDelegate()).IsValid());

		Multicast.Broadcast(1);
		EXPECT_EQ(Calls, (std::vector<std::string>{"C1", "B1", "A1"}));

		Calls.clear();
		EXPECT_TRUE(Multicast.Remove(B));
		// A handle works once: a second removal finds nothing and returns false, as does a default
		// handle.
		EXPECT_FALSE(Multicast.Remove(B));
		EXPECT_FALSE(Multicast.Remove(FDelegateHandle()));
		Multicast.Broadcast(2);
		EXPECT_EQ(Calls, (std::vector<std::string>{"C2", "A2"}));

		Multicast.Clear();
		EXPECT_FALSE(Multicast.IsBound());
	}

	TEST(DelegateMulticast, HandlersMayAddAndRemoveDuringBroadcast)
	{
		std::vector<std::string> Calls;
		FRecordMulticast Multicast;
		// Declared ahead of the lambdas, which capture them by reference and read them during the
		// broadcast, when the assignments below have been made.
		FDelegateHandle First, Second, Self, Added;
		// Called last (added first): removed by Self before its turn.
		First = Multicast.AddLambda([&](int32) { Calls.push_back("First"); });
		Second = Multicast.AddLambda([&](int32) { Calls.push_back("Second"); });
		// Runs first because it was added last. It removes itself while running, so its captures
		// must stay valid until it returns; Padding makes them large, and substr(0, 0) adds no
		// text.
		Self = Multicast.AddLambda([&, Padding = std::string(64, 'p')](int32) {
			Calls.push_back("Self" + Padding.substr(0, 0));
			Multicast.Remove(Self);
			Multicast.Remove(First);
			Added = Multicast.AddLambda([&](int32) { Calls.push_back("Added"); });
		});

		Multicast.Broadcast(0);
		// First was removed before its turn, and Added joined too late for this round. Second
		// still runs although the list changed around it.
		EXPECT_EQ(Calls, (std::vector<std::string>{"Self", "Second"}));

		Calls.clear();
		Multicast.Broadcast(0);
		// Added is now the newest binding, so it goes ahead of Second.
		EXPECT_EQ(Calls, (std::vector<std::string>{"Added", "Second"}));
	}

	TEST(DelegateMulticast, ClearDuringBroadcastStopsTheRest)
	{
		std::vector<int32> Calls;
		FRecordMulticast Multicast;
		Multicast.AddLambda([&](int32 V) { Calls.push_back(V * 10); });
		Multicast.AddLambda([&](int32 V) { Calls.push_back(V); Multicast.Clear(); });
		Multicast.Broadcast(3);
		// The newer handler records 3 and clears the list, so the older one does not get to add
		// 30.
		EXPECT_EQ(Calls, std::vector<int32>{3});
		EXPECT_FALSE(Multicast.IsBound());
	}

	TEST(DelegateMulticast, RemoveAllDropsEveryBindingOfOneObject)
	{
		FPlainObject Raw;
		auto Shared = MakeShared<FSharedObject>();
		FFakeObject Fake;
		FPlainObject Other;
		FRecordMulticast Multicast;
		Multicast.AddRaw(&Raw, &FPlainObject::Record);
		Multicast.AddRaw(&Other, &FPlainObject::Record);
		// Bound a second time on purpose: RemoveAll has to drop both entries of Raw and return 2,
		// leaving Other's entry between them in place.
		Multicast.AddRaw(&Raw, &FPlainObject::Record);
		Multicast.AddSP(Shared, &FSharedObject::Record);
		Multicast.AddUObject(&Fake, &FFakeObject::Record);
		// The unary plus turns the captureless lambda into a plain function pointer, which is what
		// a static binding takes.
		Multicast.AddStatic(+[](int32) {});

		EXPECT_TRUE(Multicast.IsBoundToObject(&Raw));
		EXPECT_EQ(Multicast.RemoveAll(&Raw), 2);
		EXPECT_EQ(Multicast.RemoveAll(&Shared.Get()), 1);
		EXPECT_EQ(Multicast.RemoveAll(&Fake), 1);
		// Null matches no binding, not even the static one, which has no object.
		EXPECT_EQ(Multicast.RemoveAll(nullptr), 0);
		EXPECT_FALSE(Multicast.IsBoundToObject(&Raw));

		Multicast.Broadcast(9);
		EXPECT_TRUE(Raw.Calls.empty());
		EXPECT_TRUE(Shared->Calls.empty());
		EXPECT_TRUE(Fake.Calls.empty());
		EXPECT_EQ(Other.Calls, std::vector<int32>{9});
	}

	TEST(DelegateMulticast, BindingsOfGoneObjectsAreSkippedAndDropped)
	{
		TSharedPtr<FSharedObject> Shared = MakeShared<FSharedObject>();
		auto* Fake = new FFakeObject();
		std::vector<int32> Survivor;
		FRecordMulticast Multicast;
		Multicast.AddLambda([&](int32 V) { Survivor.push_back(V); });
		Multicast.AddSP(Shared.ToSharedRef(), &FSharedObject::Record);
		Multicast.AddUObject(Fake, &FFakeObject::Record);
		// Captures a plain pointer, which is fine as long as the weak binding is skipped once Fake
		// has been deleted.
		Multicast.AddWeakLambda(Fake, [Fake](int32 V) { Fake->Record(V); });

		Multicast.Broadcast(1);
		EXPECT_EQ(Shared->Calls, std::vector<int32>{1});
		// Two entries because both the member binding and the weak lambda record into the same
		// object.
		EXPECT_EQ(Fake->Calls, (std::vector<int32>{1, 1}));

		Shared.Reset();
		delete Fake;
		// Three of the four bindings now refer to freed objects, so only the lambda may run and
		// add its 2.
		Multicast.Broadcast(2);
		EXPECT_EQ(Survivor, (std::vector<int32>{1, 2}));

		// A copy carries on with what is left.
		FRecordMulticast Copy = Multicast;
		Survivor.clear();
		Copy.Broadcast(3);
		EXPECT_EQ(Survivor, std::vector<int32>{3});
	}

	TEST(DelegateMulticast, AllBindingsGoneMeansNotBound)
	{
		auto* Fake = new FFakeObject();
		FRecordMulticast Multicast;
		Multicast.AddUObject(Fake, &FFakeObject::Record);
		EXPECT_TRUE(Multicast.IsBound());
		delete Fake;
		// The entry was not removed by hand, so IsBound has to look at whether the object lives
		// and not just at whether the list is empty.
		EXPECT_FALSE(Multicast.IsBound());
		// Must do nothing: the sole binding refers to freed memory.
		Multicast.Broadcast(1);
	}
}
