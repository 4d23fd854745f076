/*
 * Checks delegates that are bound to an object and a function name and call through the function
 * table of the object's class. The tests cover lists of bindings, single bindings, the function
 * lookup beneath them, and the fatal checks for wrong use. Most calls are observed through what
 * the receiving objects record, in Received for each object or in PingLog, which is shared and has
 * to be reset first. Objects that must live through a collection are rooted, while those meant to
 * vanish are left without a reference.
 */
#include "ReflectionTestTypes.h"
#include "FatalTestSupport.h"

#include <gtest/gtest.h>

namespace
{
	// Objects of one test, rooted until the test ends.
	struct FRooted
	{
		// The collector does not look into this plain struct; it is the root set that keeps the
		// objects alive.
		TArray<UObject*> Objects;
		// Roots the object at once, so that a CollectGarbage later in the test cannot free it.
		template <typename T>
		T* Make()
		{
			T* Object = NewObject<T>();
			Object->AddToRoot();
			Objects.Add(Object);
			return Object;
		}
		// Ends the rooting, after which a later collection may free the objects. Without it they
		// would stay for the rest of the process.
		~FRooted()
		{
			for (UObject* Object : Objects)
			{
				if (IsValid(Object))
				{
					Object->RemoveFromRoot();
				}
			}
		}
	};
}

TEST(CoreUObjectDynamicDelegates, MulticastBindsByNameInOrderAndSkipsDeadObjects)
{
	FRooted Rooted;
	UTestBase* A = Rooted.Make<UTestBase>();
	UTestBase* B = Rooted.Make<UTestBase>();
	// Made without Make, so nothing keeps it when the collection runs.
	UTestBase* Gone = NewObject<UTestBase>();
	FTestOnLines OnLines;
	EXPECT_FALSE(OnLines.IsBound());
	OnLines.AddDynamic(A, &UTestBase::OnLines);
	OnLines.AddDynamic(Gone, &UTestBase::OnLines);
	OnLines.AddDynamic(B, &UTestBase::OnLines);
	EXPECT_TRUE(OnLines.IsBound());
	EXPECT_TRUE(OnLines.IsAlreadyBound(A, &UTestBase::OnLines));
	EXPECT_TRUE(OnLines.Contains(A, TEXT("OnLines")));

	CollectGarbage(); // Gone is unreferenced: its binding must be skipped
	OnLines.Broadcast(TArray<FString>{TEXT("x"), TEXT("y")}, TEXT("m"));
	// The function records one entry for each line, so a single broadcast of x and y gives two.
	ASSERT_EQ(A->Received.Num(), 2);
	EXPECT_EQ(A->Received[0], A->GetName() + TEXT(":x/m"));
	EXPECT_EQ(A->Received[1], A->GetName() + TEXT(":y/m"));
	EXPECT_EQ(B->Received.Num(), 2);
	// Three bindings were added, but the freed object no longer counts.
	EXPECT_EQ(OnLines.GetAllObjects().Num(), 2);

	// AddDynamic adds again; AddUniqueDynamic does not.
	A->Received.Reset();
	OnLines.AddDynamic(A, &UTestBase::OnLines);
	OnLines.AddUniqueDynamic(A, &UTestBase::OnLines);
	OnLines.AddUniqueDynamic(B, &UTestBase::OnLines);
	OnLines.Broadcast(TArray<FString>{TEXT("z")}, TEXT("n"));
	// A is bound twice by now and the broadcast has one line, which makes two entries. Had the
	// unique add gone through, there would be three.
	EXPECT_EQ(A->Received.Num(), 2);

	// RemoveDynamic removes every binding of that object and function.
	A->Received.Reset();
	OnLines.RemoveDynamic(A, &UTestBase::OnLines);
	EXPECT_FALSE(OnLines.IsAlreadyBound(A, &UTestBase::OnLines));
	OnLines.Broadcast(TArray<FString>{TEXT("w")}, TEXT("o"));
	EXPECT_EQ(A->Received.Num(), 0);
	OnLines.Clear();
	EXPECT_FALSE(OnLines.IsBound());

	// Order of broadcast is the order of adding.
	FTestOnPing OnPing;
	// B goes in before A although A was created first, so a list sorted by age would fail the
	// checks below.
	OnPing.AddDynamic(B, &UTestBase::OnPing);
	OnPing.AddDynamic(A, &UTestBase::OnPing);
	UTestBase* C = Rooted.Make<UTestBase>();
	OnPing.AddDynamic(C, &UTestBase::OnPing);
	// The log is shared by the objects of the class, so entries from earlier calls have to go
	// first.
	UTestBase::PingLog().Reset();
	OnPing.Broadcast();
	ASSERT_EQ(UTestBase::PingLog().Num(), 3);
	EXPECT_EQ(UTestBase::PingLog()[0], B->GetName());
	EXPECT_EQ(UTestBase::PingLog()[1], A->GetName());
	EXPECT_EQ(UTestBase::PingLog()[2], C->GetName());
}

TEST(CoreUObjectDynamicDelegates, SingleCastCallsThroughTheFunctionTable)
{
	FRooted Rooted;
	UTestBase* Base = Rooted.Make<UTestBase>();
	UTestDerived* Derived = Rooted.Make<UTestDerived>();

	// A virtual function registered in the base dispatches to the override.
	FTestOnInner OnInner;
	// The binding names the base function, but the text "Derived:hi" shows that the override ran.
	OnInner.BindDynamic(Derived, &UTestBase::OnInner);
	FTestInner Inner;
	Inner.Label = TEXT("hi");
	EXPECT_TRUE(OnInner.ExecuteIfBound(Inner));
	ASSERT_EQ(Derived->Received.Num(), 1);
	EXPECT_EQ(Derived->Received[0], TEXT("Derived:hi"));
	EXPECT_TRUE(OnInner.IsBoundToObject(Derived));

	// Rebinding replaces; results come back.
	FTestAdd Add;
	Add.BindDynamic(Base, &UTestBase::Add);
	Base->Offset = 100;
	// Offset belongs to the object: 100 + 2 + 3 = 105.
	EXPECT_EQ(Add.Execute(2, 3), 105);
	Add.BindDynamic(Derived, &UTestBase::Add);
	// Derived has its own Offset, still zero, so 2 + 3 = 5 proves that Base is no longer called.
	EXPECT_EQ(Add.Execute(2, 3), 5);
	EXPECT_EQ(Add.GetFunctionName(), FName(TEXT("Add")));

	// By name at run time: an unknown name leaves it unbound, calls do nothing.
	FTestOnInner ByName;
	// The lower-case name still finds OnInner, since names are matched without regard to case.
	ByName.BindUFunction(Base, TEXT("oninner"));
	EXPECT_TRUE(ByName.IsBound());
	EXPECT_TRUE(ByName.ExecuteIfBound(Inner));
	EXPECT_EQ(Base->Received.Last(), TEXT("Base:hi"));
	// A failed bind drops the earlier binding instead of keeping it, so the old function is not
	// called by mistake.
	ByName.BindUFunction(Base, TEXT("NoSuchFunction"));
	EXPECT_FALSE(ByName.IsBound());
	EXPECT_FALSE(ByName.ExecuteIfBound(Inner));

	// A dead object: unbound, and ExecuteIfBound does nothing.
	UTestBase* Gone = NewObject<UTestBase>();
	FTestOnInner ToGone;
	ToGone.BindDynamic(Gone, &UTestBase::OnInner);
	EXPECT_TRUE(ToGone.IsBound());
	CollectGarbage();
	EXPECT_FALSE(ToGone.IsBound());
	EXPECT_FALSE(ToGone.ExecuteIfBound(Inner));
	ToGone.Unbind();
	// Unbind clears the function name as well as the object.
	EXPECT_EQ(ToGone.GetFunctionName(), NAME_None);

	// Copies keep the binding.
	FTestOnInner Copy = OnInner;
	EXPECT_TRUE(Copy == OnInner);
	EXPECT_TRUE(Copy.ExecuteIfBound(Inner));
	// One entry came from OnInner and the second from its copy; both call the same object.
	EXPECT_EQ(Derived->Received.Num(), 2);
}

TEST(CoreUObjectDynamicDelegates, FunctionsAreFoundByNameThroughParents)
{
	UClass* Derived = UTestDerived::StaticClass();
	UFunction* OnLines = Derived->FindFunctionByName(TEXT("OnLines"));
	ASSERT_NE(OnLines, nullptr);
	// The lookup starts at the derived class but returns the function object owned by the parent.
	EXPECT_EQ(OnLines->GetOwnerClass(), UTestBase::StaticClass());
	EXPECT_EQ(OnLines->NumParms(), 2);
	// With false the search stays in the class itself and leaves out the parents.
	EXPECT_EQ(Derived->FindFunctionByName(TEXT("OnLines"), false), nullptr);
	EXPECT_EQ(Derived->FindFunctionByName(TEXT("NotAFunction")), nullptr);
	EXPECT_EQ(OnLines->GetSignature(), FTestOnLines::Signature());
	EXPECT_NE(OnLines->GetSignature(), FTestOnPing::Signature());
	EXPECT_EQ(VeskDynamicFunctionName(TEXT("&UTestBase::OnLines")), FName(TEXT("OnLines")));

	// Static and const functions are called through the same table.
	UFunction* Sample = Derived->FindFunctionByName(TEXT("Sample"));
	ASSERT_NE(Sample, nullptr);
	EXPECT_TRUE(Sample->IsStatic());
	float Param = 1.5f;
	float Result = 0.f;
	// Arguments are passed as an array with the address of each parameter, and the result is
	// written through the last pointer. The types behind these addresses must match the function
	// exactly.
	void* SampleArgs[] = {&Param};
	// A static function needs no object, hence the null. Sample turns 1.5 into 3.0.
	Sample->Invoke(nullptr, SampleArgs, &Result);
	EXPECT_FLOAT_EQ(Result, 3.0f);
	UTestBase* Object = NewObject<UTestBase>(GetTransientPackage(), TEXT("Labelled"));
	FString Label;
	// Label has no parameters, so there is no argument array, but it does need the object.
	Derived->FindFunctionByName(TEXT("Label"))->Invoke(Object, nullptr, &Label);
	EXPECT_EQ(Label, TEXT("label:Labelled"));
	DECLARE_DYNAMIC_DELEGATE_RetVal(FString, FGetLabel);
	FGetLabel GetLabel;
	GetLabel.BindDynamic(Object, &UTestBase::Label);
	EXPECT_EQ(GetLabel.Execute(), TEXT("label:Labelled"));
	EXPECT_EQ(VeskDynamicFunctionName(TEXT("&ThisClass::OnPing")), FName(TEXT("OnPing")));
}

TEST(CoreUObjectDynamicDelegatesDeathTest, BindingAnUnregisteredFunctionIsFatalAndNamesIt)
{
	UTestBase* Base = NewObject<UTestBase>();
	FTestOnPing OnPing;
	DECLARE_DYNAMIC_DELEGATE(FLocalPing);
	FLocalPing Local;
	// The statement runs in a child process, so the delegate of this process stays as it was. The
	// pattern needs to match only part of the message.
	EXPECT_CHECK_FAILS(OnPing.AddDynamic(Base, &UTestBase::NotAFunction), "UTestBase::NotAFunction by name: the function is not registered");
	// The pattern is a regular expression, so the brackets of the message are escaped.
	EXPECT_CHECK_FAILS(Local.BindDynamic(Base, &UTestBase::NotAFunction), "VESK_FUNCTION\\(NotAFunction\\)");
	// The cast gives the null pointer a class, which a bare nullptr would not have.
	EXPECT_CHECK_FAILS(Local.BindDynamic(static_cast<UTestBase*>(nullptr), &UTestBase::OnPing), "null object");
	// A name bound at run time with another signature is caught when called.
	FTestOnInner Wrong;
	// This bind runs outside the death check, so it must succeed even though OnPing takes no
	// parameters. The mismatch shows up only when an FTestInner is passed.
	Wrong.BindUFunction(Base, TEXT("OnPing"));
	FTestInner Inner;
	EXPECT_CHECK_FAILS(Wrong.ExecuteIfBound(Inner), "with another signature");
}
