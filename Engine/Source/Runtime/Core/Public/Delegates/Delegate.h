// Stand-in for the engine's native delegates: single-cast TDelegate and
// multicast TMulticastDelegate with the DECLARE_*DELEGATE* macros.
//
// Bindings and their lifetime:
//  - Static, Raw, Lambda: always called; a raw object must outlive the binding.
//  - SP / ThreadSafeSP: the object is held by shared pointers (an engine shared
//    reference, or a raw pointer to a TSharedFromThis object). The binding is
//    skipped once the object is gone, and holds it alive while it runs.
//  - UObject and WeakLambda: the binding asks the object whether it still
//    lives. Core knows nothing of UObject, so it finds that answer through a
//    function found by argument-dependent lookup:
//        AnyWeakRef VeskMakeDelegateWeakRef(const UserClass* Object);
//    returning a copyable value with `bool IsAlive() const`. It is called once,
//    at bind time; IsAlive is asked before every call. CoreUObject provides the
//    overload for `const UObject*`; any other class may provide its own in its
//    namespace. Binding a class that has no such overload does not compile.
// Payload values given at bind time are passed after the call's own arguments.
//
// A single-cast delegate holds one binding: binding again replaces it.
// Copies of a delegate share the bound callable.
//
// Multicast broadcast calls the most recently added binding first. It is safe
// for a handler to add or remove bindings while a broadcast runs: a binding
// removed is not called after its removal, a binding added is first called by
// the next broadcast. Bindings whose object has gone are skipped and dropped
// after the broadcast. Delegates themselves are not thread-safe: bind, remove
// and broadcast one delegate from one thread at a time.
#pragma once

#include "CoreTypes.h"
#include "Delegates/DelegateInstancesImpl.h"
#include "Delegates/IDelegateInstance.h"
#include "Misc/AssertionMacros.h"
#include "Templates/SharedPointer.h"

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

template <typename FuncType>
class TDelegate;

template <typename FuncType>
class TMulticastDelegate;

template <typename RetType, typename... ParamTypes>
class TDelegate<RetType(ParamTypes...)>
{
	using FuncType = RetType(ParamTypes...);
	using IInstance = VeskDelegates::IInstance<FuncType>;

	template <typename>
	friend class TMulticastDelegate;

public:
	using RetValType = RetType;

	TDelegate() = default;
	TDelegate(std::nullptr_t) {}

	// ---- Factories -------------------------------------------------------

	template <typename FunctorType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateLambda(FunctorType&& Functor, VarTypes&&... Vars)
	{
		using FInstance = VeskDelegates::TCallableInstance<FuncType, std::decay_t<FunctorType>, std::decay_t<VarTypes>...>;
		return TDelegate(std::make_shared<FInstance>(std::forward<FunctorType>(Functor), std::forward<VarTypes>(Vars)...));
	}

	template <typename StaticFuncType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateStatic(StaticFuncType* Function, VarTypes&&... Vars)
	{
		using FInstance = VeskDelegates::TCallableInstance<FuncType, StaticFuncType*, std::decay_t<VarTypes>...>;
		return TDelegate(std::make_shared<FInstance>(Function, std::forward<VarTypes>(Vars)...));
	}

	template <typename UserClass, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateRaw(UserClass* Object, MethodType Method, VarTypes&&... Vars)
	{
		static_assert(std::is_member_function_pointer_v<MethodType>, "CreateRaw takes a member function");
		using FInstance = VeskDelegates::TRawMethodInstance<FuncType, UserClass, MethodType, std::decay_t<VarTypes>...>;
		return TDelegate(std::make_shared<FInstance>(Object, Method, std::forward<VarTypes>(Vars)...));
	}

	// Object held by an engine shared reference or pointer.
	template <typename UserClass, ESPMode Mode, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSP(const TSharedRef<UserClass, Mode>& Object, MethodType Method, VarTypes&&... Vars)
	{
		return MakeSP(&Object.Get(), TWeakPtr<UserClass, Mode>(Object), Method, std::forward<VarTypes>(Vars)...);
	}

	template <typename UserClass, ESPMode Mode, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSP(const TSharedPtr<UserClass, Mode>& Object, MethodType Method, VarTypes&&... Vars)
	{
		check(Object.IsValid());
		return MakeSP(Object.Get(), TWeakPtr<UserClass, Mode>(Object), Method, std::forward<VarTypes>(Vars)...);
	}

	// Object given by a raw pointer to a TSharedFromThis object.
	template <typename UserClass, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSP(UserClass* Object, MethodType Method, VarTypes&&... Vars)
	{
		return MakeSP(Object, Object->AsWeak(), Method, std::forward<VarTypes>(Vars)...);
	}

	// Shared pointers here are always thread-safe, so this is CreateSP.
	template <typename ObjectType, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateThreadSafeSP(ObjectType&& Object, MethodType Method, VarTypes&&... Vars)
	{
		return CreateSP(std::forward<ObjectType>(Object), Method, std::forward<VarTypes>(Vars)...);
	}

	template <typename UserClass, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateUObject(UserClass* Object, MethodType Method, VarTypes&&... Vars)
	{
		static_assert(std::is_member_function_pointer_v<MethodType>, "CreateUObject takes a member function");
		using FInstance = VeskDelegates::TWeakObjectInstance<FuncType, UserClass, true, MethodType, std::decay_t<VarTypes>...>;
		return TDelegate(std::make_shared<FInstance>(Object, Method, std::forward<VarTypes>(Vars)...));
	}

	template <typename UserClass, typename FunctorType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateWeakLambda(UserClass* Object, FunctorType&& Functor, VarTypes&&... Vars)
	{
		using FInstance = VeskDelegates::TWeakObjectInstance<FuncType, UserClass, false, std::decay_t<FunctorType>, std::decay_t<VarTypes>...>;
		return TDelegate(std::make_shared<FInstance>(Object, std::forward<FunctorType>(Functor), std::forward<VarTypes>(Vars)...));
	}

	// ---- Binding (each replaces the previous binding) --------------------

	template <typename... ArgTypes>
	void BindLambda(ArgTypes&&... Args) { *this = CreateLambda(std::forward<ArgTypes>(Args)...); }
	template <typename... ArgTypes>
	void BindRaw(ArgTypes&&... Args) { *this = CreateRaw(std::forward<ArgTypes>(Args)...); }
	template <typename... ArgTypes>
	void BindSP(ArgTypes&&... Args) { *this = CreateSP(std::forward<ArgTypes>(Args)...); }
	template <typename... ArgTypes>
	void BindThreadSafeSP(ArgTypes&&... Args) { *this = CreateThreadSafeSP(std::forward<ArgTypes>(Args)...); }
	template <typename... ArgTypes>
	void BindUObject(ArgTypes&&... Args) { *this = CreateUObject(std::forward<ArgTypes>(Args)...); }
	template <typename... ArgTypes>
	void BindWeakLambda(ArgTypes&&... Args) { *this = CreateWeakLambda(std::forward<ArgTypes>(Args)...); }

	void Unbind() { Instance.reset(); }

	// ---- Calling ----------------------------------------------------------

	// Bound, and the bound object (if any) still lives.
	bool IsBound() const { return Instance && Instance->IsSafeToExecute(); }
	bool IsBoundToObject(const void* Object) const { return Instance && Object && Instance->GetObject() == Object; }

	// Asserts when not bound.
	RetType Execute(ParamTypes... Params) const
	{
		// A handler may rebind or unbind this delegate; keep the callable alive.
		const std::shared_ptr<IInstance> Local = Instance;
		check(Local && Local->IsSafeToExecute());
		return Local->Execute(std::forward<ParamTypes>(Params)...);
	}

	// Calls when bound; true when it did.
	bool ExecuteIfBound(ParamTypes... Params) const
		requires std::is_void_v<RetType>
	{
		const std::shared_ptr<IInstance> Local = Instance;
		if (!Local || !Local->IsSafeToExecute())
		{
			return false;
		}
		Local->Execute(std::forward<ParamTypes>(Params)...);
		return true;
	}

	FDelegateHandle GetHandle() const { return Instance ? Instance->Handle : FDelegateHandle(); }

private:
	explicit TDelegate(std::shared_ptr<IInstance> InInstance)
		: Instance(std::move(InInstance))
	{
	}

	template <typename UserClass, typename WeakType, typename MethodType, typename... VarTypes>
	static TDelegate MakeSP(UserClass* Object, WeakType Weak, MethodType Method, VarTypes&&... Vars)
	{
		static_assert(std::is_member_function_pointer_v<MethodType>, "CreateSP takes a member function");
		using FInstance = VeskDelegates::TSPMethodInstance<FuncType, UserClass, WeakType, MethodType, std::decay_t<VarTypes>...>;
		return TDelegate(std::make_shared<FInstance>(Object, std::move(Weak), Method, std::forward<VarTypes>(Vars)...));
	}

	std::shared_ptr<IInstance> Instance;
};

template <typename... ParamTypes>
class TMulticastDelegate<void(ParamTypes...)>
{
	using FuncType = void(ParamTypes...);
	using IInstance = VeskDelegates::IInstance<FuncType>;

public:
	using FDelegate = TDelegate<FuncType>;

	TMulticastDelegate() = default;
	TMulticastDelegate(const TMulticastDelegate& Other)
		: Bindings(Other.LiveBindings())
	{
	}
	TMulticastDelegate& operator=(const TMulticastDelegate& Other)
	{
		if (this != &Other)
		{
			ReplaceBindings(Other.LiveBindings());
		}
		return *this;
	}

	// An unbound delegate adds nothing and gives an invalid handle.
	FDelegateHandle Add(const FDelegate& Delegate)
	{
		if (!Delegate.Instance)
		{
			return FDelegateHandle();
		}
		Bindings.push_back(Delegate.Instance);
		return Delegate.Instance->Handle;
	}

	template <typename... ArgTypes>
	FDelegateHandle AddLambda(ArgTypes&&... Args) { return Add(FDelegate::CreateLambda(std::forward<ArgTypes>(Args)...)); }
	template <typename... ArgTypes>
	FDelegateHandle AddStatic(ArgTypes&&... Args) { return Add(FDelegate::CreateStatic(std::forward<ArgTypes>(Args)...)); }
	template <typename... ArgTypes>
	FDelegateHandle AddRaw(ArgTypes&&... Args) { return Add(FDelegate::CreateRaw(std::forward<ArgTypes>(Args)...)); }
	template <typename... ArgTypes>
	FDelegateHandle AddSP(ArgTypes&&... Args) { return Add(FDelegate::CreateSP(std::forward<ArgTypes>(Args)...)); }
	template <typename... ArgTypes>
	FDelegateHandle AddUObject(ArgTypes&&... Args) { return Add(FDelegate::CreateUObject(std::forward<ArgTypes>(Args)...)); }
	template <typename... ArgTypes>
	FDelegateHandle AddWeakLambda(ArgTypes&&... Args) { return Add(FDelegate::CreateWeakLambda(std::forward<ArgTypes>(Args)...)); }

	// True when the binding was found.
	bool Remove(FDelegateHandle Handle)
	{
		if (!Handle.IsValid())
		{
			return false;
		}
		for (std::shared_ptr<IInstance>& Binding : Bindings)
		{
			if (Binding && Binding->Handle == Handle)
			{
				Binding.reset();
				CompactIfIdle();
				return true;
			}
		}
		return false;
	}

	// Removes every binding to the object; returns how many.
	int32 RemoveAll(const void* Object)
	{
		int32 Removed = 0;
		for (std::shared_ptr<IInstance>& Binding : Bindings)
		{
			if (Binding && Object && Binding->GetObject() == Object)
			{
				Binding.reset();
				++Removed;
			}
		}
		CompactIfIdle();
		return Removed;
	}

	void Clear()
	{
		for (std::shared_ptr<IInstance>& Binding : Bindings)
		{
			Binding.reset();
		}
		CompactIfIdle();
	}

	// At least one binding whose object still lives.
	bool IsBound() const
	{
		for (const std::shared_ptr<IInstance>& Binding : Bindings)
		{
			if (Binding && Binding->IsSafeToExecute())
			{
				return true;
			}
		}
		return false;
	}

	bool IsBoundToObject(const void* Object) const
	{
		for (const std::shared_ptr<IInstance>& Binding : Bindings)
		{
			if (Binding && Object && Binding->GetObject() == Object)
			{
				return true;
			}
		}
		return false;
	}

	void Broadcast(ParamTypes... Params) const
	{
		++BroadcastDepth;
		// Bindings added by a handler land behind this index and wait for the
		// next broadcast; removed ones become empty slots.
		for (size_t Index = Bindings.size(); Index-- > 0;)
		{
			const std::shared_ptr<IInstance> Binding = Bindings[Index];
			if (Binding && Binding->IsSafeToExecute())
			{
				Binding->Execute(Params...);
			}
		}
		--BroadcastDepth;
		if (BroadcastDepth == 0)
		{
			DropDead();
		}
	}

private:
	std::vector<std::shared_ptr<IInstance>> LiveBindings() const
	{
		std::vector<std::shared_ptr<IInstance>> Result;
		for (const std::shared_ptr<IInstance>& Binding : Bindings)
		{
			if (Binding)
			{
				Result.push_back(Binding);
			}
		}
		return Result;
	}

	void ReplaceBindings(std::vector<std::shared_ptr<IInstance>> NewBindings)
	{
		if (BroadcastDepth == 0)
		{
			Bindings = std::move(NewBindings);
			return;
		}
		// Mid-broadcast the running loop still indexes the old list.
		for (std::shared_ptr<IInstance>& Binding : Bindings)
		{
			Binding.reset();
		}
		Bindings.insert(Bindings.end(), NewBindings.begin(), NewBindings.end());
	}

	void CompactIfIdle()
	{
		if (BroadcastDepth == 0)
		{
			std::erase(Bindings, nullptr);
		}
	}

	void DropDead() const
	{
		std::erase_if(Bindings, [](const std::shared_ptr<IInstance>& Binding) { return !Binding || !Binding->IsSafeToExecute(); });
	}

	mutable std::vector<std::shared_ptr<IInstance>> Bindings;
	mutable int32 BroadcastDepth = 0;
};

// ---- Declaration macros ----------------------------------------------------

#define VESK_DECLARE_DELEGATE(DelegateName, RetType, ...) typedef TDelegate<RetType(__VA_ARGS__)> DelegateName
#define VESK_DECLARE_MULTICAST_DELEGATE(DelegateName, ...) typedef TMulticastDelegate<void(__VA_ARGS__)> DelegateName

#define DECLARE_DELEGATE(DelegateName) VESK_DECLARE_DELEGATE(DelegateName, void)
#define DECLARE_DELEGATE_OneParam(DelegateName, Param1Type) VESK_DECLARE_DELEGATE(DelegateName, void, Param1Type)
#define DECLARE_DELEGATE_TwoParams(DelegateName, Param1Type, Param2Type) VESK_DECLARE_DELEGATE(DelegateName, void, Param1Type, Param2Type)
#define DECLARE_DELEGATE_ThreeParams(DelegateName, Param1Type, Param2Type, Param3Type) VESK_DECLARE_DELEGATE(DelegateName, void, Param1Type, Param2Type, Param3Type)
#define DECLARE_DELEGATE_FourParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type) VESK_DECLARE_DELEGATE(DelegateName, void, Param1Type, Param2Type, Param3Type, Param4Type)
#define DECLARE_DELEGATE_FiveParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type) VESK_DECLARE_DELEGATE(DelegateName, void, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type)

#define DECLARE_DELEGATE_RetVal(RetValType, DelegateName) VESK_DECLARE_DELEGATE(DelegateName, RetValType)
#define DECLARE_DELEGATE_RetVal_OneParam(RetValType, DelegateName, Param1Type) VESK_DECLARE_DELEGATE(DelegateName, RetValType, Param1Type)
#define DECLARE_DELEGATE_RetVal_TwoParams(RetValType, DelegateName, Param1Type, Param2Type) VESK_DECLARE_DELEGATE(DelegateName, RetValType, Param1Type, Param2Type)
#define DECLARE_DELEGATE_RetVal_ThreeParams(RetValType, DelegateName, Param1Type, Param2Type, Param3Type) VESK_DECLARE_DELEGATE(DelegateName, RetValType, Param1Type, Param2Type, Param3Type)
#define DECLARE_DELEGATE_RetVal_FourParams(RetValType, DelegateName, Param1Type, Param2Type, Param3Type, Param4Type) VESK_DECLARE_DELEGATE(DelegateName, RetValType, Param1Type, Param2Type, Param3Type, Param4Type)
#define DECLARE_DELEGATE_RetVal_FiveParams(RetValType, DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type) VESK_DECLARE_DELEGATE(DelegateName, RetValType, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type)

#define DECLARE_MULTICAST_DELEGATE(DelegateName) VESK_DECLARE_MULTICAST_DELEGATE(DelegateName)
#define DECLARE_MULTICAST_DELEGATE_OneParam(DelegateName, Param1Type) VESK_DECLARE_MULTICAST_DELEGATE(DelegateName, Param1Type)
#define DECLARE_MULTICAST_DELEGATE_TwoParams(DelegateName, Param1Type, Param2Type) VESK_DECLARE_MULTICAST_DELEGATE(DelegateName, Param1Type, Param2Type)
#define DECLARE_MULTICAST_DELEGATE_ThreeParams(DelegateName, Param1Type, Param2Type, Param3Type) VESK_DECLARE_MULTICAST_DELEGATE(DelegateName, Param1Type, Param2Type, Param3Type)
#define DECLARE_MULTICAST_DELEGATE_FourParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type) VESK_DECLARE_MULTICAST_DELEGATE(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type)
#define DECLARE_MULTICAST_DELEGATE_FiveParams(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type) VESK_DECLARE_MULTICAST_DELEGATE(DelegateName, Param1Type, Param2Type, Param3Type, Param4Type, Param5Type)
