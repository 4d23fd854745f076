/*
 * Gives every UObject its identity and its lifetime steps. A constructor takes class, outer, name
 * and flags from the thread's pending record and then registers the object in the global table,
 * and the destructor undoes that registration. Paths, packages and containment all come from
 * walking the outer chain upwards. Root, garbage and unreachable states live in the object's table
 * slot, while the destroy steps are recorded in ObjectFlags.
 */
#include "UObject/ObjectTable.h"

UObject::UObject()
{
	InitFromPendingConstruction();
}

UObject::UObject(const FObjectInitializer&)
{
	InitFromPendingConstruction();
}

void UObject::InitFromPendingConstruction()
{
	FVeskPendingConstruction& Pending = FVeskObjectInternals::Pending();
	checkf(Pending.bActive, TEXT("A UObject was constructed outside NewObject"));
	// Cleared at once, so that one hand-over serves one object: a second construction without a
	// new hand-over fails the check above.
	Pending.bActive = false;
	ClassPrivate = const_cast<UClass*>(Pending.Class);
	OuterPrivate = Pending.Outer;
	NamePrivate = Pending.Name;
	ObjectFlags = Pending.Flags & ~RF_MarkAsRootSet;
	// Must come last, because registering enters the object in the name index under the outer and
	// name set above.
	FVeskObjectInternals::Register(this);
}

UObject::~UObject()
{
	// Unregister resets the index to INDEX_NONE, so an object already taken out of the table is
	// not removed twice.
	if (InternalIndex != INDEX_NONE)
	{
		FVeskObjectInternals::Unregister(this);
	}
}

FString UObject::GetName() const
{
	return NamePrivate.ToString();
}

UPackage* UObject::GetPackage() const
{
	UObject* Top = GetOutermostObject();
	return Top->IsA(UPackage::StaticClass()) ? static_cast<UPackage*>(Top) : nullptr;
}

UObject* UObject::GetOutermostObject() const
{
	const UObject* Top = this;
	while (Top->OuterPrivate)
	{
		Top = Top->OuterPrivate;
	}
	return const_cast<UObject*>(Top);
}

UObject* UObject::GetTypedOuter(const UClass* Target) const
{
	for (UObject* Outer = OuterPrivate; Outer; Outer = Outer->OuterPrivate)
	{
		if (Outer->IsA(Target))
		{
			return Outer;
		}
	}
	return nullptr;
}

bool UObject::IsIn(const UObject* SomeOuter) const
{
	for (UObject* Outer = OuterPrivate; Outer; Outer = Outer->OuterPrivate)
	{
		if (Outer == SomeOuter)
		{
			return true;
		}
	}
	return false;
}

FString UObject::GetPathName(const UObject* StopOuter) const
{
	if (this == StopOuter)
	{
		return TEXT("None");
	}
	FString Result;
	if (OuterPrivate && OuterPrivate != StopOuter)
	{
		Result = OuterPrivate->GetPathName(StopOuter);
		UObject* OuterOuter = OuterPrivate->OuterPrivate;
		// The colon marks the step from an object directly inside a package to its own subobject;
		// other steps use a dot. With package P holding A, A holding B and B holding C, the path
		// of C is "P.A:B.C".
		const bool bSubobject = !OuterPrivate->IsA(UPackage::StaticClass()) && OuterOuter && OuterOuter->IsA(UPackage::StaticClass());
		Result += bSubobject ? TEXT(":") : TEXT(".");
	}
	Result += GetName();
	return Result;
}

FString UObject::GetFullName() const
{
	return (ClassPrivate ? ClassPrivate->GetName() : FString(TEXT("None"))) + TEXT(" ") + GetPathName();
}

bool UObject::IsA(const UClass* SomeBase) const
{
	return ClassPrivate && ClassPrivate->IsChildOf(SomeBase);
}

bool UObject::Rename(const TCHAR* NewName, UObject* NewOuter)
{
	UObject* Outer = NewOuter ? NewOuter : GetOuter();
	const FName Name = NewName ? FName(NewName) : MakeUniqueObjectName(Outer, GetClass(), GetFName());
	// A key held by another object makes the rename fail with nothing changed; finding this object
	// itself counts as success.
	if (UObject* Existing = FVeskObjectInternals::FindFast(Outer, Name))
	{
		return Existing == this;
	}
	// The index is keyed by outer and name, so both change through this call, which removes the
	// entry first and adds it again afterwards.
	FVeskObjectInternals::SetOuterAndName(this, Outer, Name);
	return true;
}

void UObject::AddToRoot()
{
	checkf(!IsGarbage(), TEXT("AddToRoot of %s, which is marked as garbage"), *GetFullName());
	FVeskObjectInternals::SetInternalFlags(this, VIF_RootSet);
}

void UObject::RemoveFromRoot()
{
	FVeskObjectInternals::ClearInternalFlags(this, VIF_RootSet);
}

bool UObject::IsRooted() const
{
	return (FVeskObjectInternals::GetInternalFlags(this) & VIF_RootSet) != 0;
}

void UObject::MarkAsGarbage()
{
	checkf(!IsRooted(), TEXT("MarkAsGarbage of %s, which is in the root set"), *GetFullName());
	FVeskObjectInternals::SetInternalFlags(this, VIF_Garbage);
}

bool UObject::IsGarbage() const
{
	return (FVeskObjectInternals::GetInternalFlags(this) & VIF_Garbage) != 0;
}

bool UObject::IsUnreachable() const
{
	return (FVeskObjectInternals::GetInternalFlags(this) & VIF_Unreachable) != 0;
}

UWorld* UObject::GetWorld() const
{
	if (!HasAnyFlags(RF_ClassDefaultObject) && OuterPrivate)
	{
		return OuterPrivate->GetWorld();
	}
	return nullptr;
}

void UObject::PostInitProperties()
{
}

void UObject::BeginDestroy()
{
	ObjectFlags |= RF_BeginDestroyed;
}

void UObject::FinishDestroy()
{
	ObjectFlags |= RF_FinishDestroyed;
}

bool UObject::ConditionalBeginDestroy()
{
	if (HasAnyFlags(RF_BeginDestroyed))
	{
		return false;
	}
	BeginDestroy();
	// Only the base version sets the flag, so a missing flag shows that an override did not call
	// up to it.
	checkf(HasAnyFlags(RF_BeginDestroyed), TEXT("%s::BeginDestroy did not call Super::BeginDestroy"), *ClassPrivate->GetName());
	return true;
}

bool UObject::ConditionalFinishDestroy()
{
	if (HasAnyFlags(RF_FinishDestroyed))
	{
		return false;
	}
	FinishDestroy();
	checkf(HasAnyFlags(RF_FinishDestroyed), TEXT("%s::FinishDestroy did not call Super::FinishDestroy"), *ClassPrivate->GetName());
	return true;
}

UFunction* UObject::FindFunction(FName FunctionName) const
{
	return ClassPrivate ? ClassPrivate->FindFunctionByName(FunctionName) : nullptr;
}

void UObject::AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector)
{
}

bool IsValid(const UObject* Test)
{
	return Test && !Test->IsGarbage() && !Test->IsUnreachable();
}
