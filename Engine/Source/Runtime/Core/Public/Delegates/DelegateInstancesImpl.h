// The kinds of delegate binding: free functions, raw objects, shared objects,
// objects whose liveness comes from VeskMakeDelegateWeakRef, and lambdas.
// Payload values given at bind time follow the call's own arguments.
#pragma once

#include "Delegates/IDelegateInstance.h"
#include "Misc/AssertionMacros.h"

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace VeskDelegates
{
	// What every binding holds: the function (free function, functor or
	// member pointer) and the payload values that follow the call's arguments.
	template <typename RetType, typename Callable, typename... VarTypes>
	class TBoundCall
	{
	public:
		template <typename InCallable, typename... InVarTypes>
		explicit TBoundCall(InCallable&& InFunc, InVarTypes&&... Vars)
			: Func(std::forward<InCallable>(InFunc))
			, Payload(std::forward<InVarTypes>(Vars)...)
		{
		}

		template <typename... FrontTypes>
		RetType operator()(FrontTypes&&... Front) const
		{
			return std::apply(
				[&](VarTypes&... Vars) -> RetType
				{
					if constexpr (std::is_void_v<RetType>)
					{
						// A function with a result may serve a delegate without one.
						std::invoke(Func, std::forward<FrontTypes>(Front)..., Vars...);
					}
					else
					{
						return std::invoke(Func, std::forward<FrontTypes>(Front)..., Vars...);
					}
				},
				Payload);
		}

	private:
		mutable Callable Func;
		mutable std::tuple<VarTypes...> Payload;
	};

	template <typename FuncType, typename Callable, typename... VarTypes>
	class TCallableInstance;

	// Free function or lambda: always callable.
	template <typename RetType, typename... ParamTypes, typename Callable, typename... VarTypes>
	class TCallableInstance<RetType(ParamTypes...), Callable, VarTypes...> : public IInstance<RetType(ParamTypes...)>
	{
	public:
		template <typename... ArgTypes>
		explicit TCallableInstance(ArgTypes&&... Args)
			: Bound(std::forward<ArgTypes>(Args)...)
		{
		}

		virtual bool IsSafeToExecute() const override { return true; }
		virtual RetType Execute(ParamTypes... Params) const override { return Bound(std::forward<ParamTypes>(Params)...); }

	private:
		TBoundCall<RetType, Callable, VarTypes...> Bound;
	};

	// A member function called through a raw pointer; the caller keeps the
	// object alive for as long as the binding exists.
	template <typename FuncType, typename UserClass, typename MethodType, typename... VarTypes>
	class TRawMethodInstance;

	template <typename RetType, typename... ParamTypes, typename UserClass, typename MethodType, typename... VarTypes>
	class TRawMethodInstance<RetType(ParamTypes...), UserClass, MethodType, VarTypes...> : public IInstance<RetType(ParamTypes...)>
	{
	public:
		template <typename... InVarTypes>
		TRawMethodInstance(UserClass* InObject, MethodType InMethod, InVarTypes&&... Vars)
			: Bound(InMethod, std::forward<InVarTypes>(Vars)...)
			, Object(InObject)
		{
		}

		virtual bool IsSafeToExecute() const override { return true; }
		virtual RetType Execute(ParamTypes... Params) const override { return Bound(Object, std::forward<ParamTypes>(Params)...); }
		virtual const void* GetObject() const override { return Object; }

	private:
		TBoundCall<RetType, MethodType, VarTypes...> Bound;
		UserClass* Object;
	};

	// A member function of an object held by shared pointers. WeakType is the
	// engine's weak pointer to it; the object is held alive during the call.
	template <typename FuncType, typename UserClass, typename WeakType, typename MethodType, typename... VarTypes>
	class TSPMethodInstance;

	template <typename RetType, typename... ParamTypes, typename UserClass, typename WeakType, typename MethodType, typename... VarTypes>
	class TSPMethodInstance<RetType(ParamTypes...), UserClass, WeakType, MethodType, VarTypes...> : public IInstance<RetType(ParamTypes...)>
	{
	public:
		template <typename... InVarTypes>
		TSPMethodInstance(UserClass* InObject, WeakType InWeak, MethodType InMethod, InVarTypes&&... Vars)
			: Bound(InMethod, std::forward<InVarTypes>(Vars)...)
			, Object(InObject)
			, Weak(std::move(InWeak))
		{
		}

		virtual bool IsSafeToExecute() const override { return Weak.IsValid(); }

		virtual RetType Execute(ParamTypes... Params) const override
		{
			const auto Pinned = Weak.Pin();
			if constexpr (std::is_void_v<RetType>)
			{
				if (!Pinned.IsValid())
				{
					return;
				}
			}
			else
			{
				check(Pinned.IsValid());
			}
			return Bound(Object, std::forward<ParamTypes>(Params)...);
		}
		virtual const void* GetObject() const override { return Object; }

	private:
		TBoundCall<RetType, MethodType, VarTypes...> Bound;
		UserClass* Object;
		WeakType Weak;
	};

	// The liveness token of an object as VeskMakeDelegateWeakRef gives it.
	template <typename UserClass>
	using TObjectWeakRef = decltype(VeskMakeDelegateWeakRef(std::declval<const UserClass*>()));

	// A member function (Callable is the member pointer) or a lambda (Callable is
	// the functor, bWithObject false) that runs only while the object lives.
	template <typename FuncType, typename UserClass, bool bWithObject, typename Callable, typename... VarTypes>
	class TWeakObjectInstance;

	template <typename RetType, typename... ParamTypes, typename UserClass, bool bWithObject, typename Callable, typename... VarTypes>
	class TWeakObjectInstance<RetType(ParamTypes...), UserClass, bWithObject, Callable, VarTypes...> : public IInstance<RetType(ParamTypes...)>
	{
	public:
		template <typename InCallable, typename... InVarTypes>
		TWeakObjectInstance(UserClass* InObject, InCallable&& InFunc, InVarTypes&&... Vars)
			: Bound(std::forward<InCallable>(InFunc), std::forward<InVarTypes>(Vars)...)
			, Object(InObject)
			, Weak(VeskMakeDelegateWeakRef(static_cast<const UserClass*>(InObject)))
		{
		}

		virtual bool IsSafeToExecute() const override { return Weak.IsAlive(); }

		virtual RetType Execute(ParamTypes... Params) const override
		{
			if constexpr (std::is_void_v<RetType>)
			{
				if (!Weak.IsAlive())
				{
					return;
				}
			}
			else
			{
				check(Weak.IsAlive());
			}
			if constexpr (bWithObject)
			{
				return Bound(Object, std::forward<ParamTypes>(Params)...);
			}
			else
			{
				return Bound(std::forward<ParamTypes>(Params)...);
			}
		}
		virtual const void* GetObject() const override { return Object; }

	private:
		TBoundCall<RetType, Callable, VarTypes...> Bound;
		UserClass* Object;
		TObjectWeakRef<UserClass> Weak;
	};
}
