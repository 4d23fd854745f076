/*
 * Builds and looks up the runtime type information: classes, structs with their fields, functions
 * and enums. Registration callbacks are queued, and FlushPendingRegistrations runs them ahead of
 * the class and struct lookups. CreateClass and CreateStruct make the type object, root it and
 * list it in a registry guarded by one mutex. Five intrinsic classes are made by hand first,
 * because the others are objects of UClass and live in a UPackage. Field lookups walk from a
 * struct up through its supers.
 */
#include "UObject/ObjectTable.h"

#include <memory>
#include <mutex>

// ---------------------------------------------------------------------------
// Registry.

namespace
{
	// Guards the lists only; never held while a class registers its parent.
	std::mutex& RegistryMutex()
	{
		static std::mutex Mutex;
		return Mutex;
	}

	struct FRegistry
	{
		std::vector<void (*)()> Pending;
		std::vector<UClass*> Classes;
		std::vector<UScriptStruct*> Structs;
		// Held by pointer, so the UEnum* handed out by RegisterEnum stays valid when the vector
		// grows.
		std::vector<std::unique_ptr<UEnum>> Enums;
	};

	FRegistry& Registry()
	{
		// Built on first use, because static objects in other source files can queue
		// registrations, and their initialisation order relative to this file is not fixed.
		static FRegistry Instance;
		return Instance;
	}

	// "UMyThing" -> "MyThing", "AActor" -> "Actor", "FMyEntry" -> "MyEntry".
	FString StripPrefix(const FString& CppName, const TCHAR* Prefixes)
	{
		if (CppName.Len() > 1)
		{
			for (const TCHAR* P = Prefixes; *P; ++P)
			{
				if (CppName[0] == *P)
				{
					return CppName.Mid(1);
				}
			}
		}
		return CppName;
	}

	// new UClass() takes no arguments, so the class, outer, name and flags go through the shared
	// pending record, which must be filled right before the call. ClassClass and Outer are null
	// while the intrinsic classes are being made. AddToRoot keeps the garbage collector from
	// taking the class.
	UClass* NewClassObject(UClass* ClassClass, UObject* Outer, const FString& CppName)
	{
		FVeskPendingConstruction& Pending = FVeskObjectInternals::Pending();
		Pending = FVeskPendingConstruction{ClassClass, Outer, FName(*StripPrefix(CppName, TEXT("UA"))), RF_Public | RF_Standalone | RF_MarkAsNative, true};
		UClass* Class = new UClass();
		Class->AddToRoot();
		return Class;
	}

	// CLASS_Abstract stops GetDefaultObject from creating an instance. The registry lock is taken
	// last and covers only the push.
	void FillClass(UClass* Class, const VeskReflectDetail::FClassParams& Params)
	{
		FVeskObjectInternals::SetClassNames(Class, FString(Params.CppName), FString(Params.PackageName));
		Class->ClassConstructor = Params.Factory;
		Class->ClassAddReferencedObjects = Params.AddReferencedObjects;
		Class->ClassFlags = CLASS_Native | (Params.bAbstract ? CLASS_Abstract : CLASS_None);
		std::lock_guard Lock(RegistryMutex());
		Registry().Classes.push_back(Class);
	}

	// Sets no super: the intrinsic classes are linked by SetSuperStruct once all five exist.
	template <typename T>
	VeskReflectDetail::FClassParams IntrinsicParams(const TCHAR* CppName)
	{
		VeskReflectDetail::FClassParams Params;
		Params.CppName = CppName;
		Params.PackageName = TEXT("/Script/CoreUObject");
		Params.Factory = &FVeskClassAccess::Construct<T>;
		Params.AddReferencedObjects = &FVeskClassAccess::AddReferencedObjects<T>;
		Params.bAbstract = false;
		return Params;
	}

	// The classes the object system itself is made of are built together, as
	// each is an object of UClass and lives in a UPackage.
	struct FIntrinsics
	{
		UClass* Object = nullptr;
		UClass* Struct = nullptr;
		UClass* Class = nullptr;
		UClass* ScriptStruct = nullptr;
		UClass* Package = nullptr;

		// The order matters. All five objects are made with no class and no outer, since neither
		// UClass nor the package exists yet, then filled and linked to their supers. The package
		// comes next, as it needs the Package class. Last, each gets its class and outer, which
		// makes UClass an instance of itself.
		FIntrinsics()
		{
			Object = NewClassObject(nullptr, nullptr, TEXT("UObject"));
			Struct = NewClassObject(nullptr, nullptr, TEXT("UStruct"));
			Class = NewClassObject(nullptr, nullptr, TEXT("UClass"));
			ScriptStruct = NewClassObject(nullptr, nullptr, TEXT("UScriptStruct"));
			Package = NewClassObject(nullptr, nullptr, TEXT("UPackage"));
			FillClass(Object, IntrinsicParams<UObject>(TEXT("UObject")));
			FillClass(Struct, IntrinsicParams<UStruct>(TEXT("UStruct")));
			FillClass(Class, IntrinsicParams<UClass>(TEXT("UClass")));
			FillClass(ScriptStruct, IntrinsicParams<UScriptStruct>(TEXT("UScriptStruct")));
			FillClass(Package, IntrinsicParams<UPackage>(TEXT("UPackage")));
			FVeskObjectInternals::SetSuperStruct(Struct, Object);
			FVeskObjectInternals::SetSuperStruct(Class, Struct);
			FVeskObjectInternals::SetSuperStruct(ScriptStruct, Struct);
			FVeskObjectInternals::SetSuperStruct(Package, Object);

			FVeskPendingConstruction& Pending = FVeskObjectInternals::Pending();
			Pending = FVeskPendingConstruction{Package, nullptr, FName(TEXT("/Script/CoreUObject")), RF_Public | RF_Standalone, true};
			UPackage* CorePackage = new UPackage();
			CorePackage->AddToRoot();
			for (UClass* Each : {Object, Struct, Class, ScriptStruct, Package})
			{
				FVeskObjectInternals::SetClass(Each, Class);
				FVeskObjectInternals::SetOuterAndName(Each, CorePackage, Each->GetFName());
			}
		}
	};

	// The FIntrinsics constructor must not call StaticClass() on any of the five, since that would
	// enter this static again while it is still being initialised.
	FIntrinsics& Intrinsics()
	{
		static FIntrinsics Instance;
		return Instance;
	}
}

UClass* UObject::StaticClass()
{
	return Intrinsics().Object;
}
UClass* UStruct::StaticClass()
{
	return Intrinsics().Struct;
}
UClass* UClass::StaticClass()
{
	return Intrinsics().Class;
}
UClass* UScriptStruct::StaticClass()
{
	return Intrinsics().ScriptStruct;
}
UClass* UPackage::StaticClass()
{
	return Intrinsics().Package;
}

// Callbacks run without the lock, because registering a type takes the same mutex. The outer loop
// repeats until a swap yields an empty batch, so registrations queued by a callback are run in the
// same call.
void VeskRegistry::FlushPendingRegistrations()
{
	FRegistry& R = Registry();
	for (;;)
	{
		std::vector<void (*)()> Batch;
		{
			std::lock_guard Lock(RegistryMutex());
			Batch.swap(R.Pending);
		}
		if (Batch.empty())
		{
			break;
		}
		for (void (*Register)() : Batch)
		{
			Register();
		}
	}
}

// Intrinsics() comes first so that the five built-in classes are listed even when nothing was
// queued. The result is the live vector, not a copy: creating a class while iterating over it can
// invalidate the iterators.
const std::vector<UClass*>& VeskRegistry::AllClasses()
{
	Intrinsics();
	FlushPendingRegistrations();
	return Registry().Classes;
}

const std::vector<UScriptStruct*>& VeskRegistry::AllStructs()
{
	FlushPendingRegistrations();
	return Registry().Structs;
}

UPackage* VeskRegistry::FindOrCreateScriptPackage(const TCHAR* PackageName)
{
	UPackage* Package = CreatePackage(PackageName);
	Package->AddToRoot();
	return Package;
}

void VeskReflectDetail::QueueRegistration(void (*Register)())
{
	std::lock_guard Lock(RegistryMutex());
	Registry().Pending.push_back(Register);
}

UClass* VeskReflectDetail::CreateClass(const FClassParams& Params)
{
	FIntrinsics& I = Intrinsics();
	UPackage* Package = VeskRegistry::FindOrCreateScriptPackage(Params.PackageName);
	UClass* Class = NewClassObject(I.Class, Package, FString(Params.CppName));
	FillClass(Class, Params);
	if (Params.SuperGetter)
	{
		// Called after FillClass has released the registry lock, because the getter may create the
		// parent, which takes that lock. The config name is inherited, but of the super's flags
		// only CLASS_Config is.
		UClass* Super = Params.SuperGetter();
		FVeskObjectInternals::SetSuperStruct(Class, Super);
		Class->ClassConfigName = Super->ClassConfigName;
		Class->ClassFlags = Class->ClassFlags | EClassFlags(Super->ClassFlags & CLASS_Config);
	}
	return Class;
}

void VeskReflectDetail::FinishClass(UClass* Class)
{
}

UScriptStruct* VeskReflectDetail::CreateStruct(const FStructParams& Params)
{
	const FString CppName(Params.CppName);
	UPackage* Package = VeskRegistry::FindOrCreateScriptPackage(Params.PackageName);
	UScriptStruct* Struct = NewObject<UScriptStruct>(Package, UScriptStruct::StaticClass(), FName(*StripPrefix(CppName, TEXT("F"))), RF_Public | RF_Standalone | RF_MarkAsNative);
	Struct->AddToRoot();
	FVeskObjectInternals::SetStructInfo(Struct, CppName, Params.Ops);
	if (Params.SuperGetter)
	{
		FVeskObjectInternals::SetSuperStruct(Struct, Params.SuperGetter());
		FVeskObjectInternals::SetToSuperInstance(Struct, Params.ToSuperInstance);
	}
	// Locked only now: the super getter above may create another struct, which would lock the same
	// mutex.
	std::lock_guard Lock(RegistryMutex());
	Registry().Structs.push_back(Struct);
	return Struct;
}

// ---------------------------------------------------------------------------
// UStruct.

UStruct::~UStruct()
{
	// Only the struct's own fields are deleted; AllFields also points at fields that supers own.
	for (const FVeskField* Field : OwnFields)
	{
		delete Field;
	}
}

bool UStruct::IsChildOf(const UStruct* SomeBase) const
{
	for (const UStruct* Struct = this; Struct; Struct = Struct->SuperStruct)
	{
		if (Struct == SomeBase)
		{
			return true;
		}
	}
	return false;
}

// The name must be new to the whole chain, as FindFieldByName searches the supers too. Adding a
// field drops this struct's cached field list and reference answer, so both are worked out again
// on next use.
void UStruct::VeskAddField(FName FieldName, const FVeskType* Type, EPropertyFlags Flags, void* (*Access)(void*))
{
	checkf(FindFieldByName(FieldName) == nullptr, TEXT("Property %s registered twice in %s"), *FieldName.ToString(), *GetName());
	FVeskField* Field = new FVeskField;
	Field->Name = FieldName;
	Field->Type = Type;
	Field->PropertyFlags = Flags;
	Field->Owner = this;
	Field->Access = Access;
	OwnFields.Add(Field);
	bAllFieldsBuilt = false;
	RefState = -1;
}

// Lists the supers' fields before the struct's own and caches the result. The Reset keeps a
// rebuild from listing fields twice.
const TArray<const FVeskField*>& UStruct::GetFields() const
{
	if (!bAllFieldsBuilt)
	{
		AllFields.Reset();
		if (SuperStruct)
		{
			AllFields.Append(SuperStruct->GetFields());
		}
		AllFields.Append(OwnFields);
		bAllFieldsBuilt = true;
	}
	return AllFields;
}

const FVeskField* UStruct::FindFieldByName(FName FieldName) const
{
	for (const UStruct* Struct = this; Struct; Struct = Struct->SuperStruct)
	{
		for (const FVeskField* Field : Struct->OwnFields)
		{
			if (Field->Name == FieldName)
			{
				return Field;
			}
		}
	}
	return nullptr;
}

// Each step up the chain turns the pointer into one to the super's part, since Access expects an
// instance of the struct that declared the field. A field declared two levels up takes two steps,
// one declared here none. Without a ToSuperInstance the pointer goes on unchanged. Running off the
// top means the field belongs to an unrelated struct.
void* UStruct::ContainerPtrToValuePtr(const FVeskField& Field, void* Instance) const
{
	void* Current = Instance;
	const UStruct* Struct = this;
	while (Struct && Struct != Field.Owner)
	{
		if (Struct->ToSuperInstance)
		{
			Current = Struct->ToSuperInstance(Current);
		}
		Struct = Struct->SuperStruct;
	}
	checkf(Struct != nullptr, TEXT("Property %s is not a property of %s"), *Field.GetName(), *GetName());
	return Field.Access(Current);
}

bool UStruct::MayHoldObjectReferences() const
{
	// -1 is not yet known, 0 is no and 1 is yes. The garbage collector uses the answer to skip
	// values with nothing to follow.
	if (RefState < 0)
	{
		RefState = 0; // a struct that contains itself (through an array) stops here
		bool bMay = false;
		for (const FVeskField* Field : GetFields())
		{
			bMay = bMay || Field->Type->MayHoldObjectReferences();
		}
		RefState = bMay ? 1 : 0;
	}
	return RefState == 1;
}

// Only Object and Class values are references the collector follows. Weak and soft references and
// delegates fall to the default, so such a field does not keep its target alive. Arrays, maps and
// structs answer for what they contain.
bool FVeskType::MayHoldObjectReferences() const
{
	switch (Kind)
	{
	case EVeskFieldKind::Object:
	case EVeskFieldKind::Class:
		return true;
	case EVeskFieldKind::Array:
		return Inner->MayHoldObjectReferences();
	case EVeskFieldKind::Map:
		return Inner->MayHoldObjectReferences() || Key->MayHoldObjectReferences();
	case EVeskFieldKind::Struct:
		return GetStruct()->MayHoldObjectReferences();
	default:
		return false;
	}
}

const TCHAR* LexToString(EVeskFieldKind Kind)
{
	switch (Kind)
	{
	case EVeskFieldKind::Bool: return TEXT("Bool");
	case EVeskFieldKind::Int8: return TEXT("Int8");
	case EVeskFieldKind::Int16: return TEXT("Int16");
	case EVeskFieldKind::Int32: return TEXT("Int32");
	case EVeskFieldKind::Int64: return TEXT("Int64");
	case EVeskFieldKind::UInt8: return TEXT("UInt8");
	case EVeskFieldKind::UInt16: return TEXT("UInt16");
	case EVeskFieldKind::UInt32: return TEXT("UInt32");
	case EVeskFieldKind::UInt64: return TEXT("UInt64");
	case EVeskFieldKind::Float: return TEXT("Float");
	case EVeskFieldKind::Double: return TEXT("Double");
	case EVeskFieldKind::String: return TEXT("String");
	case EVeskFieldKind::Name: return TEXT("Name");
	case EVeskFieldKind::Text: return TEXT("Text");
	case EVeskFieldKind::Enum: return TEXT("Enum");
	case EVeskFieldKind::Struct: return TEXT("Struct");
	case EVeskFieldKind::Array: return TEXT("Array");
	case EVeskFieldKind::Map: return TEXT("Map");
	case EVeskFieldKind::Object: return TEXT("Object");
	case EVeskFieldKind::Class: return TEXT("Class");
	case EVeskFieldKind::WeakObject: return TEXT("WeakObject");
	case EVeskFieldKind::SoftObject: return TEXT("SoftObject");
	case EVeskFieldKind::SoftClass: return TEXT("SoftClass");
	case EVeskFieldKind::Delegate: return TEXT("Delegate");
	}
	return TEXT("Unknown");
}

// ---------------------------------------------------------------------------
// UClass.

UClass::~UClass()
{
	for (UFunction* Function : Functions)
	{
		delete Function;
	}
}

// Makes the default object on first demand; an abstract class that has none returns null. The
// super's is made first. bCreatingDefaultObject catches a constructor that asks for the object
// while it is being built, which would otherwise recurse. A class named Actor gets Default__Actor.
// Config is loaded after ClassDefaultObject is set, so code reached from LoadConfig gets the
// object back.
UObject* UClass::GetDefaultObject(bool bCreateIfNeeded) const
{
	if (!ClassDefaultObject && bCreateIfNeeded && !HasAnyClassFlags(CLASS_Abstract))
	{
		checkf(!bCreatingDefaultObject, TEXT("The default object of %s was asked for while it is being made"), *GetName());
		bCreatingDefaultObject = true;
		if (UClass* Super = GetSuperClass())
		{
			Super->GetDefaultObject();
		}
		UObject* Outer = GetOuter();
		ClassDefaultObject = StaticConstructObject(this, Outer, FName(*(FString(TEXT("Default__")) + GetName())), RF_Public | RF_ClassDefaultObject | RF_ArchetypeObject);
		if (!ClassConfigName.IsNone())
		{
			ClassDefaultObject->LoadConfig();
		}
		bCreatingDefaultObject = false;
	}
	return ClassDefaultObject;
}

// The nearest class wins, so a function declared again in a subclass hides the super's.
UFunction* UClass::FindFunctionByName(FName FunctionName, bool bIncludeSuper) const
{
	for (const UClass* Class = this; Class; Class = bIncludeSuper ? Class->GetSuperClass() : nullptr)
	{
		for (UFunction* Function : Class->Functions)
		{
			if (Function->GetFName() == FunctionName)
			{
				return Function;
			}
		}
	}
	return nullptr;
}

// Takes ownership, as ~UClass deletes the functions. Only this class is checked for duplicates, so
// a super's function name may be used again.
void UClass::VeskAddFunction(UFunction* Function)
{
	checkf(FindFunctionByName(Function->GetFName(), false) == nullptr, TEXT("Function %s registered twice in %s"), *Function->GetName(), *GetName());
	Functions.Add(Function);
}

UClass* UClass::FindClassByPath(const FString& Path)
{
	VeskRegistry::FlushPendingRegistrations();
	return Cast<UClass>(StaticFindObject(UClass::StaticClass(), nullptr, *Path));
}

UClass* UClass::FindClassByName(const FString& Name)
{
	for (UClass* Class : VeskRegistry::AllClasses())
	{
		if (Class->GetName() == Name || Class->CppName == Name)
		{
			return Class;
		}
	}
	return nullptr;
}

TArray<UClass*> UClass::GetAllClasses()
{
	TArray<UClass*> Result;
	for (UClass* Class : VeskRegistry::AllClasses())
	{
		Result.Add(Class);
	}
	return Result;
}

// ---------------------------------------------------------------------------
// UScriptStruct, UFunction.

void UScriptStruct::CopyScriptStruct(void* Dest, const void* Src) const
{
	checkf(Ops->Copy != nullptr, TEXT("Struct %s cannot be copied"), *GetName());
	Ops->Copy(Dest, Src);
}

UScriptStruct* UScriptStruct::FindStructByPath(const FString& Path)
{
	VeskRegistry::FlushPendingRegistrations();
	// Such text is taken as an object path. Anything else is compared with both names, so
	// FFuzzInner is found as FuzzInner or FFuzzInner.
	if (Path.StartsWith(TEXT("/")) || Path.Contains(TEXT("'")))
	{
		return Cast<UScriptStruct>(StaticFindObject(UScriptStruct::StaticClass(), nullptr, *Path));
	}
	for (UScriptStruct* Struct : VeskRegistry::AllStructs())
	{
		if (Struct->GetName() == Path || Struct->CppName == Path)
		{
			return Struct;
		}
	}
	return nullptr;
}

void UFunction::Invoke(UObject* Object, void* const* Args, void* Result) const
{
	// A static function may be called with a null Object; any other needs an instance of
	// OwnerClass or a subclass.
	checkf(bStatic || (Object && Object->IsA(OwnerClass)), TEXT("Function %s called on an object that is not a %s"), *GetName(), *OwnerClass->GetName());
	Invoker(Object, Args, Result);
}

// ---------------------------------------------------------------------------
// UEnum.

UEnum::UEnum(const FString& InName, TArray<FEntry> InEntries) : Name(InName), Entries(MoveTemp(InEntries))
{
}

FName UEnum::GetNameByIndex(int32 Index) const
{
	return Entries.IsValidIndex(Index) ? Entries[Index].Name : FName();
}

FString UEnum::GetNameStringByIndex(int32 Index) const
{
	return Entries.IsValidIndex(Index) ? Entries[Index].ShortName : FString();
}

int64 UEnum::GetValueByIndex(int32 Index) const
{
	return Entries.IsValidIndex(Index) ? Entries[Index].Value : INDEX_NONE;
}

int32 UEnum::GetIndexByValue(int64 Value) const
{
	for (int32 i = 0; i < Entries.Num(); ++i)
	{
		if (Entries[i].Value == Value)
		{
			return i;
		}
	}
	return INDEX_NONE;
}

// Matches the full or the short name: for an enum class EFoo with an entry A, both EFoo::A and A
// are found.
int32 UEnum::GetIndexByName(FName InName) const
{
	for (int32 i = 0; i < Entries.Num(); ++i)
	{
		if (Entries[i].Name == InName || FName(*Entries[i].ShortName) == InName)
		{
			return i;
		}
	}
	return INDEX_NONE;
}

FName UEnum::GetNameByValue(int64 Value) const
{
	return GetNameByIndex(GetIndexByValue(Value));
}

FString UEnum::GetNameStringByValue(int64 Value) const
{
	return GetNameStringByIndex(GetIndexByValue(Value));
}

int64 UEnum::GetValueByName(FName InName) const
{
	return GetValueByIndex(GetIndexByName(InName));
}

int64 UEnum::GetValueByNameString(const FString& InName) const
{
	for (const FEntry& Entry : Entries)
	{
		if (Entry.ShortName == InName || Entry.Name.ToString() == InName)
		{
			return Entry.Value;
		}
	}
	return INDEX_NONE;
}

namespace
{
	FString FromAnsi(std::string_view Text)
	{
		FString Result;
		for (char C : Text)
		{
			Result.AppendChar(TCHAR(C));
		}
		return Result;
	}
}

UEnum* VeskEnumDetail::RegisterEnum(std::string_view TypeName, bool bEnumClass, const std::string_view* Names, const int64* Values, int32 Num)
{
	// "Ns::EFoo" -> "EFoo"; the namespaced form "EFoo::Type" -> "EFoo".
	std::string_view Short = TypeName;
	size_t Colon = Short.rfind("::");
	if (Colon != std::string_view::npos)
	{
		std::string_view Last = Short.substr(Colon + 2);
		std::string_view Before = Short.substr(0, Colon);
		// For A::EFoo::Type, Before is A::EFoo and the part after its last :: gives EFoo. For
		// EFoo::Type there is no earlier ::, so Before is used whole.
		if (Last == "Type")
		{
			size_t PrevColon = Before.rfind("::");
			Short = PrevColon == std::string_view::npos ? Before : Before.substr(PrevColon + 2);
		}
		else
		{
			Short = Last;
		}
	}
	const FString EnumName = FromAnsi(Short);
	TArray<UEnum::FEntry> Entries;
	int64 MaxValue = 0;
	for (int32 i = 0; i < Num; ++i)
	{
		UEnum::FEntry Entry;
		Entry.ShortName = FromAnsi(Names[i]);
		Entry.Name = FName(*(bEnumClass ? EnumName + TEXT("::") + Entry.ShortName : Entry.ShortName));
		Entry.Value = Values[i];
		// Starting from the first value rather than 0 keeps an all-negative enum right: -5 and -2
		// give -2, so the _MAX entry becomes -1.
		MaxValue = i == 0 ? Values[i] : (Values[i] > MaxValue ? Values[i] : MaxValue);
		Entries.Add(MoveTemp(Entry));
	}
	// An extra entry one above the highest value closes the list: an enum class EFoo with values 0
	// and 3 gets EFoo::EFoo_MAX = 4. Loops over all indices meet this entry too.
	UEnum::FEntry Max;
	Max.ShortName = EnumName + TEXT("_MAX");
	Max.Name = FName(*(bEnumClass ? EnumName + TEXT("::") + Max.ShortName : Max.ShortName));
	Max.Value = MaxValue + 1;
	Entries.Add(MoveTemp(Max));
	std::lock_guard Lock(RegistryMutex());
	Registry().Enums.push_back(std::make_unique<UEnum>(EnumName, MoveTemp(Entries)));
	return Registry().Enums.back().get();
}
