/*
 * Creates, names, finds and loads objects. Construction settles the outer and a free name, hands
 * these to the class factory through shared pending state, then applies config values. Lookups go
 * from a package down through nested outers and hide unreachable objects. Loading tries such a
 * lookup first and falls back on an installed hook.
 */
#include "UObject/ObjectTable.h"

UObject* StaticConstructObject(const UClass* Class, UObject* Outer, FName Name, EObjectFlags Flags)
{
	checkf(Class != nullptr, TEXT("StaticConstructObject with a null class"));
	checkf(!Class->HasAnyClassFlags(CLASS_Abstract), TEXT("Cannot make an object of the abstract class %s"), *Class->GetName());
	checkf(Class->ClassConstructor != nullptr, TEXT("Class %s has no factory"), *Class->GetName());
	// Packages may stay without an outer. Without this exemption, making the transient package
	// would call GetTransientPackage again from inside its own initialiser.
	if (!Outer && !Class->IsChildOf(UPackage::StaticClass()))
	{
		Outer = GetTransientPackage();
	}
	if (Name.IsNone())
	{
		Name = MakeUniqueObjectName(Outer, Class);
	}
	else if (UObject* Existing = FVeskObjectInternals::FindFast(Outer, Name))
	{
		// The engine would replace the old object in place; here it steps aside
		// under a unique name, so pointers to it stay valid.
		checkf(Existing->GetClass() == Class, TEXT("Cannot make %s %s: the name is taken by a %s"), *Class->GetName(), *Name.ToString(), *Existing->GetClass()->GetName());
		FVeskObjectInternals::SetOuterAndName(Existing, Outer, MakeUniqueObjectName(Outer, Class, Name));
	}

	FVeskPendingConstruction& Pending = FVeskObjectInternals::Pending();
	// The factory receives only an initializer, so the class, outer, name and flags are left here
	// for it. This must come after the outer is settled, because GetTransientPackage may itself
	// construct a package and overwrite the pending state.
	Pending = FVeskPendingConstruction{Class, Outer, Name, Flags, true};
	++FVeskObjectInternals::ConstructionDepth();
	UObject* Object = Class->ClassConstructor(FObjectInitializer());
	checkf(Object != nullptr && Object->GetClass() == Class, TEXT("The factory of %s made no object of it"), *Class->GetName());
	// Default objects are skipped, as they are the source of the copy and one may be under
	// construction right now. Copying before PostInitProperties lets overrides of it see the
	// config values.
	if (!Class->ClassConfigName.IsNone() && !(Flags & RF_ClassDefaultObject))
	{
		// Config values live on the default object; new objects start from them.
		const UObject* Default = Class->GetDefaultObject();
		for (const FVeskField* Field : Class->GetFields())
		{
			// GetFields includes inherited fields, so a parent's config values are copied too;
			// types without a Copy operation are passed over.
			if (Field->HasAnyPropertyFlags(CPF_Config) && Field->Type->Copy)
			{
				Field->Type->Copy(Class->ContainerPtrToValuePtr(*Field, Object), Class->ContainerPtrToValuePtr(*Field, static_cast<const void*>(Default)));
			}
		}
	}
	Object->PostInitProperties();
	--FVeskObjectInternals::ConstructionDepth();
	if (Flags & RF_MarkAsRootSet)
	{
		Object->AddToRoot();
	}
	return Object;
}

FName MakeUniqueObjectName(UObject* Outer, const UClass* Class, FName BaseName)
{
	const FString Base = BaseName.IsNone() ? Class->GetName() : BaseName.ToString();
	// Numbers are drawn per class while names must be unique per outer, so a candidate can be
	// taken already and the loop draws the next.
	for (;;)
	{
		// "Base_n" as the base's entry and a number: no new text per object.
		const FName Candidate(*Base, FVeskObjectInternals::NextUniqueNumber(Class) + 1);
		if (!FVeskObjectInternals::FindFast(Outer, Candidate))
		{
			return Candidate;
		}
	}
}

namespace
{
	// "Class'/Game/A.B'" -> "/Game/A.B"; other text is left as it is.
	FString StripQuotes(const FString& Path)
	{
		return FSoftObjectPath(Path).ToString();
	}

	// A null class accepts any object and a null object never matches, so callers may dereference
	// the object once this returns true.
	bool ClassMatches(const UObject* Object, const UClass* Class, bool bExactClass)
	{
		return Object && (!Class || (bExactClass ? Object->GetClass() == Class : Object->IsA(Class)));
	}

	// Walks "A.B:C" below Start.
	UObject* FindSubPath(UObject* Start, const FString& SubPath)
	{
		UObject* Current = Start;
		FString Segment;
		// Runs one step past the end and treats it as a dot, so the last segment is looked up too.
		// For "B:C" it finds B below Start, then C below B. Empty segments are skipped, and a
		// failed lookup ends the walk with null.
		for (int32 i = 0; i <= SubPath.Len() && Current; ++i)
		{
			const TCHAR C = i < SubPath.Len() ? SubPath[i] : TEXT('.');
			if (C == TEXT('.') || C == TEXT(':'))
			{
				if (!Segment.IsEmpty())
				{
					Current = FVeskObjectInternals::FindFast(Current, FName(*Segment));
				}
				Segment.Empty();
			}
			else
			{
				Segment.AppendChar(C);
			}
		}
		return Current;
	}
}

// Takes one plain name directly below Outer: no path is split and queued class registrations are
// not run.
UObject* StaticFindObjectFast(const UClass* Class, UObject* Outer, FName Name, bool bExactClass)
{
	UObject* Found = FVeskObjectInternals::FindFast(Outer, Name);
	return ClassMatches(Found, Class, bExactClass) && !Found->IsUnreachable() ? Found : nullptr;
}

UObject* StaticFindObject(const UClass* Class, UObject* Outer, const TCHAR* Name, bool bExactClass)
{
	if (!Name || !*Name)
	{
		return nullptr;
	}
	// Classes only queue themselves during static initialisation, so a lookup by name could miss
	// them until the queue has run.
	VeskRegistry::FlushPendingRegistrations();
	const FString Path = StripQuotes(FString(Name));
	UObject* Found = nullptr;
	if (Outer)
	{
		Found = FindSubPath(Outer, Path);
	}
	else
	{
		// "/Game/A.B:C" splits at the first dot into package "/Game/A", looked up without an
		// outer, and "B:C", walked below it. Without a dot the package itself is the result.
		const int32 Dot = Path.Find(TEXT("."), ESearchCase::CaseSensitive);
		const FString PackageName = Dot == INDEX_NONE ? Path : Path.Left(Dot);
		UObject* Package = FVeskObjectInternals::FindFast(nullptr, FName(*PackageName));
		Found = Package && Dot != INDEX_NONE ? FindSubPath(Package, Path.Mid(Dot + 1)) : Package;
	}
	return ClassMatches(Found, Class, bExactClass) && !Found->IsUnreachable() ? Found : nullptr;
}

namespace
{
	FVeskLoadObjectHook& LoadHook()
	{
		// A function-local static exists from its first use, so a hook can be installed even
		// during static initialisation.
		static FVeskLoadObjectHook Hook;
		return Hook;
	}
}

void VeskSetLoadObjectHook(FVeskLoadObjectHook Hook)
{
	LoadHook() = MoveTemp(Hook);
}

// Filename and LoadFlags have no effect here. Null comes back when no hook is installed or when
// the loaded object is not of Class.
UObject* StaticLoadObject(const UClass* Class, UObject* InOuter, const TCHAR* Name, const TCHAR* Filename, uint32 LoadFlags)
{
	if (UObject* Found = StaticFindObject(Class, InOuter, Name))
	{
		return Found;
	}
	if (!LoadHook() || !Name)
	{
		return nullptr;
	}
	FString Path = StripQuotes(FString(Name));
	if (InOuter)
	{
		// The hook takes no outer, so a relative name is turned into a full path first.
		Path = InOuter->GetPathName() + TEXT(".") + Path;
	}
	UObject* Loaded = LoadHook()(Class, Path);
	return ClassMatches(Loaded, Class, false) ? Loaded : nullptr;
}

UClass* StaticLoadClass(const UClass* BaseClass, UObject* InOuter, const TCHAR* Name, const TCHAR* Filename, uint32 LoadFlags)
{
	UClass* Class = Cast<UClass>(StaticLoadObject(UClass::StaticClass(), InOuter, Name, Filename, LoadFlags));
	return Class && (!BaseClass || Class->IsChildOf(BaseClass)) ? Class : nullptr;
}

void GetObjectsOfClass(const UClass* Class, TArray<UObject*>& OutObjects, bool bIncludeDerivedClasses)
{
	// The lock is held for the whole scan of the object table. Matches are appended, so whatever
	// OutObjects already held stays.
	std::lock_guard Lock(FVeskObjectInternals::Mutex());
	const int32 Num = FVeskObjectInternals::NumSlots();
	for (int32 i = 0; i < Num; ++i)
	{
		UObject* Object = FVeskObjectInternals::GetSlot(i)->Object.load();
		if (Object && !Object->IsUnreachable() && ClassMatches(Object, Class, !bIncludeDerivedClasses))
		{
			OutObjects.Add(Object);
		}
	}
}

void GetObjectsWithOuter(const UObject* Outer, TArray<UObject*>& OutObjects, bool bIncludeNested)
{
	std::lock_guard Lock(FVeskObjectInternals::Mutex());
	const int32 Num = FVeskObjectInternals::NumSlots();
	for (int32 i = 0; i < Num; ++i)
	{
		UObject* Object = FVeskObjectInternals::GetSlot(i)->Object.load();
		// Nested mode accepts objects at any depth below Outer; otherwise only direct children
		// match.
		if (Object && !Object->IsUnreachable() && (bIncludeNested ? Object->IsIn(Outer) : Object->GetOuter() == Outer))
		{
			OutObjects.Add(Object);
		}
	}
}

UPackage* GetTransientPackage()
{
	// Made once, on first call. Rooting keeps the collector from freeing the package, which would
	// leave this static pointer dangling.
	static UPackage* const Transient = []
	{
		UPackage* Package = CreatePackage(TEXT("/Engine/Transient"));
		Package->SetFlags(RF_Transient);
		Package->AddToRoot();
		return Package;
	}();
	return Transient;
}

UPackage* FindPackage(UObject* InOuter, const TCHAR* PackageName)
{
	return Cast<UPackage>(StaticFindObjectFast(UPackage::StaticClass(), InOuter, FName(PackageName)));
}

// Returns the existing package of that name if there is one, so repeated calls give the same
// object.
UPackage* CreatePackage(const TCHAR* PackageName)
{
	if (UPackage* Existing = FindPackage(nullptr, PackageName))
	{
		return Existing;
	}
	return static_cast<UPackage*>(StaticConstructObject(UPackage::StaticClass(), nullptr, FName(PackageName), RF_Public));
}
