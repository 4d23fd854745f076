/*
 * Checks the object system end to end: class lookup and casts, object names and paths,
 * construction, default objects, and the pointer types that refer to objects. A typical test makes
 * a few objects with NewObject and compares what the registry, the path lookup and the wrappers
 * say about them. The tests share one object table, one class registry and one load hook, so those
 * that name their objects use a package path of their own. Objects are mostly held by raw pointer,
 * which works because collection runs only when called. The last test collects on purpose and must
 * not touch its raw pointers afterwards.
 */
#include "ReflectionTestTypes.h"
#include "FatalTestSupport.h"

#include <gtest/gtest.h>

TEST(CoreUObjectClasses, HierarchyIsAAndCasts)
{
	UTestBase* Base = NewObject<UTestBase>();
	UTestDerived* Derived = NewObject<UTestDerived>();
	UTestOther* Other = NewObject<UTestOther>();

	struct FCase
	{
		UObject* Object;
		UClass* Class;
		bool bIsA;
	};
	// Classes and structs are objects too. For a UClass used as the object, IsA asks about the
	// class of that descriptor, not the type it describes, so UTestBase::StaticClass() is a UClass
	// and a UStruct. FTestInner::StaticStruct() is a UScriptStruct but no UClass.
	const FCase Cases[] = {
		{Base, UObject::StaticClass(), true},
		{Base, UTestBase::StaticClass(), true},
		{Base, UTestDerived::StaticClass(), false},
		{Derived, UTestBase::StaticClass(), true},
		{Derived, UTestDerived::StaticClass(), true},
		{Derived, UTestOther::StaticClass(), false},
		{Other, UTestBase::StaticClass(), false},
		{UTestBase::StaticClass(), UClass::StaticClass(), true},
		{UTestBase::StaticClass(), UStruct::StaticClass(), true},
		{FTestInner::StaticStruct(), UScriptStruct::StaticClass(), true},
		{FTestInner::StaticStruct(), UClass::StaticClass(), false},
		{GetTransientPackage(), UPackage::StaticClass(), true},
	};
	for (const FCase& Case : Cases)
	{
		// Names the row in a failure message, which otherwise gives just the line inside the loop.
		SCOPED_TRACE(VeskStringToUtf8(Case.Object->GetFullName() + TEXT(" IsA ") + Case.Class->GetName()));
		EXPECT_EQ(Case.Object->IsA(Case.Class), Case.bIsA);
		EXPECT_EQ(Case.Object->GetClass()->IsChildOf(Case.Class), Case.bIsA);
	}

	// The static_cast to UObject* hides the static type, so the result has to come from the
	// runtime class of the object.
	EXPECT_EQ(Cast<UTestBase>(static_cast<UObject*>(Derived)), Derived);
	EXPECT_EQ(Cast<UTestDerived>(static_cast<UObject*>(Base)), nullptr);
	EXPECT_EQ(Cast<UTestBase>(static_cast<UObject*>(nullptr)), nullptr);
	EXPECT_EQ(Cast<UClass>(static_cast<UObject*>(UTestBase::StaticClass())), UTestBase::StaticClass());
	const UObject* ConstDerived = Derived;
	const UTestBase* ConstBase = Cast<UTestBase>(ConstDerived);
	EXPECT_EQ(ConstBase, Derived);
	// ExactCast wants the very class: a UTestDerived is refused as UTestBase here, although Cast
	// accepted it above.
	EXPECT_EQ(ExactCast<UTestBase>(static_cast<UObject*>(Derived)), nullptr);
	EXPECT_EQ(ExactCast<UTestDerived>(static_cast<UObject*>(Derived)), Derived);
	EXPECT_EQ(CastChecked<UTestBase>(static_cast<UObject*>(Derived)), Derived);
	EXPECT_TRUE(Derived->IsA<UTestBase>());
	EXPECT_EQ(UTestDerived::StaticClass()->GetSuperClass(), UTestBase::StaticClass());
	EXPECT_EQ(UObject::StaticClass()->GetSuperClass(), nullptr);
	// Virtual dispatch and Super:: go through the C++ hierarchy.
	EXPECT_EQ(static_cast<UTestBase*>(Derived)->Describe(), TEXT("Derived+Base"));
}

TEST(CoreUObjectClassesDeathTest, CastCheckedOfAWrongClassIsFatal)
{
	UObject* Other = NewObject<UTestOther>();
	// The pattern fixes the two class names and leaves the text between them open, since the
	// object was made with a generated name.
	EXPECT_CHECK_FAILS(CastChecked<UTestBase>(Other), "Cast of TestOther .* to TestBase failed");
}

TEST(CoreUObjectClasses, NamesAndPathsFollowTheEngineConvention)
{
	struct FCase
	{
		UClass* Class;
		const TCHAR* Name;
		const TCHAR* Path;
	};
	// The object name drops the C++ prefix: UTestBase is "TestBase" and ATestActor is "TestActor".
	// The path puts "/Script/" and the module in front.
	const FCase Cases[] = {
		{UObject::StaticClass(), TEXT("Object"), TEXT("/Script/CoreUObject.Object")},
		{UClass::StaticClass(), TEXT("Class"), TEXT("/Script/CoreUObject.Class")},
		{UPackage::StaticClass(), TEXT("Package"), TEXT("/Script/CoreUObject.Package")},
		{UTestBase::StaticClass(), TEXT("TestBase"), TEXT("/Script/CoreUObjectTests.TestBase")},
		{ATestActor::StaticClass(), TEXT("TestActor"), TEXT("/Script/CoreUObjectTests.TestActor")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(VeskStringToUtf8(FString(Case.Name)));
		EXPECT_EQ(Case.Class->GetName(), Case.Name);
		EXPECT_EQ(Case.Class->GetPathName(), Case.Path);
		EXPECT_EQ(UClass::FindClassByPath(Case.Path), Case.Class);
		EXPECT_EQ(UClass::FindClassByPath(FString(TEXT("Class'")) + Case.Path + TEXT("'")), Case.Class);
		EXPECT_EQ(UClass::FindClassByName(Case.Name), Case.Class);
		EXPECT_EQ(UClass::FindClassByName(Case.Class->GetCppName()), Case.Class);
		// With a null outer the text is read as a full path, and classes are found like other
		// objects.
		EXPECT_EQ(FindObject<UClass>(nullptr, Case.Path), Case.Class);
		EXPECT_EQ(StaticLoadClass(UObject::StaticClass(), nullptr, Case.Path), Case.Class);
	}
	EXPECT_EQ(UClass::FindClassByPath(TEXT("/Script/CoreUObjectTests.Missing")), nullptr);
	// The class exists, but it does not derive from the requested base, so the result is null
	// instead of a wrong class.
	EXPECT_EQ(StaticLoadClass(UTestBase::StaticClass(), nullptr, TEXT("/Script/CoreUObjectTests.TestOther")), nullptr);
	EXPECT_EQ(UClass::FindClassByName(TEXT("Missing")), nullptr);
	EXPECT_EQ(UScriptStruct::FindStructByPath(TEXT("/Script/CoreUObjectTests.TestInner")), FTestInner::StaticStruct());
	EXPECT_EQ(UScriptStruct::FindStructByPath(TEXT("FTestInner")), FTestInner::StaticStruct());

	// Objects: "Package.Outer:Inner" below a non-package outer, "." elsewhere.
	UPackage* Package = CreatePackage(TEXT("/Game/Maps/Hall"));
	// A package path is unique: asking again returns the existing package, so outers built on
	// either pointer are the same.
	EXPECT_EQ(CreatePackage(TEXT("/Game/Maps/Hall")), Package);
	UTestNode* Level = NewObject<UTestNode>(Package, TEXT("Level"));
	UTestNode* Actor = NewObject<UTestNode>(Level, TEXT("Actor"));
	UTestNode* Component = NewObject<UTestNode>(Actor, TEXT("Mesh"));
	EXPECT_EQ(Level->GetPathName(), TEXT("/Game/Maps/Hall.Level"));
	EXPECT_EQ(Actor->GetPathName(), TEXT("/Game/Maps/Hall.Level:Actor"));
	// The colon appears once, after the first object below the package. Deeper names go back to
	// dots: package, ".Level", ":Actor", ".Mesh".
	EXPECT_EQ(Component->GetPathName(), TEXT("/Game/Maps/Hall.Level:Actor.Mesh"));
	EXPECT_EQ(Component->GetFullName(), TEXT("TestNode /Game/Maps/Hall.Level:Actor.Mesh"));
	// The stop outer is left out of the text, and the rest is relative to it. FindObject below
	// takes the same relative form with Level as outer.
	EXPECT_EQ(Component->GetPathName(Level), TEXT("Actor.Mesh"));
	EXPECT_EQ(Component->GetPackage(), Package);
	EXPECT_EQ(Component->GetTypedOuter<UPackage>(), Package);
	// The search starts at the outer and stops at the nearest match: Mesh is itself a UTestNode,
	// yet the answer is Actor, not Mesh or Level.
	EXPECT_EQ(Component->GetTypedOuter<UTestNode>(), Actor);
	EXPECT_TRUE(Component->IsIn(Level));
	EXPECT_FALSE(Level->IsIn(Component));
	EXPECT_EQ(StaticFindObject(nullptr, nullptr, TEXT("/Game/Maps/Hall.Level:Actor.Mesh")), Component);
	EXPECT_EQ(FindObject<UTestNode>(Level, TEXT("Actor.Mesh")), Component);
	EXPECT_EQ(FindObject<UTestNode>(Level, TEXT("actor")), Actor); // names ignore case
	EXPECT_EQ(FindObject<UTestOther>(Level, TEXT("Actor")), nullptr);
	EXPECT_EQ(FSoftObjectPath(TEXT("TestNode'/Game/Maps/Hall.Level:Actor'")).ResolveObject(), Actor);
	// The asset is the top-level object in the package, so the path of Actor,
	// "/Game/Maps/Hall.Level:Actor", gives "Level".
	EXPECT_EQ(FSoftObjectPath(Actor).GetAssetName(), TEXT("Level"));
	EXPECT_EQ(FSoftObjectPath(Actor).GetLongPackageName(), TEXT("/Game/Maps/Hall"));
	EXPECT_EQ(GetTransientPackage()->GetPathName(), TEXT("/Engine/Transient"));
}

TEST(CoreUObjectClasses, AClassKnownOnlyByPathIsFoundAndMade)
{
	// Nothing in this file names the class; its registration ran at start-up.
	UClass* Class = UClass::FindClassByPath(TEXT("/Script/CoreUObjectTests.TestOnlyByName"));
	// ASSERT ends the test here, because the next lines dereference Class.
	ASSERT_NE(Class, nullptr);
	EXPECT_EQ(Class->GetSuperClass(), UTestBase::StaticClass());
	EXPECT_EQ(UClass::FindClassByName(TEXT("UTestOnlyByName")), Class);
	UTestBase* Made = NewObject<UTestBase>(GetTransientPackage(), TSubclassOf<UTestBase>(Class));
	// Describe is virtual, so its answer through the base pointer shows that the registered
	// factory built the derived type.
	EXPECT_EQ(Made->Describe(), TEXT("ByName"));
	EXPECT_TRUE(UClass::GetAllClasses().Contains(Class));
}

TEST(CoreUObjectClasses, NewObjectMakesTheRequestedClassWithUniqueNames)
{
	UPackage* Package = CreatePackage(TEXT("/Game/NewObjectTest"));
	// The class argument decides what is made, even through a base type.
	UTestBase* Made = NewObject<UTestBase>(Package, UTestDerived::StaticClass());
	EXPECT_EQ(Made->GetClass(), UTestDerived::StaticClass());
	EXPECT_EQ(Made->Describe(), TEXT("Derived+Base"));
	// Name, outer and class are set before the constructor runs.
	EXPECT_EQ(Made->ClassSeenInConstructor, UTestDerived::StaticClass());
	EXPECT_EQ(Made->NameSeenInConstructor, Made->GetName());
	EXPECT_EQ(Made->ConstructorRuns, 1);
	EXPECT_TRUE(Made->bPostInitRan);
	EXPECT_EQ(Made->GetOuter(), Package);
	// A default subobject made in the constructor lives inside the object.
	ASSERT_NE(Cast<UTestDerived>(Made)->Component.Get(), nullptr);
	EXPECT_EQ(Cast<UTestDerived>(Made)->Component->GetOuter(), Made);
	EXPECT_EQ(Cast<UTestDerived>(Made)->Component->GetName(), TEXT("Component"));
	EXPECT_TRUE(Cast<UTestDerived>(Made)->Component->HasAnyFlags(RF_DefaultSubObject));

	// Empty names become ClassName_N, unique in the outer.
	TArray<FString> Names;
	for (int32 i = 0; i < 3; ++i)
	{
		Names.Add(NewObject<UTestOther>(Package)->GetName());
	}
	for (int32 i = 0; i < Names.Num(); ++i)
	{
		EXPECT_TRUE(Names[i].StartsWith(TEXT("TestOther_"))) << VeskStringToUtf8(Names[i]);
		// Compares each pair once: for three names that is (1,0), (2,0) and (2,1).
		for (int32 j = 0; j < i; ++j)
		{
			EXPECT_NE(Names[i], Names[j]);
		}
	}
	// Numbered names add no entry to the name table and are found by their text.
	const int32 NamesBefore = FName::GetNumNames();
	TArray<UTestOther*> Numbered;
	for (int32 i = 0; i < 100; ++i)
	{
		Numbered.Add(NewObject<UTestOther>(Package));
	}
	// The objects made above already brought the text "TestOther" into the table, so a hundred
	// further names differ just in their number. This holds only while the count is taken after
	// that first use.
	EXPECT_EQ(FName::GetNumNames(), NamesBefore);
	for (UTestOther* Object : Numbered)
	{
		EXPECT_EQ(FindObject<UTestOther>(Package, *Object->GetName()), Object);
	}
	// A taken name that a new object claims: the old object steps aside, unchanged otherwise.
	UTestOther* First = NewObject<UTestOther>(Package, TEXT("Taken"));
	// Both objects are of the same class, so the first is renamed and the second gets the name.
	// With different classes this is fatal, as the death test below shows.
	UTestOther* Second = NewObject<UTestOther>(Package, TEXT("Taken"));
	EXPECT_EQ(Second->GetName(), TEXT("Taken"));
	EXPECT_NE(First->GetName(), TEXT("Taken"));
	EXPECT_EQ(FindObject<UTestOther>(Package, TEXT("Taken")), Second);
	EXPECT_EQ(FindObject<UTestOther>(Package, *First->GetName()), First);

	// No outer given: the transient package.
	UTestOther* Loose = NewObject<UTestOther>();
	EXPECT_EQ(Loose->GetOuter(), GetTransientPackage());
	UTestOther* Rooted = NewObject<UTestOther>(nullptr, UTestOther::StaticClass(), NAME_None, RF_MarkAsRootSet);
	EXPECT_TRUE(Rooted->IsRooted());
	// Without this the object would survive each later collection in the process.
	Rooted->RemoveFromRoot();
}

TEST(CoreUObjectClassesDeathTest, WrongUsesOfNewObjectAreFatalWithAMessage)
{
	UPackage* Package = CreatePackage(TEXT("/Game/DeathTest"));
	NewObject<UTestOther>(Package, TEXT("Busy"));
	// Only an object of the same class steps aside for a new one. The holder of this name is a
	// UTestOther, so the call stops.
	EXPECT_CHECK_FAILS(NewObject<UTestBase>(Package, TEXT("Busy")), "the name is taken by a TestOther");
	// Caught by the check in NewObject itself, before StaticConstructObject is reached.
	EXPECT_CHECK_FAILS(NewObject<UTestBase>(Package, UTestOther::StaticClass()), "not a subclass");
	EXPECT_CHECK_FAILS(StaticConstructObject(UTestAbstract::StaticClass(), Package), "abstract class TestAbstract");
	// A local variable runs the UObject constructor with no NewObject call pending, so there is no
	// name, outer or class to take.
	EXPECT_CHECK_FAILS(UTestOther Direct; (void)Direct, "constructed outside NewObject");
}

TEST(CoreUObjectClasses, DefaultObjectsAreMadeOnceAndRooted)
{
	const UTestBase* Default = GetDefault<UTestBase>();
	ASSERT_NE(Default, nullptr);
	EXPECT_EQ(Default, UTestBase::StaticClass()->GetDefaultObject());
	EXPECT_EQ(GetMutableDefault<UTestBase>(), Default);
	EXPECT_TRUE(Default->HasAnyFlags(RF_ClassDefaultObject));
	EXPECT_TRUE(Default->IsTemplate());
	EXPECT_EQ(Default->GetName(), TEXT("Default__TestBase"));
	EXPECT_EQ(Default->GetClass(), UTestBase::StaticClass());
	EXPECT_EQ(Default->ServerName, TEXT("local"));
	// The derived default object is its own object, of its own class.
	const UTestBase* DerivedDefault = GetDefault<UTestBase>(UTestDerived::StaticClass());
	EXPECT_NE(DerivedDefault, Default);
	EXPECT_EQ(DerivedDefault->GetClass(), UTestDerived::StaticClass());
	EXPECT_EQ(TSubclassOf<UTestBase>(UTestDerived::StaticClass()).GetDefaultObject(), DerivedDefault);
	// An abstract class cannot be constructed, so it has no default object. The result is null and
	// not fatal, and callers holding an arbitrary class have to test for it.
	EXPECT_EQ(UTestAbstract::StaticClass()->GetDefaultObject(), nullptr);

	// This test holds the default object by raw pointer alone, which does not keep it alive. The
	// same address and the same content afterwards show that the collector left it in place.
	CollectGarbage();
	EXPECT_EQ(GetDefault<UTestBase>(), Default);
	EXPECT_EQ(GetDefault<UTestBase>()->ServerName, TEXT("local"));
}

TEST(CoreUObjectClasses, SubclassOfReadsNullForOtherClasses)
{
	struct FCase
	{
		UClass* Class;
		bool bValid;
	};
	const FCase Cases[] = {
		{UTestBase::StaticClass(), true},
		{UTestDerived::StaticClass(), true},
		{UTestOther::StaticClass(), false},
		{UObject::StaticClass(), false},
		{nullptr, false},
	};
	for (const FCase& Case : Cases)
	{
		// The wrapper takes any UClass pointer and filters on reading: a class that is not
		// UTestBase or below it reads as null. UObject fails too, since a parent is no subclass.
		TSubclassOf<UTestBase> Subclass = Case.Class;
		EXPECT_EQ(Subclass.Get(), Case.bValid ? Case.Class : nullptr);
		EXPECT_EQ(static_cast<UClass*>(Subclass), Case.bValid ? Case.Class : nullptr);
		EXPECT_EQ(*Subclass, Case.bValid ? Case.Class : nullptr);
		EXPECT_EQ(Subclass.GetDefaultObject() != nullptr, Case.bValid);
	}
	TSubclassOf<UTestDerived> Derived = UTestDerived::StaticClass();
	// Widening keeps the class that is held, so the NewObject call below still makes a
	// UTestDerived.
	TSubclassOf<UTestBase> Widened = Derived;
	EXPECT_EQ(Widened->GetName(), TEXT("TestDerived"));
	UTestBase* Made = NewObject<UTestBase>(GetTransientPackage(), Widened);
	EXPECT_EQ(Made->GetClass(), UTestDerived::StaticClass());
}

TEST(CoreUObjectClasses, WorldComesFromTheOuterChain)
{
	UTestNode* Node = NewObject<UTestNode>();
	// The outer is the transient package. UObject::GetWorld asks up the outer chain, and with no
	// world there the answer is null.
	EXPECT_EQ(Node->GetWorld(), nullptr);
	EXPECT_EQ(GetDefault<UTestBase>()->GetWorld(), nullptr);
}

TEST(CoreUObjectClasses, ObjectsAreListedByClassAndOuter)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Listing"));
	UTestNode* Top = NewObject<UTestNode>(Package, TEXT("Top"));
	UTestNode* Child = NewObject<UTestNode>(Top, TEXT("Child"));
	UTestDerived* Derived = NewObject<UTestDerived>(Package, TEXT("D"));

	TArray<UObject*> Inside;
	GetObjectsWithOuter(Package, Inside, false);
	EXPECT_TRUE(Inside.Contains(Top));
	EXPECT_TRUE(Inside.Contains(Derived));
	EXPECT_FALSE(Inside.Contains(Child));
	// Emptied so that a hit below can come only from the second call.
	Inside.Reset();
	GetObjectsWithOuter(Package, Inside, true);
	EXPECT_TRUE(Inside.Contains(Child));
	EXPECT_TRUE(Inside.Contains(Derived->Component.Get()));

	TArray<UObject*> Bases;
	GetObjectsOfClass(UTestBase::StaticClass(), Bases);
	// The object table also holds objects of other tests, so membership is checked and not a
	// count.
	EXPECT_TRUE(Bases.Contains(Derived));
	Bases.Reset();
	GetObjectsOfClass(UTestBase::StaticClass(), Bases, false);
	EXPECT_FALSE(Bases.Contains(Derived));
}

TEST(CoreUObjectClasses, SoftPointersResolveLoadedObjectsAndLoadThroughTheHook)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Soft"));
	UTestNode* Node = NewObject<UTestNode>(Package, TEXT("Pose"));

	TSoftObjectPtr<UTestNode> Soft(FSoftObjectPath(TEXT("/Game/Soft.Pose")));
	EXPECT_FALSE(Soft.IsNull());
	EXPECT_EQ(Soft.Get(), Node);
	EXPECT_EQ(Soft.ToString(), TEXT("/Game/Soft.Pose"));
	TSoftObjectPtr<UTestOther> WrongClass(FSoftObjectPath(TEXT("/Game/Soft.Pose")));
	// The path resolves to a live object, but a UTestNode is not a UTestOther, so the typed
	// pointer reads null.
	EXPECT_EQ(WrongClass.Get(), nullptr);
	EXPECT_TRUE(TSoftObjectPtr<UTestNode>().IsNull());

	TSoftObjectPtr<UTestNode> Missing(FSoftObjectPath(TEXT("/Game/Soft.Later")));
	EXPECT_TRUE(Missing.IsPending());
	// With no hook installed a load can only find existing objects, so it returns null.
	EXPECT_EQ(Missing.LoadSynchronous(), nullptr);
	TArray<FString> Requested;
	// The hook captures locals of this test by reference, so it must not outlive them. It makes
	// the object under the name the path asks for, which lets later lookups find it.
	VeskSetLoadObjectHook(
		[&](const UClass* Class, const FString& Path) -> UObject*
		{
			Requested.Add(Path);
			return NewObject<UTestNode>(Package, TEXT("Later"));
		});
	UTestNode* Loaded = Missing.LoadSynchronous();
	// Removed before the ASSERT lines: a failing ASSERT returns at once and would leave the hook
	// with references to dead locals.
	VeskSetLoadObjectHook(nullptr);
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(Loaded->GetPathName(), TEXT("/Game/Soft.Later"));
	ASSERT_EQ(Requested.Num(), 1);
	EXPECT_EQ(Requested[0], TEXT("/Game/Soft.Later"));
	EXPECT_EQ(Missing.Get(), Loaded);
	// The hook is gone by now, so this succeeds because the existing object is looked up first.
	EXPECT_EQ(LoadObject<UTestNode>(nullptr, TEXT("/Game/Soft.Later")), Loaded);

	TSoftClassPtr<UTestBase> SoftClass(FSoftObjectPath(TEXT("/Script/CoreUObjectTests.TestDerived")));
	EXPECT_EQ(SoftClass.Get(), UTestDerived::StaticClass());
	EXPECT_EQ(TSoftClassPtr<UTestBase>(FSoftObjectPath(TEXT("/Script/CoreUObjectTests.TestOther"))).Get(), nullptr);
}

TEST(CoreUObjectClasses, ObjectPointerWrappersReadAsRawPointers)
{
	UTestNode* Raw = NewObject<UTestNode>();
	UTestNode* Other = NewObject<UTestNode>();
	TObjectPtr<UTestNode> Ptr = Raw;
	TObjectPtr<UObject> Widened = Ptr;
	UObject* Back = Widened;
	EXPECT_EQ(Back, Raw);
	EXPECT_TRUE(Ptr);
	EXPECT_TRUE(Ptr == Raw);
	EXPECT_TRUE(Ptr != Other);
	EXPECT_FALSE(Ptr == nullptr);
	EXPECT_EQ(Ptr->GetName(), Raw->GetName());
	EXPECT_EQ(Cast<UTestNode>(Widened), Raw);
	TArray<TObjectPtr<UTestNode>> List{Ptr};
	EXPECT_TRUE(List.Contains(Raw));
	TWeakObjectPtr<UTestNode> Weak(Ptr);
	EXPECT_TRUE(Weak == Raw);
	TWeakObjectPtr<UObject> WeakBase = Weak;
	EXPECT_EQ(WeakBase.Get(), Raw);
	TMap<TWeakObjectPtr<UTestNode>, int32> ByWeak;
	ByWeak.Add(Weak, 1);
	// The key is a second weak pointer built from the same object. Hash and equality use the table
	// index and serial number, so both count as one key.
	EXPECT_EQ(ByWeak.FindRef(TWeakObjectPtr<UTestNode>(Raw)), 1);
	TStrongObjectPtr<UTestNode> Strong(Raw);
	// Copying goes through Reset, which gives the copy its own holder. Each strong pointer
	// therefore keeps the object alive independently of the other.
	TStrongObjectPtr<UTestNode> Copy = Strong;
	Strong.Reset();
	// Raw, Ptr and List are plain locals the collector does not see, so Copy alone keeps the
	// object.
	CollectGarbage();
	EXPECT_TRUE(Weak.IsValid()) << "the copy still holds it";
	Copy.Reset();
	// Nothing holds the object any more. From here Raw, Ptr, Back and List refer to a deleted
	// object and must not be dereferenced, while Weak notices it through the table.
	CollectGarbage();
	EXPECT_FALSE(Weak.IsValid());
	// Null because Reset dropped the holder, so the deleted object is not consulted.
	EXPECT_EQ(Copy.Get(), nullptr);
}
