// UObject itself: name, outer, class, flags, root set and destruction hooks.
// Include "UObject/Object.h", which brings the whole object system.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"
#include "UObject/Field.h"
#include "Misc/ConfigCacheIni.h"

class UClass;
class UPackage;
class UWorld;
class UFunction;
struct FVeskObjectInternals;

namespace UE
{
	// How LoadConfig spreads what it read; the stand-in reads one section and
	// propagates nothing, so the flags are accepted and ignored.
	enum ELoadConfigPropagationFlags : uint32
	{
		LCPF_None = 0,
		LCPF_ReadParentSections = 1,
		LCPF_PropagateToChildDefaultObjects = 2,
		LCPF_PropagateToInstances = 4,
	};
}

// Passed to constructors written in the engine's initializer form,
// UMyClass(const FObjectInitializer& ObjectInitializer) : Super(ObjectInitializer).
class FObjectInitializer
{
public:
	FObjectInitializer() = default;
	template <typename T>
	T* CreateDefaultSubobject(UObject* Outer, FName SubobjectName, bool bTransient = false) const;
};

class UObject
{
	VESK_CLASS(UObject, UObject)

public:
	// Name, outer, class and flags come from the NewObject call that is
	// constructing this object; constructing a UObject any other way is fatal.
	UObject();
	explicit UObject(const FObjectInitializer& ObjectInitializer);
	virtual ~UObject();

	UObject(const UObject&) = delete;
	UObject& operator=(const UObject&) = delete;

	FName GetFName() const { return NamePrivate; }
	FString GetName() const;
	UObject* GetOuter() const { return OuterPrivate; }
	UClass* GetClass() const { return ClassPrivate; }
	// Object index in the global object table; unique among live objects.
	int32 GetUniqueID() const { return InternalIndex; }

	// The outermost object, which is the package when the object lives in one.
	UPackage* GetPackage() const;
	UObject* GetOutermostObject() const;
	UObject* GetTypedOuter(const UClass* Target) const;
	template <typename T>
	T* GetTypedOuter() const
	{
		return static_cast<T*>(GetTypedOuter(T::StaticClass()));
	}
	// True when SomeOuter is somewhere in the outer chain.
	bool IsIn(const UObject* SomeOuter) const;

	// "/Package/Path.Object" for an object in a package, ":" before the first
	// name below a non-package outer ("/Game/Map.Map:Level.Actor").
	FString GetPathName(const UObject* StopOuter = nullptr) const;
	// "ClassName /Package/Path.Object".
	FString GetFullName() const;

	bool IsA(const UClass* SomeBase) const;
	template <typename T>
	bool IsA() const
	{
		return IsA(T::StaticClass());
	}

	bool HasAnyFlags(EObjectFlags Flags) const { return (ObjectFlags & Flags) != RF_NoFlags; }
	void SetFlags(EObjectFlags Flags) { ObjectFlags |= Flags; }
	void ClearFlags(EObjectFlags Flags) { ObjectFlags &= ~Flags; }
	// Class default objects and archetypes.
	bool IsTemplate() const { return HasAnyFlags(RF_ClassDefaultObject | RF_ArchetypeObject); }

	// The root set: rooted objects, and all they reach, survive garbage collection.
	void AddToRoot();
	// Moves the object under NewOuter (its outer when null) as NewName (a
	// unique name when null). False when another object has that name there.
	bool Rename(const TCHAR* NewName = nullptr, UObject* NewOuter = nullptr);
	void RemoveFromRoot();
	bool IsRooted() const;

	// Marks the object for destruction at the next garbage collection, whatever
	// still references it; registered references to it are cleared then. A
	// rooted object cannot be marked (fatal).
	void MarkAsGarbage();
	bool IsGarbage() const;
	// True while the garbage collector is destroying this object.
	bool IsUnreachable() const;

	// The world this object belongs to: the outer's, nullptr without one.
	// World-bound classes override it.
	virtual UWorld* GetWorld() const;

	// Called by NewObject after the constructor of the most-derived class.
	virtual void PostInitProperties();
	// Destruction in two steps, both before the object is deleted. Overrides
	// call the Super version.
	virtual void BeginDestroy();
	virtual void FinishDestroy();
	// Runs BeginDestroy once; true when it ran now.
	bool ConditionalBeginDestroy();
	bool ConditionalFinishDestroy();

	// Functions registered with VESK_FUNCTION in this object's class or its parents.
	UFunction* FindFunction(FName FunctionName) const;

	// A new object of T with this object as outer, named SubobjectName.
	template <typename T>
	T* CreateDefaultSubobject(FName SubobjectName, bool bTransient = false);

	// Config properties (registered with CPF_Config) from and to an engine-format
	// INI file: the section is the class path ("/Script/ZARU.ZARUSettings"),
	// one key per property in the text form of UObject/PropertyText.h (arrays
	// as one value per line). Filename nullptr means GetDefaultConfigFilename().
	// Keys missing from the file leave their property unchanged. The default
	// object of a class with a config name loads its config when it is made, and
	// new objects of such a class start from the default object's config values.
	void LoadConfig(UClass* ConfigClass = nullptr, const TCHAR* Filename = nullptr, uint32 PropagationFlags = UE::LCPF_None, const FVeskField* PropertyToLoad = nullptr);
	// Writes the properties having any of Flags and flushes the file; with
	// bAllowCopyToDefaultObject a non-default object also copies them to its
	// class default object.
	void SaveConfig(EPropertyFlags Flags = CPF_Config, const TCHAR* Filename = nullptr, FConfigCacheIni* Config = GConfig, bool bAllowCopyToDefaultObject = true);
	// The project's Config/Default<ConfigName>.ini.
	FString GetDefaultConfigFilename() const;

	// References the registered properties cannot express. Classes declare
	// their own and call Super::AddReferencedObjects first.
	static void AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector);

private:
	friend struct FVeskObjectInternals;
	void InitFromPendingConstruction();

	UClass* ClassPrivate = nullptr;
	UObject* OuterPrivate = nullptr;
	FName NamePrivate;
	EObjectFlags ObjectFlags = RF_NoFlags;
	int32 InternalIndex = INDEX_NONE;
};

// True for a live object that is not marked as garbage.
bool IsValid(const UObject* Test);

// UObject pointers as registered properties (kind Object; UClass* is Class).
template <typename T>
	requires(!std::is_arithmetic_v<T>)
struct TVeskTypeTraits<T*>
{
	static FVeskType Make()
	{
		static_assert(std::is_base_of_v<UObject, T>, "A pointer property must point to a UObject class");
		constexpr bool bIsClass = std::is_same_v<std::remove_cv_t<T>, UClass>;
		FVeskType Type = VeskFieldDetail::MakeType<T*>(bIsClass ? EVeskFieldKind::Class : EVeskFieldKind::Object);
		if constexpr (bIsClass)
		{
			Type.ClassGetter = &UObject::StaticClass;
		}
		else
		{
			Type.ClassGetter = &T::StaticClass;
		}
		Type.GetObject = [](const void* P) -> UObject* { return const_cast<UObject*>(static_cast<const UObject*>(*static_cast<T* const*>(P))); };
		Type.SetObject = [](void* P, UObject* Obj) -> bool
		{
			if (Obj && !Obj->IsA(std::remove_cv_t<T>::StaticClass()))
			{
				return false;
			}
			*static_cast<T**>(P) = static_cast<T*>(Obj);
			return true;
		};
		return Type;
	}
};
