// Field descriptors of reflected classes and structs: what the garbage
// collector, config files, save games and JSON walk instead of generated
// property objects.
//
// A registered property is an FVeskField: a name, property flags and an
// FVeskType that tells what its value is. Type descriptors exist once per C++
// type (VeskTypeOf<T>()) and carry the operations generic code needs on a value
// it only has as void*: construct, destruct, copy, and the kind-specific ones
// (array elements, map pairs, enum integer, object pointer, soft path).
//
// Kinds by C++ type:
//   bool                        Bool
//   signed/unsigned integers    Int8..Int64 / UInt8..UInt64 (by size)
//   float, double               Float, Double
//   FString, FName, FText       String, Name, Text
//   enums registered by VESK_ENUM  Enum (GetEnum(), Get/SetEnumValue)
//   structs with StaticStruct() Struct (GetStruct())
//   TArray<E>                   Array (Inner, ArrayNum/ArrayGet/ArraySetNum)
//   TMap<K, V>                  Map (Key, Inner = value type, MapNum/MapForEach/MapAdd/MapEmpty)
//   T*, TObjectPtr<T>           Object (GetPropertyClass() = T; Get/SetObject)
//   UClass*, TSubclassOf<T>     Class (GetPropertyClass() = T, the meta class)
//   TWeakObjectPtr<T>           WeakObject (not followed by the garbage collector)
//   TSoftObjectPtr<T>, TSoftClassPtr<T>  SoftObject, SoftClass (Get/SetSoftPath)
//   single-cast dynamic delegates  Delegate (GetDelegate(), SignatureName())
//
// FGuid, FVector, FQuat and FTransform are structs of the package
// "/Script/CoreUObject" (Guid: A, B, C, D; Vector: X, Y, Z; Quat: X, Y, Z, W;
// Transform: Rotation, Translation, Scale3D), so they take the struct forms of
// config text, JSON and save games.
//
// Usage (walking a struct instance):
//
//   UScriptStruct* Struct = FMyEntry::StaticStruct();   // or TBaseStructure<FMyEntry>::Get()
//   for (const FVeskField* Field : Struct->GetFields())   // parents' fields first
//   {
//       void* Value = Struct->ContainerPtrToValuePtr(*Field, &Entry);
//       switch (Field->Type->Kind)
//       {
//       case EVeskFieldKind::Int32: *static_cast<int32*>(Value) = 7; break;
//       case EVeskFieldKind::Array:
//           for (int32 i = 0; i < Field->Type->ArrayNum(Value); ++i) { void* Elem = Field->Type->ArrayGet(Value, i); ... }
//           break;
//       ...
//       }
//   }
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

#include <new>
#include <type_traits>

class UObject;
class UClass;
class UStruct;
class UScriptStruct;
class UEnum;
class FScriptDelegate;
struct FSoftObjectPath;
template <typename T>
class TObjectPtr;
template <typename T>
class TSubclassOf;
template <typename T>
class TWeakObjectPtr;
template <typename T>
class TSoftObjectPtr;
template <typename T>
class TSoftClassPtr;
template <typename E>
UEnum* StaticEnum();

enum class EVeskFieldKind : uint8
{
	Bool,
	Int8,
	Int16,
	Int32,
	Int64,
	UInt8,
	UInt16,
	UInt32,
	UInt64,
	Float,
	Double,
	String,
	Name,
	Text,
	Enum,
	Struct,
	Array,
	Map,
	Object,
	Class,
	WeakObject,
	SoftObject,
	SoftClass,
	Delegate,
};

// Name of a kind, for messages ("Int32", "Array", ...).
const TCHAR* LexToString(EVeskFieldKind Kind);

// What a value of one C++ type is, and the operations on it through void*.
struct FVeskType
{
	EVeskFieldKind Kind = EVeskFieldKind::Bool;
	int32 Size = 0;
	int32 Alignment = 0;

	void (*Construct)(void* Dest) = nullptr;            // default-constructs in raw memory
	void (*Destruct)(void* Dest) = nullptr;
	void (*Copy)(void* Dest, const void* Src) = nullptr; // null when the type cannot be copied

	// Enum: the integer value of the enumerator, whatever the underlying width.
	UEnum* (*EnumGetter)() = nullptr;
	int64 (*GetEnumValue)(const void* Value) = nullptr;
	void (*SetEnumValue)(void* Value, int64 NewValue) = nullptr;

	// Struct.
	UScriptStruct* (*StructGetter)() = nullptr;

	// Object, Class, WeakObject, SoftObject, SoftClass: the declared class (for
	// Class and SoftClass the class the referenced class must derive from).
	UClass* (*ClassGetter)() = nullptr;
	// The referenced object (for soft kinds: only when already loaded).
	UObject* (*GetObject)(const void* Value) = nullptr;
	// Stores Object; false (value unchanged) when Object is not of the declared class.
	bool (*SetObject)(void* Value, UObject* Object) = nullptr;
	// Soft kinds: the path.
	const FSoftObjectPath& (*GetSoftPath)(const void* Value) = nullptr;
	void (*SetSoftPath)(void* Value, const FSoftObjectPath& Path) = nullptr;

	// Array: Inner is the element type. Map: Key and Inner (the value type).
	const FVeskType* Inner = nullptr;
	const FVeskType* Key = nullptr;
	int32 (*ArrayNum)(const void* Array) = nullptr;
	void* (*ArrayGet)(void* Array, int32 Index) = nullptr;
	void (*ArraySetNum)(void* Array, int32 Num) = nullptr; // new elements are default-constructed
	int32 (*MapNum)(const void* Map) = nullptr;
	void (*MapEmpty)(void* Map) = nullptr;
	// Value slot for Key (a value of the Key type), added default-constructed when missing.
	void* (*MapAdd)(void* Map, const void* Key) = nullptr;
	// Visits the pairs in the map's order.
	void (*MapForEachRaw)(void* Map, void (*Visit)(void* Context, const void* Key, void* Value), void* Context) = nullptr;

	// Delegate: the binding, and the signature's reflected name
	// ("OnDone__DelegateSignature").
	const FScriptDelegate* (*GetDelegate)(const void* Value) = nullptr;
	const TCHAR* (*SignatureName)() = nullptr;

	UEnum* GetEnum() const { return EnumGetter ? EnumGetter() : nullptr; }
	UScriptStruct* GetStruct() const { return StructGetter ? StructGetter() : nullptr; }
	UClass* GetPropertyClass() const { return ClassGetter ? ClassGetter() : nullptr; }

	// Visit(const void* Key, void* Value) for every pair.
	template <typename FuncType>
	void MapForEach(void* Map, FuncType&& Visit) const
	{
		MapForEachRaw(
			Map, [](void* Ctx, const void* K, void* V) { (*static_cast<std::remove_reference_t<FuncType>*>(Ctx))(K, V); }, &Visit);
	}
	template <typename FuncType>
	void MapForEach(const void* Map, FuncType&& Visit) const
	{
		MapForEach(const_cast<void*>(Map), [&Visit](const void* K, void* V) { Visit(K, static_cast<const void*>(V)); });
	}

	// Whether a value of this type can hold a strong object reference (decides
	// what the garbage collector walks). Computed on first use.
	bool MayHoldObjectReferences() const;
};

// One registered property of a class or struct.
struct FVeskField
{
	FName Name;
	const FVeskType* Type = nullptr;
	EPropertyFlags PropertyFlags = CPF_None;
	const UStruct* Owner = nullptr; // the class or struct that registered it
	// Value inside an instance of Owner (for classes: the UObject*).
	void* (*Access)(void* OwnerInstance) = nullptr;

	FName GetFName() const { return Name; }
	FString GetName() const { return Name.ToString(); }
	bool HasAnyPropertyFlags(EPropertyFlags Flags) const { return (PropertyFlags & Flags) != 0; }
	bool HasAllPropertyFlags(EPropertyFlags Flags) const { return (PropertyFlags & Flags) == Flags; }
};

// The script struct of a C++ struct type. A struct type that cannot carry
// VESK_STRUCT (one of another module) gets a specialisation with
// `static constexpr bool bVeskRegistered = true;` and its own Get().
template <typename T>
struct TBaseStructure
{
	static UScriptStruct* Get() { return T::StaticStruct(); }
};

// The engine's own value structs, registered by CoreUObject.
template <>
struct TBaseStructure<FGuid>
{
	static constexpr bool bVeskRegistered = true;
	static UScriptStruct* Get();
};
template <>
struct TBaseStructure<FVector>
{
	static constexpr bool bVeskRegistered = true;
	static UScriptStruct* Get();
};
template <>
struct TBaseStructure<FQuat>
{
	static constexpr bool bVeskRegistered = true;
	static UScriptStruct* Get();
};
template <>
struct TBaseStructure<FTransform>
{
	static constexpr bool bVeskRegistered = true;
	static UScriptStruct* Get();
};

template <typename T>
concept CVeskReflectedStruct = requires { { T::StaticStruct() } -> std::convertible_to<UScriptStruct*>; } || requires { requires TBaseStructure<T>::bVeskRegistered; };

// ---------------------------------------------------------------------------
// Building type descriptors.

namespace VeskFieldDetail
{
	template <typename T>
	struct TAlwaysFalse : std::false_type
	{
	};

	template <typename T>
	void FillLifecycle(FVeskType& Type)
	{
		Type.Size = int32(sizeof(T));
		Type.Alignment = int32(alignof(T));
		Type.Construct = [](void* P) { ::new (P) T(); };
		Type.Destruct = [](void* P) { static_cast<T*>(P)->~T(); };
		if constexpr (std::is_copy_assignable_v<T>)
		{
			Type.Copy = [](void* D, const void* S) { *static_cast<T*>(D) = *static_cast<const T*>(S); };
		}
	}

	template <typename T>
	FVeskType MakeType(EVeskFieldKind Kind)
	{
		FVeskType Type;
		Type.Kind = Kind;
		FillLifecycle<T>(Type);
		return Type;
	}

	template <typename T>
	constexpr EVeskFieldKind IntegerKind()
	{
		if constexpr (std::is_signed_v<T>)
		{
			return sizeof(T) == 1 ? EVeskFieldKind::Int8 : sizeof(T) == 2 ? EVeskFieldKind::Int16 : sizeof(T) == 4 ? EVeskFieldKind::Int32 : EVeskFieldKind::Int64;
		}
		else
		{
			return sizeof(T) == 1 ? EVeskFieldKind::UInt8 : sizeof(T) == 2 ? EVeskFieldKind::UInt16 : sizeof(T) == 4 ? EVeskFieldKind::UInt32 : EVeskFieldKind::UInt64;
		}
	}
}

// Specialised per supported type; Make() builds its descriptor.
template <typename T>
struct TVeskTypeTraits
{
	static FVeskType Make()
	{
		static_assert(VeskFieldDetail::TAlwaysFalse<T>::value,
			"This type cannot be a registered property: use a scalar, FString/FName/FText, an enum with VESK_ENUM, a struct with VESK_STRUCT, "
			"TArray, TMap, a UObject pointer, TObjectPtr, TSubclassOf, TWeakObjectPtr or a soft pointer");
		return {};
	}
};

template <typename T>
const FVeskType* VeskTypeOf()
{
	static const FVeskType Type = TVeskTypeTraits<std::remove_cv_t<T>>::Make();
	return &Type;
}

// Scalars, strings, enums and structs.
template <typename T>
	requires(std::is_arithmetic_v<T> || std::is_enum_v<T> || CVeskReflectedStruct<T>)
struct TVeskTypeTraits<T>
{
	static FVeskType Make()
	{
		if constexpr (std::is_same_v<T, bool>)
		{
			return VeskFieldDetail::MakeType<T>(EVeskFieldKind::Bool);
		}
		else if constexpr (std::is_integral_v<T>)
		{
			return VeskFieldDetail::MakeType<T>(VeskFieldDetail::IntegerKind<T>());
		}
		else if constexpr (std::is_floating_point_v<T>)
		{
			static_assert(sizeof(T) == 4 || sizeof(T) == 8, "long double cannot be a property");
			return VeskFieldDetail::MakeType<T>(sizeof(T) == 4 ? EVeskFieldKind::Float : EVeskFieldKind::Double);
		}
		else if constexpr (std::is_enum_v<T>)
		{
			FVeskType Type = VeskFieldDetail::MakeType<T>(EVeskFieldKind::Enum);
			Type.EnumGetter = &StaticEnum<T>;
			Type.GetEnumValue = [](const void* P) -> int64 { return int64(static_cast<std::underlying_type_t<T>>(*static_cast<const T*>(P))); };
			Type.SetEnumValue = [](void* P, int64 V) { *static_cast<T*>(P) = static_cast<T>(static_cast<std::underlying_type_t<T>>(V)); };
			return Type;
		}
		else
		{
			FVeskType Type = VeskFieldDetail::MakeType<T>(EVeskFieldKind::Struct);
			Type.StructGetter = &TBaseStructure<T>::Get;
			return Type;
		}
	}
};

template <>
struct TVeskTypeTraits<FString>
{
	static FVeskType Make() { return VeskFieldDetail::MakeType<FString>(EVeskFieldKind::String); }
};

template <>
struct TVeskTypeTraits<FName>
{
	static FVeskType Make() { return VeskFieldDetail::MakeType<FName>(EVeskFieldKind::Name); }
};

template <>
struct TVeskTypeTraits<FText>
{
	static FVeskType Make() { return VeskFieldDetail::MakeType<FText>(EVeskFieldKind::Text); }
};

// Single-cast dynamic delegates (DECLARE_DYNAMIC_DELEGATE_*).
template <typename T>
	requires requires { { T::VeskSignatureName() } -> std::convertible_to<const TCHAR*>; }
struct TVeskTypeTraits<T>
{
	static FVeskType Make()
	{
		FVeskType Type = VeskFieldDetail::MakeType<T>(EVeskFieldKind::Delegate);
		Type.GetDelegate = [](const void* P) -> const FScriptDelegate* { return static_cast<const T*>(P); };
		Type.SignatureName = &T::VeskSignatureName;
		return Type;
	}
};

template <typename E>
struct TVeskTypeTraits<TArray<E>>
{
	using ArrayType = TArray<E>;
	static FVeskType Make()
	{
		FVeskType Type = VeskFieldDetail::MakeType<ArrayType>(EVeskFieldKind::Array);
		Type.Inner = VeskTypeOf<E>();
		Type.ArrayNum = [](const void* A) -> int32 { return static_cast<const ArrayType*>(A)->Num(); };
		Type.ArrayGet = [](void* A, int32 Index) -> void* { return static_cast<ArrayType*>(A)->GetData() + Index; };
		Type.ArraySetNum = [](void* A, int32 Num) { static_cast<ArrayType*>(A)->SetNum(Num); };
		return Type;
	}
};

template <typename K, typename V, typename KeyFuncs>
struct TVeskTypeTraits<TMap<K, V, KeyFuncs>>
{
	using MapType = TMap<K, V, KeyFuncs>;
	static FVeskType Make()
	{
		FVeskType Type = VeskFieldDetail::MakeType<MapType>(EVeskFieldKind::Map);
		Type.Key = VeskTypeOf<K>();
		Type.Inner = VeskTypeOf<V>();
		Type.MapNum = [](const void* M) -> int32 { return static_cast<const MapType*>(M)->Num(); };
		Type.MapEmpty = [](void* M) { static_cast<MapType*>(M)->Empty(); };
		Type.MapAdd = [](void* M, const void* Key) -> void* { return &static_cast<MapType*>(M)->FindOrAdd(*static_cast<const K*>(Key)); };
		Type.MapForEachRaw = [](void* M, void (*Visit)(void*, const void*, void*), void* Ctx)
		{
			for (auto& Pair : *static_cast<MapType*>(M))
			{
				Visit(Ctx, &Pair.Key, &Pair.Value);
			}
		};
		return Type;
	}
};
