// Dynamic delegates: bound to an object and the NAME of one of its functions,
// invoked through the function table its class registered (VESK_FUNCTION in
// IMPLEMENT_VESK_CLASS). The object is held weakly: a binding whose object is
// gone is skipped (and dropped from multicast lists).
//
//   DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FOnChatDone, const TArray<FString>&, InData, FString, InMsg);
//   DECLARE_DYNAMIC_DELEGATE_OneParam(FOnEvent, const FNlsEvent&, Event);
//
//   Obj->OnDone.AddDynamic(this, &UMyWidget::HandleDone);   // needs VESK_FUNCTION(HandleDone)
//   Obj->OnDone.Broadcast(Lines, TEXT("ok"));
//   Callback.BindUFunction(this, TEXT("HandleEvent"));       // by name, checked when called
//   Callback.ExecuteIfBound(Event);
//
// BindDynamic/AddDynamic/AddUniqueDynamic/RemoveDynamic/IsAlreadyBound take the
// member pointer and bind by the name after its last "::". The signature must
// match (compile-time check); a function that is not registered is fatal at
// bind time with a message naming it. A name bound with BindUFunction that the
// object's class lacks leaves the delegate unbound: calls do nothing.
// Multicast broadcasts run in the order the bindings were added; AddDynamic
// adds again what is already bound, AddUniqueDynamic does not.
#pragma once

#include "UObject/Class.h"
#include "UObject/WeakObjectPtr.h"
#include "Misc/AssertionMacros.h"

#include <tuple>
#include <type_traits>

// "Bar" of "&UFoo::Bar".
FName VeskDynamicFunctionName(const TCHAR* MemberPointerText);
// The reflected name of a dynamic delegate type's signature:
// "FOnDone" gives "OnDone__DelegateSignature" (the type prefix F goes).
FString VeskDelegateSignatureName(const TCHAR* DelegateTypeName);
// Fatal unless Object's class registered FunctionName with this signature.
void VeskCheckDynamicBinding(const UObject* Object, FName FunctionName, const void* Signature);

class FScriptDelegate
{
public:
	void BindUFunction(UObject* InObject, const FName& InFunctionName);
	void Unbind();
	void Clear() { Unbind(); }

	// The object lives and its class has the function.
	bool IsBound() const;
	bool IsBoundToObject(const void* InUserObject) const;
	// Bound once, but the object is gone.
	bool IsCompactable() const;
	UObject* GetUObject() const { return Object.Get(); }
	FName GetFunctionName() const { return FunctionName; }
	FString ToString() const;

	bool operator==(const FScriptDelegate& Other) const { return Object == Other.Object && FunctionName == Other.FunctionName; }
	bool operator!=(const FScriptDelegate& Other) const { return !(*this == Other); }

	// Calls the bound function; false when unbound. A function of another
	// signature is fatal.
	bool ProcessDelegate(const void* Signature, void* const* Args, void* Result) const;

private:
	FWeakObjectPtr Object;
	FName FunctionName;
};

class FMulticastScriptDelegate
{
public:
	// At least one binding is live.
	bool IsBound() const;
	bool Contains(const FScriptDelegate& Delegate) const;
	bool Contains(const UObject* InObject, FName InFunctionName) const;
	void Add(const FScriptDelegate& Delegate);
	void AddUnique(const FScriptDelegate& Delegate);
	void Remove(const FScriptDelegate& Delegate);
	void Remove(const UObject* InObject, FName InFunctionName);
	void RemoveAll(const void* InObject);
	void Clear();
	TArray<UObject*> GetAllObjects() const;

	// Calls every live binding, in the order added, on a copy of the list.
	void ProcessMulticastDelegate(const void* Signature, void* const* Args) const;

private:
	void CompactInvocationList() const;
	mutable TArray<FScriptDelegate> InvocationList;
};

namespace VeskDynamicDetail
{
	template <typename T>
	struct TDecayedSignature;
	template <typename O, typename R, typename... P>
	struct TDecayedSignature<R (O::*)(P...)>
	{
		using Type = std::tuple<R, std::remove_cvref_t<P>...>;
		using Owner = O;
	};
	template <typename O, typename R, typename... P>
	struct TDecayedSignature<R (O::*)(P...) const> : TDecayedSignature<R (O::*)(P...)>
	{
	};
	template <typename O, typename R, typename... P>
	struct TDecayedSignature<R (O::*)(P...) noexcept> : TDecayedSignature<R (O::*)(P...)>
	{
	};
	template <typename O, typename R, typename... P>
	struct TDecayedSignature<R (O::*)(P...) const noexcept> : TDecayedSignature<R (O::*)(P...)>
	{
	};

	template <typename T>
	void* ArgPtr(T& Value)
	{
		return const_cast<void*>(static_cast<const void*>(&Value));
	}
}

template <typename FuncType>
class TBaseDynamicDelegate;

template <typename RetType, typename... ParamTypes>
class TBaseDynamicDelegate<RetType(ParamTypes...)> : public FScriptDelegate
{
public:
	static const void* Signature() { return VeskSignatureTag<RetType, std::remove_cvref_t<ParamTypes>...>(); }

	RetType Execute(ParamTypes... Params) const
	{
		checkf(IsBound(), TEXT("Execute of an unbound dynamic delegate (function %s)"), *GetFunctionName().ToString());
		void* Args[] = {VeskDynamicDetail::ArgPtr(Params)..., nullptr};
		if constexpr (std::is_void_v<RetType>)
		{
			ProcessDelegate(Signature(), Args, nullptr);
		}
		else
		{
			RetType Result{};
			ProcessDelegate(Signature(), Args, &Result);
			return Result;
		}
	}

	// True when it was bound and ran.
	bool ExecuteIfBound(ParamTypes... Params) const
		requires(std::is_void_v<RetType>)
	{
		void* Args[] = {VeskDynamicDetail::ArgPtr(Params)..., nullptr};
		return ProcessDelegate(Signature(), Args, nullptr);
	}

	template <typename UserClass, typename MethodPtr>
	void VeskInternal_BindDynamic(UserClass* InObject, MethodPtr, FName InFunctionName)
	{
		static_assert(std::is_same_v<typename VeskDynamicDetail::TDecayedSignature<MethodPtr>::Type, std::tuple<RetType, std::remove_cvref_t<ParamTypes>...>>,
			"BindDynamic: the function's signature differs from the delegate's");
		checkf(InObject != nullptr, TEXT("BindDynamic of %s to a null object"), *InFunctionName.ToString());
		VeskCheckDynamicBinding(InObject, InFunctionName, Signature());
		BindUFunction(InObject, InFunctionName);
	}
};

template <typename FuncType>
class TBaseDynamicMulticastDelegate;

template <typename... ParamTypes>
class TBaseDynamicMulticastDelegate<void(ParamTypes...)> : public FMulticastScriptDelegate
{
public:
	static const void* Signature() { return VeskSignatureTag<void, std::remove_cvref_t<ParamTypes>...>(); }

	void Broadcast(ParamTypes... Params) const
	{
		void* Args[] = {VeskDynamicDetail::ArgPtr(Params)..., nullptr};
		ProcessMulticastDelegate(Signature(), Args);
	}

	template <typename UserClass, typename MethodPtr>
	void VeskInternal_AddDynamic(UserClass* InObject, MethodPtr Method, FName InFunctionName)
	{
		Add(Make(InObject, Method, InFunctionName));
	}
	template <typename UserClass, typename MethodPtr>
	void VeskInternal_AddUniqueDynamic(UserClass* InObject, MethodPtr Method, FName InFunctionName)
	{
		AddUnique(Make(InObject, Method, InFunctionName));
	}
	template <typename UserClass, typename MethodPtr>
	void VeskInternal_RemoveDynamic(UserClass* InObject, MethodPtr, FName InFunctionName)
	{
		Remove(InObject, InFunctionName);
	}
	template <typename UserClass, typename MethodPtr>
	bool VeskInternal_IsAlreadyBound(UserClass* InObject, MethodPtr, FName InFunctionName) const
	{
		return Contains(InObject, InFunctionName);
	}

private:
	template <typename UserClass, typename MethodPtr>
	static FScriptDelegate Make(UserClass* InObject, MethodPtr, FName InFunctionName)
	{
		static_assert(std::is_same_v<typename VeskDynamicDetail::TDecayedSignature<MethodPtr>::Type, std::tuple<void, std::remove_cvref_t<ParamTypes>...>>,
			"AddDynamic: the function's signature differs from the delegate's");
		checkf(InObject != nullptr, TEXT("AddDynamic of %s to a null object"), *InFunctionName.ToString());
		VeskCheckDynamicBinding(InObject, InFunctionName, Signature());
		FScriptDelegate Delegate;
		Delegate.BindUFunction(InObject, InFunctionName);
		return Delegate;
	}
};

#define VESK_DYNAMIC_FUNCTION_NAME(FuncName) ::VeskDynamicFunctionName(TEXT(#FuncName))
#define BindDynamic(UserObject, FuncName) VeskInternal_BindDynamic(UserObject, FuncName, VESK_DYNAMIC_FUNCTION_NAME(FuncName))
#define AddDynamic(UserObject, FuncName) VeskInternal_AddDynamic(UserObject, FuncName, VESK_DYNAMIC_FUNCTION_NAME(FuncName))
#define AddUniqueDynamic(UserObject, FuncName) VeskInternal_AddUniqueDynamic(UserObject, FuncName, VESK_DYNAMIC_FUNCTION_NAME(FuncName))
#define RemoveDynamic(UserObject, FuncName) VeskInternal_RemoveDynamic(UserObject, FuncName, VESK_DYNAMIC_FUNCTION_NAME(FuncName))
#define IsAlreadyBound(UserObject, FuncName) VeskInternal_IsAlreadyBound(UserObject, FuncName, VESK_DYNAMIC_FUNCTION_NAME(FuncName))

// Declarations, with the engine's argument order (type, name pairs).
#define VESK_DYN_DELEGATE(Name, ...) \
	class Name : public TBaseDynamicDelegate<__VA_ARGS__> \
	{                                                     \
	public:                                               \
		static const TCHAR* VeskSignatureName()           \
		{                                                 \
			static const FString Signature = VeskDelegateSignatureName(TEXT(#Name)); \
			return *Signature;                            \
		}                                                 \
	}
#define VESK_DYN_MULTICAST(Name, ...) \
	class Name : public TBaseDynamicMulticastDelegate<__VA_ARGS__> \
	{                                                              \
	}

#define DECLARE_DYNAMIC_DELEGATE(Name) VESK_DYN_DELEGATE(Name, void())
#define DECLARE_DYNAMIC_DELEGATE_OneParam(Name, T1, N1) VESK_DYN_DELEGATE(Name, void(T1))
#define DECLARE_DYNAMIC_DELEGATE_TwoParams(Name, T1, N1, T2, N2) VESK_DYN_DELEGATE(Name, void(T1, T2))
#define DECLARE_DYNAMIC_DELEGATE_ThreeParams(Name, T1, N1, T2, N2, T3, N3) VESK_DYN_DELEGATE(Name, void(T1, T2, T3))
#define DECLARE_DYNAMIC_DELEGATE_FourParams(Name, T1, N1, T2, N2, T3, N3, T4, N4) VESK_DYN_DELEGATE(Name, void(T1, T2, T3, T4))
#define DECLARE_DYNAMIC_DELEGATE_FiveParams(Name, T1, N1, T2, N2, T3, N3, T4, N4, T5, N5) VESK_DYN_DELEGATE(Name, void(T1, T2, T3, T4, T5))
#define DECLARE_DYNAMIC_DELEGATE_SixParams(Name, T1, N1, T2, N2, T3, N3, T4, N4, T5, N5, T6, N6) VESK_DYN_DELEGATE(Name, void(T1, T2, T3, T4, T5, T6))

#define DECLARE_DYNAMIC_DELEGATE_RetVal(R, Name) VESK_DYN_DELEGATE(Name, R())
#define DECLARE_DYNAMIC_DELEGATE_RetVal_OneParam(R, Name, T1, N1) VESK_DYN_DELEGATE(Name, R(T1))
#define DECLARE_DYNAMIC_DELEGATE_RetVal_TwoParams(R, Name, T1, N1, T2, N2) VESK_DYN_DELEGATE(Name, R(T1, T2))
#define DECLARE_DYNAMIC_DELEGATE_RetVal_ThreeParams(R, Name, T1, N1, T2, N2, T3, N3) VESK_DYN_DELEGATE(Name, R(T1, T2, T3))
#define DECLARE_DYNAMIC_DELEGATE_RetVal_FourParams(R, Name, T1, N1, T2, N2, T3, N3, T4, N4) VESK_DYN_DELEGATE(Name, R(T1, T2, T3, T4))

#define DECLARE_DYNAMIC_MULTICAST_DELEGATE(Name) VESK_DYN_MULTICAST(Name, void())
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(Name, T1, N1) VESK_DYN_MULTICAST(Name, void(T1))
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(Name, T1, N1, T2, N2) VESK_DYN_MULTICAST(Name, void(T1, T2))
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_ThreeParams(Name, T1, N1, T2, N2, T3, N3) VESK_DYN_MULTICAST(Name, void(T1, T2, T3))
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_FourParams(Name, T1, N1, T2, N2, T3, N3, T4, N4) VESK_DYN_MULTICAST(Name, void(T1, T2, T3, T4))
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_FiveParams(Name, T1, N1, T2, N2, T3, N3, T4, N4, T5, N5) VESK_DYN_MULTICAST(Name, void(T1, T2, T3, T4, T5))
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_SixParams(Name, T1, N1, T2, N2, T3, N3, T4, N4, T5, N5, T6, N6) VESK_DYN_MULTICAST(Name, void(T1, T2, T3, T4, T5, T6))

// Sparse delegates are plain multicast ones here (the owner and property names are not needed).
#define DECLARE_DYNAMIC_MULTICAST_SPARSE_DELEGATE(Name, Owner, Prop) VESK_DYN_MULTICAST(Name, void())
#define DECLARE_DYNAMIC_MULTICAST_SPARSE_DELEGATE_OneParam(Name, Owner, Prop, T1, N1) VESK_DYN_MULTICAST(Name, void(T1))
#define DECLARE_DYNAMIC_MULTICAST_SPARSE_DELEGATE_TwoParams(Name, Owner, Prop, T1, N1, T2, N2) VESK_DYN_MULTICAST(Name, void(T1, T2))
#define DECLARE_DYNAMIC_MULTICAST_SPARSE_DELEGATE_ThreeParams(Name, Owner, Prop, T1, N1, T2, N2, T3, N3) VESK_DYN_MULTICAST(Name, void(T1, T2, T3))
