// Stand-in for the engine's reflection macros and object/property flags.
//
// There is no header tool. UCLASS(), UPROPERTY(), UFUNCTION(), USTRUCT(),
// UENUM(), UMETA(), UPARAM(), UINTERFACE() and GENERATED_BODY() expand to
// nothing; they stay in the code so it reads as engine code. What the header
// tool would have generated is written by hand in two places:
//
//   1. In the class body, VESK_CLASS(ThisClass, ParentClass) (or, for a struct,
//      VESK_STRUCT(ThisStruct) / VESK_STRUCT(ThisStruct, ParentStruct)). It
//      declares StaticClass() / StaticStruct(), the Super and ThisClass
//      typedefs, and the hooks the registration below defines.
//   2. In the .cpp, once, IMPLEMENT_VESK_CLASS(ThisClass, "/Script/Module")
//      (or IMPLEMENT_VESK_STRUCT) followed by a body that lists what behaviour
//      needs by name: config name, properties (for the garbage collector,
//      config files, save games and JSON) and functions callable by name
//      (dynamic delegates). Forgetting one half is a compile or link error.
//
// Complete example (header):
//
//   UENUM()
//   enum class EMyMode : uint8 { Slow, Fast };
//   VESK_ENUM(EMyMode, Slow, Fast)                 // at global scope, right after the enum
//
//   USTRUCT()
//   struct FMyEntry
//   {
//       VESK_STRUCT(FMyEntry)
//       UPROPERTY() FString Label;
//       UPROPERTY() int32 Count = 0;
//   };
//
//   DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnMyDone, int32, Code);
//
//   UCLASS(config = Game)
//   class UMyThing : public UObject
//   {
//       GENERATED_BODY()                           // optional, expands to nothing
//       VESK_CLASS(UMyThing, UObject)
//   public:
//       UPROPERTY(Config) EMyMode Mode = EMyMode::Slow;
//       UPROPERTY() TArray<FMyEntry> Entries;
//       UPROPERTY() UObject* Target = nullptr;     // followed by the garbage collector
//       UPROPERTY() TArray<TObjectPtr<UObject>> Children;
//       UPROPERTY() FOnMyDone OnDone;
//       UFUNCTION() void HandleDone(int32 Code);
//       virtual void Init() {}
//   };
//
//   class UMyDerived : public UMyThing
//   {
//       VESK_CLASS(UMyDerived, UMyThing)
//   public:
//       virtual void Init() override { Super::Init(); }
//   };
//
// (.cpp):
//
//   IMPLEMENT_VESK_STRUCT(FMyEntry, "/Script/MyModule")
//   {
//       VESK_PROPERTY(Label);
//       VESK_PROPERTY(Count);
//   }
//
//   IMPLEMENT_VESK_CLASS(UMyThing, "/Script/MyModule")
//   {
//       VESK_CONFIG("Game");                       // class config name
//       VESK_PROPERTY(Mode, CPF_Config);
//       VESK_PROPERTY(Entries, CPF_SaveGame);
//       VESK_PROPERTY(Target);
//       VESK_PROPERTY(Children);
//       VESK_FUNCTION(HandleDone);                 // OnDone.AddDynamic(Obj, &UMyThing::HandleDone) needs it
//   }
//
//   IMPLEMENT_VESK_CLASS(UMyDerived, "/Script/MyModule") {}
//
// Then: UMyThing::StaticClass()->GetName() == "MyThing", its path is
// "/Script/MyModule.MyThing"; NewObject<UMyThing>(Outer, UMyDerived::StaticClass())
// makes a UMyDerived; Cast<UMyDerived>(Obj), Obj->IsA<UMyThing>(),
// GetDefault<UMyThing>() and TSubclassOf<UMyThing> work as in the engine.
//
// Config: a class with VESK_CONFIG("Name") files its CPF_Config properties in
// Config/DefaultName.ini, section "/Script/MyModule.MyThing"; its default
// object loads them when made, new objects start from the default object's
// values, and LoadConfig/SaveConfig read and write any file (UObject/UObjectBase.h).
//
// Rules worth knowing:
// - A UObject is made only by NewObject (or CreateDefaultSubobject); its name,
//   outer and class are already set when its constructor runs. A class needs a
//   default constructor or one taking const FObjectInitializer&.
// - A property must be a plain member (no bit-fields); its type decides its
//   field kind (see UObject/Field.h). An unsupported type is a compile error.
// - A garbage-collected reference must be a registered property, or be reported
//   from a static AddReferencedObjects(UObject* InThis, FReferenceCollector&)
//   declared in the class (call Super::AddReferencedObjects from it), or be held
//   by a non-UObject through FGCObject or TStrongObjectPtr.
// - IMPLEMENT_VESK_* in a static library is only linked when something in that
//   object file is referenced (a StaticClass() call does); a class found only by
//   name (UClass::FindClassByPath from content or config) needs its object file
//   linked in some other way.
// - Objects are made and collected on the game thread.
#pragma once

#include "CoreTypes.h"

#include <type_traits>

class UObject;
class UClass;
class UScriptStruct;
class FReferenceCollector;
class FObjectInitializer;
template <typename T>
class TVeskClassBuilder;
template <typename T>
class TVeskStructBuilder;
struct FVeskClassAccess;

// ---------------------------------------------------------------------------
// Reflection markers: nothing to generate.

#define UCLASS(...)
#define UINTERFACE(...)
#define USTRUCT(...)
#define UENUM(...)
#define UPROPERTY(...)
#define UFUNCTION(...)
#define UPARAM(...)
#define UMETA(...)
#define UDELEGATE(...)
#define GENERATED_BODY(...)
#define GENERATED_UCLASS_BODY(...)
#define GENERATED_USTRUCT_BODY(...)
#define GENERATED_IINTERFACE_BODY(...)
#define GENERATED_UINTERFACE_BODY(...)

// ---------------------------------------------------------------------------
// Object flags (the subset the system uses).

enum EObjectFlags : uint32
{
	RF_NoFlags = 0x00000000,
	RF_Public = 0x00000001,
	RF_Standalone = 0x00000002,         // kept by the garbage collector even when unreferenced
	RF_MarkAsNative = 0x00000004,
	RF_Transactional = 0x00000008,
	RF_ClassDefaultObject = 0x00000010, // the default object of its class
	RF_ArchetypeObject = 0x00000020,
	RF_Transient = 0x00000040,
	RF_MarkAsRootSet = 0x00000080,      // NewObject adds the object to the root set
	RF_DefaultSubObject = 0x00000100,
	RF_BeginDestroyed = 0x00008000,
	RF_FinishDestroyed = 0x00010000,
};

constexpr EObjectFlags operator|(EObjectFlags A, EObjectFlags B) { return EObjectFlags(uint32(A) | uint32(B)); }
constexpr EObjectFlags operator&(EObjectFlags A, EObjectFlags B) { return EObjectFlags(uint32(A) & uint32(B)); }
constexpr EObjectFlags operator~(EObjectFlags A) { return EObjectFlags(~uint32(A)); }
inline EObjectFlags& operator|=(EObjectFlags& A, EObjectFlags B) { return A = A | B; }
inline EObjectFlags& operator&=(EObjectFlags& A, EObjectFlags B) { return A = A & B; }

// ---------------------------------------------------------------------------
// Property flags carried by registered fields; readers pick fields by them.

using EPropertyFlags = uint64;
constexpr EPropertyFlags CPF_None = 0;
constexpr EPropertyFlags CPF_Edit = 0x0000000000000001ull;
constexpr EPropertyFlags CPF_BlueprintVisible = 0x0000000000000004ull;
constexpr EPropertyFlags CPF_Config = 0x0000000000004000ull;        // loaded and saved with the class config section
constexpr EPropertyFlags CPF_Transient = 0x0000000000002000ull;     // never saved
constexpr EPropertyFlags CPF_GlobalConfig = 0x0000000000040000ull;
constexpr EPropertyFlags CPF_SaveGame = 0x0100000000000000ull;      // marked for save games

// ---------------------------------------------------------------------------
// In-class declarations.

// Body of every reflected class. ParentClass is the direct base that is a
// UObject (UObject itself names UObject).
#define VESK_CLASS(ThisClassName, ParentClass)                                              \
public:                                                                                     \
	using ThisClass = ThisClassName;                                                        \
	using Super = ParentClass;                                                              \
	static UClass* StaticClass();                                                           \
	static const TCHAR* StaticPackage();                                                    \
                                                                                            \
private:                                                                                    \
	friend struct ::FVeskClassAccess;                                                       \
	static void VeskDescribe(::TVeskClassBuilder<ThisClassName>& VeskBuilder);              \
                                                                                            \
public:

// Body of every reflected struct: VESK_STRUCT(FMyStruct) or
// VESK_STRUCT(FMyStruct, FParentStruct).
#define VESK_STRUCT(...) VESK_STRUCT_PICK(__VA_ARGS__, VESK_STRUCT_DERIVED, VESK_STRUCT_ROOT, unused)(__VA_ARGS__)
#define VESK_STRUCT_PICK(A, B, Macro, ...) Macro
#define VESK_STRUCT_ROOT(ThisStructName) VESK_STRUCT_COMMON(ThisStructName, void)
#define VESK_STRUCT_DERIVED(ThisStructName, ParentStruct) \
	VESK_STRUCT_COMMON(ThisStructName, ParentStruct)      \
	using Super = ParentStruct;                           \
                                                          \
public:
#define VESK_STRUCT_COMMON(ThisStructName, ParentStruct)                                     \
public:                                                                                      \
	using ThisStruct = ThisStructName;                                                       \
	using VeskSuperStruct = ParentStruct;                                                    \
	static UScriptStruct* StaticStruct();                                                    \
                                                                                             \
private:                                                                                     \
	friend struct ::FVeskClassAccess;                                                        \
	static void VeskDescribe(::TVeskStructBuilder<ThisStructName>& VeskBuilder);             \
                                                                                             \
public:
