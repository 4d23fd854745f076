// The engine's value structs as reflected structs of "/Script/CoreUObject":
// fields in the engine's order, so their text form is the engine's
// ("(X=1.000000,Y=2.000000,Z=3.000000)") and their JSON form an object by
// field name.
#include "UObject/Class.h"

namespace
{
	// Takes the same path as a declared struct, but sets no super. CreateStruct roots and lists
	// the result, so each type should pass through here once.
	template <typename T>
	UScriptStruct* MakeValueStruct(const TCHAR* CppName)
	{
		VeskReflectDetail::FStructParams Params;
		Params.CppName = CppName;
		Params.PackageName = TEXT("/Script/CoreUObject");
		Params.Ops = VeskTypeOf<T>();
		return VeskReflectDetail::CreateStruct(Params);
	}

	// Access takes a pointer to the whole struct and returns the address of one member. V must be
	// that member's real type, because the value is read and written as V and void* hides any
	// mismatch.
	template <typename T, typename V>
	void AddField(UScriptStruct* Struct, const TCHAR* Name, void* (*Access)(void*))
	{
		Struct->VeskAddField(FName(Name), VeskTypeOf<V>(), CPF_Edit | CPF_BlueprintVisible, Access);
	}

	// The members of a transform are private; their accessors give the storage.
	template <typename V>
	void* Mutable(const V& Value)
	{
		// Works only while the getter passed in returns a reference to the stored member; one
		// returning by value would give the address of a temporary.
		return const_cast<V*>(&Value);
	}
}

UScriptStruct* TBaseStructure<FGuid>::Get()
{
	// The function-local static runs the lambda once, on the first call, so the struct is
	// registered a single time and later calls return the same pointer. The other Get functions
	// below do the same.
	static UScriptStruct* const Struct = []
	{
		UScriptStruct* S = MakeValueStruct<FGuid>(TEXT("FGuid"));
		AddField<FGuid, uint32>(S, TEXT("A"), [](void* P) -> void* { return &static_cast<FGuid*>(P)->A; });
		AddField<FGuid, uint32>(S, TEXT("B"), [](void* P) -> void* { return &static_cast<FGuid*>(P)->B; });
		AddField<FGuid, uint32>(S, TEXT("C"), [](void* P) -> void* { return &static_cast<FGuid*>(P)->C; });
		AddField<FGuid, uint32>(S, TEXT("D"), [](void* P) -> void* { return &static_cast<FGuid*>(P)->D; });
		return S;
	}();
	return Struct;
}

UScriptStruct* TBaseStructure<FVector>::Get()
{
	static UScriptStruct* const Struct = []
	{
		UScriptStruct* S = MakeValueStruct<FVector>(TEXT("FVector"));
		AddField<FVector, double>(S, TEXT("X"), [](void* P) -> void* { return &static_cast<FVector*>(P)->X; });
		AddField<FVector, double>(S, TEXT("Y"), [](void* P) -> void* { return &static_cast<FVector*>(P)->Y; });
		AddField<FVector, double>(S, TEXT("Z"), [](void* P) -> void* { return &static_cast<FVector*>(P)->Z; });
		return S;
	}();
	return Struct;
}

UScriptStruct* TBaseStructure<FQuat>::Get()
{
	static UScriptStruct* const Struct = []
	{
		UScriptStruct* S = MakeValueStruct<FQuat>(TEXT("FQuat"));
		AddField<FQuat, double>(S, TEXT("X"), [](void* P) -> void* { return &static_cast<FQuat*>(P)->X; });
		AddField<FQuat, double>(S, TEXT("Y"), [](void* P) -> void* { return &static_cast<FQuat*>(P)->Y; });
		AddField<FQuat, double>(S, TEXT("Z"), [](void* P) -> void* { return &static_cast<FQuat*>(P)->Z; });
		AddField<FQuat, double>(S, TEXT("W"), [](void* P) -> void* { return &static_cast<FQuat*>(P)->W; });
		return S;
	}();
	return Struct;
}

UScriptStruct* TBaseStructure<FTransform>::Get()
{
	static UScriptStruct* const Struct = []
	{
		UScriptStruct* S = MakeValueStruct<FTransform>(TEXT("FTransform"));
		// The parts are themselves structs, so the fields are typed FQuat and FVector rather than
		// double.
		AddField<FTransform, FQuat>(S, TEXT("Rotation"), [](void* P) -> void* { return Mutable(static_cast<FTransform*>(P)->GetRotation()); });
		AddField<FTransform, FVector>(S, TEXT("Translation"), [](void* P) -> void* { return Mutable(static_cast<FTransform*>(P)->GetTranslation()); });
		AddField<FTransform, FVector>(S, TEXT("Scale3D"), [](void* P) -> void* { return Mutable(static_cast<FTransform*>(P)->GetScale3D()); });
		return S;
	}();
	return Struct;
}

// Found by name from the start, like every registered struct.
static const FVeskAutoRegister VeskAutoRegister_CoreValueStructs([] {
	// The first call creates each struct; without it, one that no code had asked for would be
	// missing from a search by name.
	TBaseStructure<FGuid>::Get();
	TBaseStructure<FVector>::Get();
	TBaseStructure<FQuat>::Get();
	TBaseStructure<FTransform>::Get();
});
