// Reflection objects: UStruct (fields), UClass (registered classes, factory,
// default object, config name, functions by name), UScriptStruct (registered
// structs), UFunction (a function callable by name) and UEnum (enumerator
// names). The registration macros that fill them are at the end; see
// UObject/ObjectMacros.h for a complete example.
#pragma once

#include "UObject/UObjectBase.h"

#include <array>
#include <string_view>
#include <type_traits>
#include <utility>

class UFunction;

// ---------------------------------------------------------------------------

class UStruct : public UObject
{
	VESK_CLASS(UStruct, UObject)

public:
	UStruct() = default;
	virtual ~UStruct() override;

	UStruct* GetSuperStruct() const { return SuperStruct; }
	bool IsChildOf(const UStruct* SomeBase) const;

	// Registered fields of this struct and its parents, parents' first, each in
	// registration order.
	const TArray<const FVeskField*>& GetFields() const;
	const FVeskField* FindFieldByName(FName FieldName) const;

	// The value of Field (own or inherited) inside Instance, an instance of this
	// struct (for a class: the UObject pointer).
	void* ContainerPtrToValuePtr(const FVeskField& Field, void* Instance) const;
	const void* ContainerPtrToValuePtr(const FVeskField& Field, const void* Instance) const
	{
		return ContainerPtrToValuePtr(Field, const_cast<void*>(Instance));
	}

	// Whether instances can hold strong object references through fields.
	bool MayHoldObjectReferences() const;

	// Registration.
	void VeskAddField(FName FieldName, const FVeskType* Type, EPropertyFlags Flags, void* (*Access)(void*));

protected:
	friend struct FVeskObjectInternals;
	UStruct* SuperStruct = nullptr;
	// Converts an instance pointer of this struct to one of SuperStruct.
	void* (*ToSuperInstance)(void* Instance) = nullptr;

private:
	TArray<const FVeskField*> OwnFields;
	mutable TArray<const FVeskField*> AllFields;
	mutable bool bAllFieldsBuilt = false;
	mutable int8 RefState = -1; // -1 unknown, 0 no references, 1 may hold
};

// ---------------------------------------------------------------------------

enum EClassFlags : uint32
{
	CLASS_None = 0,
	CLASS_Abstract = 0x1,
	CLASS_Config = 0x4,
	CLASS_Native = 0x80,
	CLASS_Intrinsic = 0x10000000,
};
constexpr EClassFlags operator|(EClassFlags A, EClassFlags B) { return EClassFlags(uint32(A) | uint32(B)); }

using FVeskClassFactory = UObject* (*)(const FObjectInitializer& Initializer);
using FVeskAddReferencedObjects = void (*)(UObject* InThis, FReferenceCollector& Collector);

class UClass : public UStruct
{
	VESK_CLASS(UClass, UStruct)

public:
	UClass() = default;
	virtual ~UClass() override;

	UClass* GetSuperClass() const { return static_cast<UClass*>(SuperStruct); }
	// The C++ name with its prefix ("UMyThing"); GetName() is without it ("MyThing").
	const FString& GetCppName() const { return CppName; }

	// The class default object, made and rooted on first use.
	UObject* GetDefaultObject(bool bCreateIfNeeded = true) const;
	template <typename T>
	T* GetDefaultObject() const
	{
		return static_cast<T*>(GetDefaultObject());
	}

	// The name under which config properties are filed ("Game", "Engine",
	// "ZARUSettings"); None for classes without config. Inherited.
	FName ClassConfigName;
	FName GetConfigName() const { return ClassConfigName; }

	EClassFlags ClassFlags = CLASS_None;
	bool HasAnyClassFlags(EClassFlags Flags) const { return (ClassFlags & Flags) != 0; }

	// Functions registered with VESK_FUNCTION, here or (bIncludeSuper) in parents.
	UFunction* FindFunctionByName(FName FunctionName, bool bIncludeSuper = true) const;
	const TArray<UFunction*>& GetOwnFunctions() const { return Functions; }

	// Class lookup for content and config: "/Script/Module.ClassName" (a
	// quoted "Class'/Script/Module.ClassName'" also works), or the bare name
	// with or without its prefix ("MyThing", "UMyThing").
	static UClass* FindClassByPath(const FString& Path);
	static UClass* FindClassByName(const FString& Name);
	// Every registered class.
	static TArray<UClass*> GetAllClasses();

	// Registration and object creation.
	FVeskClassFactory ClassConstructor = nullptr;
	FVeskAddReferencedObjects ClassAddReferencedObjects = nullptr;
	void VeskAddFunction(UFunction* Function);

private:
	friend struct FVeskObjectInternals;
	FString CppName;
	FString PackageName;
	TArray<UFunction*> Functions;
	mutable UObject* ClassDefaultObject = nullptr;
	mutable bool bCreatingDefaultObject = false;
	int32 ClassUnique = 0;
};

// ---------------------------------------------------------------------------

class UScriptStruct : public UStruct
{
	VESK_CLASS(UScriptStruct, UStruct)

public:
	UScriptStruct() = default;

	int32 GetStructureSize() const { return Size; }
	int32 GetMinAlignment() const { return Alignment; }
	// Default-constructs in raw memory of GetStructureSize() bytes.
	void InitializeStruct(void* Dest) const { Ops->Construct(Dest); }
	void DestroyStruct(void* Dest) const { Ops->Destruct(Dest); }
	void CopyScriptStruct(void* Dest, const void* Src) const;
	// The C++ name with its prefix ("FMyEntry"); GetName() is without it.
	const FString& GetCppName() const { return CppName; }

	// "/Script/Module.StructName" or the bare name with or without prefix.
	static UScriptStruct* FindStructByPath(const FString& Path);

private:
	friend struct FVeskObjectInternals;
	const FVeskType* Ops = nullptr;
	int32 Size = 0;
	int32 Alignment = 0;
	FString CppName;
};

// ---------------------------------------------------------------------------

// Identity of a call signature: the result type and the parameter types without
// references and const. Delegates and functions bound by name must agree on it.
template <typename RetType, typename... ParamTypes>
const void* VeskSignatureTag()
{
	static const char Tag = 0;
	return &Tag;
}

// A function registered by name. Arguments travel as an array of pointers to
// values of the parameter types, the result through a pointer to its type.
class UFunction
{
public:
	using FInvoker = void (*)(UObject* Object, void* const* Args, void* Result);

	UFunction(FName InName, UClass* InOwner, const void* InSignature, int32 InNumParms, bool bInStatic, FInvoker InInvoker)
		: Name(InName), OwnerClass(InOwner), Signature(InSignature), Parms(InNumParms), bStatic(bInStatic), Invoker(InInvoker)
	{
	}

	FName GetFName() const { return Name; }
	FString GetName() const { return Name.ToString(); }
	UClass* GetOwnerClass() const { return OwnerClass; }
	const void* GetSignature() const { return Signature; }
	int32 NumParms() const { return Parms; }
	bool IsStatic() const { return bStatic; }

	// Calls on Object (ignored for static functions), which must be of the owner class.
	void Invoke(UObject* Object, void* const* Args, void* Result) const;

private:
	FName Name;
	UClass* OwnerClass = nullptr;
	const void* Signature = nullptr;
	int32 Parms = 0;
	bool bStatic = false;
	FInvoker Invoker = nullptr;
};

// ---------------------------------------------------------------------------

// Enumerator names of an enum registered with VESK_ENUM. As in the engine the
// names of an enum class are qualified ("EMyMode::Slow") and a last entry
// "EMyMode_MAX" (one past the largest value) follows the declared ones.
class UEnum
{
public:
	struct FEntry
	{
		FName Name; // as the engine keeps it: qualified for enum classes
		FString ShortName;
		int64 Value = 0;
	};

	UEnum(const FString& InName, TArray<FEntry> InEntries);

	FString GetName() const { return Name; }
	FName GetFName() const { return FName(*Name); }

	int32 NumEnums() const { return Entries.Num(); }
	FName GetNameByIndex(int32 Index) const;
	FString GetNameStringByIndex(int32 Index) const; // short name
	int64 GetValueByIndex(int32 Index) const;
	int32 GetIndexByValue(int64 Value) const;
	int32 GetIndexByName(FName InName) const;
	FName GetNameByValue(int64 Value) const;           // qualified for enum classes; None when unknown
	FString GetNameStringByValue(int64 Value) const;   // short name; empty when unknown
	// Accepts the short or the qualified name, ignoring case; INDEX_NONE when unknown.
	int64 GetValueByName(FName InName) const;
	int64 GetValueByNameString(const FString& InName) const;
	bool IsValidEnumValue(int64 Value) const { return GetIndexByValue(Value) != INDEX_NONE; }

	// "EMyMode::Slow" for enum classes, "Slow" otherwise.
	template <typename E>
	static FString GetValueAsString(E Value);
	// "Slow" for any form.
	template <typename E>
	static FString GetDisplayValueAsText(E Value);

private:
	FString Name;
	TArray<FEntry> Entries;
};

namespace VeskEnumDetail
{
	// Splits "A, B ,C" into its names at compile time.
	template <size_t N>
	constexpr std::array<std::string_view, N> SplitNames(std::string_view List)
	{
		std::array<std::string_view, N> Names{};
		size_t Index = 0;
		size_t Pos = 0;
		while (Index < N && Pos <= List.size())
		{
			size_t End = List.find(',', Pos);
			if (End == std::string_view::npos)
			{
				End = List.size();
			}
			std::string_view Part = List.substr(Pos, End - Pos);
			while (!Part.empty() && (Part.front() == ' ' || Part.front() == '\t' || Part.front() == '\n' || Part.front() == '\r'))
			{
				Part.remove_prefix(1);
			}
			while (!Part.empty() && (Part.back() == ' ' || Part.back() == '\t' || Part.back() == '\n' || Part.back() == '\r'))
			{
				Part.remove_suffix(1);
			}
			Names[Index++] = Part;
			Pos = End + 1;
		}
		return Names;
	}

	UEnum* RegisterEnum(std::string_view TypeName, bool bEnumClass, const std::string_view* Names, const int64* Values, int32 Num);
}

// Specialised by VESK_ENUM.
template <typename E>
struct TVeskEnumTraits;

// Registers the enumerator names of E. At global scope, after the enum, with
// the names only: VESK_ENUM(EMyMode, Slow, Fast). Gives StaticEnum<E>() and the
// constexpr VeskEnumToName(E).
#define VESK_ENUM(EnumType, ...)                                                                                         \
	template <>                                                                                                         \
	struct TVeskEnumTraits<EnumType>                                                                                     \
	{                                                                                                                   \
		static constexpr std::string_view TypeName = #EnumType;                                                          \
		static constexpr auto Values = []                                                                                \
		{                                                                                                               \
			using enum EnumType;                                                                                         \
			return std::array{__VA_ARGS__};                                                                              \
		}();                                                                                                            \
		static constexpr auto Names = VeskEnumDetail::SplitNames<Values.size()>(#__VA_ARGS__);                          \
	};

template <typename E>
concept CVeskRegisteredEnum = requires { TVeskEnumTraits<E>::Names; };

// The declared name of Value ("Slow"), empty when Value is not an enumerator.
template <typename E>
	requires CVeskRegisteredEnum<E>
constexpr std::string_view VeskEnumToName(E Value)
{
	for (size_t i = 0; i < TVeskEnumTraits<E>::Values.size(); ++i)
	{
		if (TVeskEnumTraits<E>::Values[i] == Value)
		{
			return TVeskEnumTraits<E>::Names[i];
		}
	}
	return {};
}

template <typename E>
UEnum* StaticEnum()
{
	static_assert(CVeskRegisteredEnum<E>, "Register the enum with VESK_ENUM(EnumType, Names...) at global scope");
	static UEnum* const Enum = []
	{
		using Traits = TVeskEnumTraits<E>;
		constexpr size_t N = Traits::Values.size();
		int64 Ints[N];
		for (size_t i = 0; i < N; ++i)
		{
			Ints[i] = int64(static_cast<std::underlying_type_t<E>>(Traits::Values[i]));
		}
		constexpr bool bEnumClass = !std::is_convertible_v<E, std::underlying_type_t<E>>;
		return VeskEnumDetail::RegisterEnum(Traits::TypeName, bEnumClass, Traits::Names.data(), Ints, int32(N));
	}();
	return Enum;
}

template <typename E>
FString UEnum::GetValueAsString(E Value)
{
	return StaticEnum<E>()->GetNameByValue(int64(static_cast<std::underlying_type_t<E>>(Value))).ToString();
}

template <typename E>
FString UEnum::GetDisplayValueAsText(E Value)
{
	return StaticEnum<E>()->GetNameStringByValue(int64(static_cast<std::underlying_type_t<E>>(Value)));
}

// ---------------------------------------------------------------------------
// Registration machinery behind VESK_CLASS / IMPLEMENT_VESK_CLASS.

namespace VeskReflectDetail
{
	template <typename T>
	struct TMemberTraits;
	template <typename O, typename V>
	struct TMemberTraits<V O::*>
	{
		using Owner = O;
		using Value = V;
	};

	template <typename T>
	struct TFunctionTraits;
	template <typename O, typename R, typename... P>
	struct TFunctionTraits<R (O::*)(P...)>
	{
		using Owner = O;
		using Ret = R;
		static constexpr bool bStatic = false;
		static constexpr int32 NumParms = int32(sizeof...(P));
		static const void* Signature() { return VeskSignatureTag<R, std::remove_cvref_t<P>...>(); }
		template <auto F, size_t... I>
		static void Call(UObject* Obj, void* const* Args, void* Result, std::index_sequence<I...>)
		{
			if constexpr (std::is_void_v<R>)
			{
				(static_cast<O*>(Obj)->*F)(Arg<P>(Args[I])...);
			}
			else
			{
				*static_cast<R*>(Result) = (static_cast<O*>(Obj)->*F)(Arg<P>(Args[I])...);
			}
		}
		// A by-value or lvalue parameter gets the caller's value as an lvalue
		// (so a broadcast can hand one value to many handlers); an rvalue
		// reference parameter gets it moved.
		template <typename PT>
		static decltype(auto) Arg(void* Ptr)
		{
			using Base = std::remove_reference_t<PT>;
			if constexpr (std::is_rvalue_reference_v<PT>)
			{
				return static_cast<Base&&>(*static_cast<Base*>(Ptr));
			}
			else
			{
				return static_cast<Base&>(*static_cast<Base*>(Ptr));
			}
		}
	};
	template <typename O, typename R, typename... P>
	struct TFunctionTraits<R (O::*)(P...) const> : TFunctionTraits<R (O::*)(P...)>
	{
		template <auto F, size_t... I>
		static void Call(UObject* Obj, void* const* Args, void* Result, std::index_sequence<I...>)
		{
			using Base = TFunctionTraits<R (O::*)(P...)>;
			if constexpr (std::is_void_v<R>)
			{
				(static_cast<const O*>(Obj)->*F)(Base::template Arg<P>(Args[I])...);
			}
			else
			{
				*static_cast<R*>(Result) = (static_cast<const O*>(Obj)->*F)(Base::template Arg<P>(Args[I])...);
			}
		}
	};
	template <typename O, typename R, typename... P>
	struct TFunctionTraits<R (O::*)(P...) noexcept> : TFunctionTraits<R (O::*)(P...)>
	{
	};
	template <typename O, typename R, typename... P>
	struct TFunctionTraits<R (O::*)(P...) const noexcept> : TFunctionTraits<R (O::*)(P...) const>
	{
	};
	template <typename R, typename... P>
	struct TFunctionTraits<R (*)(P...)>
	{
		using Ret = R;
		static constexpr bool bStatic = true;
		static constexpr int32 NumParms = int32(sizeof...(P));
		static const void* Signature() { return VeskSignatureTag<R, std::remove_cvref_t<P>...>(); }
		template <auto F, size_t... I>
		static void Call(UObject*, void* const* Args, void* Result, std::index_sequence<I...>)
		{
			if constexpr (std::is_void_v<R>)
			{
				F(TFunctionTraits<void (UObject::*)(P...)>::template Arg<P>(Args[I])...);
			}
			else
			{
				*static_cast<R*>(Result) = F(TFunctionTraits<void (UObject::*)(P...)>::template Arg<P>(Args[I])...);
			}
		}
	};

	template <typename F>
	inline constexpr int32 NumParmsOf = TFunctionTraits<F>::NumParms;

	struct FClassParams
	{
		const TCHAR* CppName = nullptr;
		const TCHAR* PackageName = nullptr;
		UClass* (*SuperGetter)() = nullptr;
		FVeskClassFactory Factory = nullptr;
		FVeskAddReferencedObjects AddReferencedObjects = nullptr;
		bool bAbstract = false;
	};
	UClass* CreateClass(const FClassParams& Params);
	void FinishClass(UClass* Class);

	struct FStructParams
	{
		const TCHAR* CppName = nullptr;
		const TCHAR* PackageName = nullptr;
		UScriptStruct* (*SuperGetter)() = nullptr;
		void* (*ToSuperInstance)(void*) = nullptr;
		const FVeskType* Ops = nullptr;
	};
	UScriptStruct* CreateStruct(const FStructParams& Params);

	// Makes registrations in static initialisers cheap and order-safe: they
	// only queue the getter; lookups by name run the queue first.
	void QueueRegistration(void (*Register)());
}

template <typename T>
class TVeskClassBuilder
{
public:
	explicit TVeskClassBuilder(UClass* InClass) : Class(InClass) {}

	// Class config name, as UCLASS(config = Name).
	void Config(const TCHAR* ConfigName)
	{
		Class->ClassConfigName = FName(ConfigName);
		Class->ClassFlags = Class->ClassFlags | CLASS_Config;
	}

	template <auto Member>
	void Property(const TCHAR* Name, EPropertyFlags Flags = CPF_None)
	{
		using Traits = VeskReflectDetail::TMemberTraits<decltype(Member)>;
		static_assert(std::is_same_v<typename Traits::Owner, T>, "Register a property in the class that declares it");
		Class->VeskAddField(FName(Name), VeskTypeOf<typename Traits::Value>(), Flags,
			[](void* Instance) -> void* { return &(static_cast<T*>(static_cast<UObject*>(Instance))->*Member); });
	}

	template <auto Func>
	void Function(const TCHAR* Name)
	{
		using Traits = VeskReflectDetail::TFunctionTraits<decltype(Func)>;
		Class->VeskAddFunction(new UFunction(FName(Name), Class, Traits::Signature(), Traits::NumParms, Traits::bStatic,
			[](UObject* Obj, void* const* Args, void* Result)
			{ Traits::template Call<Func>(Obj, Args, Result, std::make_index_sequence<size_t(Traits::NumParms)>()); }));
	}

	UClass* GetClass() const { return Class; }

private:
	UClass* Class;
};

template <typename T>
class TVeskStructBuilder
{
public:
	explicit TVeskStructBuilder(UScriptStruct* InStruct) : Struct(InStruct) {}

	template <auto Member>
	void Property(const TCHAR* Name, EPropertyFlags Flags = CPF_None)
	{
		using Traits = VeskReflectDetail::TMemberTraits<decltype(Member)>;
		static_assert(std::is_same_v<typename Traits::Owner, T>, "Register a property in the struct that declares it");
		Struct->VeskAddField(FName(Name), VeskTypeOf<typename Traits::Value>(), Flags,
			[](void* Instance) -> void* { return &(static_cast<T*>(Instance)->*Member); });
	}

	UScriptStruct* GetStruct() const { return Struct; }

private:
	UScriptStruct* Struct;
};

// Friend of every reflected type: reaches constructors and the describe hooks.
struct FVeskClassAccess
{
	template <typename T>
	static UObject* Construct(const FObjectInitializer& Initializer)
	{
		if constexpr (std::is_abstract_v<T>)
		{
			return nullptr;
		}
		else if constexpr (requires(const FObjectInitializer& I) { new T(I); })
		{
			return new T(Initializer);
		}
		else
		{
			return new T();
		}
	}

	template <typename T>
	static void AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector)
	{
		T::AddReferencedObjects(InThis, Collector);
	}

	template <typename T>
	static UClass* RegisterClass(const TCHAR* CppName, const TCHAR* PackageName)
	{
		VeskReflectDetail::FClassParams Params;
		Params.CppName = CppName;
		Params.PackageName = PackageName;
		if constexpr (!std::is_same_v<T, typename T::Super>)
		{
			static_assert(std::is_base_of_v<typename T::Super, T>, "VESK_CLASS names a parent the class does not derive from");
			Params.SuperGetter = &T::Super::StaticClass;
		}
		Params.Factory = &Construct<T>;
		Params.AddReferencedObjects = &AddReferencedObjects<T>;
		Params.bAbstract = std::is_abstract_v<T>;
		UClass* Class = VeskReflectDetail::CreateClass(Params);
		TVeskClassBuilder<T> Builder(Class);
		T::VeskDescribe(Builder);
		VeskReflectDetail::FinishClass(Class);
		return Class;
	}

	template <typename T>
	static UScriptStruct* RegisterStruct(const TCHAR* CppName, const TCHAR* PackageName)
	{
		VeskReflectDetail::FStructParams Params;
		Params.CppName = CppName;
		Params.PackageName = PackageName;
		if constexpr (!std::is_void_v<typename T::VeskSuperStruct>)
		{
			using S = typename T::VeskSuperStruct;
			static_assert(std::is_base_of_v<S, T>, "VESK_STRUCT names a parent the struct does not derive from");
			Params.SuperGetter = &TBaseStructure<S>::Get;
			Params.ToSuperInstance = [](void* Instance) -> void* { return static_cast<S*>(static_cast<T*>(Instance)); };
		}
		Params.Ops = VeskTypeOf<T>();
		UScriptStruct* Struct = VeskReflectDetail::CreateStruct(Params);
		TVeskStructBuilder<T> Builder(Struct);
		T::VeskDescribe(Builder);
		return Struct;
	}
};

struct FVeskAutoRegister
{
	explicit FVeskAutoRegister(void (*Register)()) { VeskReflectDetail::QueueRegistration(Register); }
};

// Defines what VESK_CLASS declared; the body that follows lists properties and
// functions with VESK_CONFIG / VESK_PROPERTY / VESK_FUNCTION.
#define IMPLEMENT_VESK_CLASS(ClassName, PackagePath)                                                              \
	UClass* ClassName::StaticClass()                                                                              \
	{                                                                                                             \
		static UClass* const VeskClassObject = ::FVeskClassAccess::RegisterClass<ClassName>(TEXT(#ClassName), TEXT(PackagePath)); \
		return VeskClassObject;                                                                                   \
	}                                                                                                             \
	static const ::FVeskAutoRegister VeskAutoRegister_##ClassName([] { ClassName::StaticClass(); });              \
	void ClassName::VeskDescribe([[maybe_unused]] ::TVeskClassBuilder<ClassName>& VeskBuilder)

#define IMPLEMENT_VESK_STRUCT(StructName, PackagePath)                                                              \
	UScriptStruct* StructName::StaticStruct()                                                                       \
	{                                                                                                               \
		static UScriptStruct* const VeskStructObject = ::FVeskClassAccess::RegisterStruct<StructName>(TEXT(#StructName), TEXT(PackagePath)); \
		return VeskStructObject;                                                                                    \
	}                                                                                                               \
	static const ::FVeskAutoRegister VeskAutoRegister_##StructName([] { StructName::StaticStruct(); });             \
	void StructName::VeskDescribe([[maybe_unused]] ::TVeskStructBuilder<StructName>& VeskBuilder)

// Inside an IMPLEMENT_VESK_* body.
#define VESK_CONFIG(ConfigName) VeskBuilder.Config(TEXT(ConfigName))
#define VESK_PROPERTY(Member, ...) VeskBuilder.template Property<&VeskBuilderOwner<decltype(VeskBuilder)>::Member>(TEXT(#Member) __VA_OPT__(, ) __VA_ARGS__)
#define VESK_FUNCTION(FuncName) VeskBuilder.template Function<&VeskBuilderOwner<decltype(VeskBuilder)>::FuncName>(TEXT(#FuncName))

template <typename BuilderRef>
struct TVeskBuilderOwnerOf;
template <typename T>
struct TVeskBuilderOwnerOf<TVeskClassBuilder<T>&>
{
	using Type = T;
};
template <typename T>
struct TVeskBuilderOwnerOf<TVeskStructBuilder<T>&>
{
	using Type = T;
};
template <typename BuilderRef>
using VeskBuilderOwner = typename TVeskBuilderOwnerOf<BuilderRef>::Type;
