// Stand-in for the engine's callable wrappers: TFunction (copyable),
// TUniqueFunction (move-only callables allowed) and TFunctionRef (non-owning).
#pragma once

#include "HAL/Platform.h"
#include "Misc/AssertionMacros.h"
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace VeskFunction
{
	// Both owning wrappers end up here when they are called while empty. It must not return,
	// because the code after the test goes on to use the callable.
	[[noreturn]] void CalledUnset();
}

template <typename FuncType>
class TFunction;
template <typename FuncType>
class TUniqueFunction;
template <typename FuncType>
class TFunctionRef;

template <typename Ret, typename... ParamTypes>
class TFunction<Ret(ParamTypes...)>
{
public:
	TFunction() = default;
	TFunction(std::nullptr_t) {}
	// The constraint keeps this constructor from taking over copies and moves of TFunction itself.
	// It also drops out for callables that do not fit the signature, so overloads that take
	// different TFunction types can be told apart.
	template <typename FunctorType>
		requires(!std::is_same_v<std::decay_t<FunctorType>, TFunction> && std::is_invocable_r_v<Ret, std::decay_t<FunctorType>&, ParamTypes...>)
	TFunction(FunctorType&& Functor)
	{
		// A null function pointer leaves the wrapper unset instead of holding something that
		// cannot be called. The test is compiled for pointers only, since other functors need not
		// convert to bool.
		if constexpr (std::is_pointer_v<std::decay_t<FunctorType>>)
		{
			if (!Functor)
			{
				return;
			}
		}
		Callable = std::forward<FunctorType>(Functor);
	}

	Ret operator()(ParamTypes... Params) const
	{
		// Tested before std::function sees the call, so an empty wrapper ends in CalledUnset and
		// not in std::bad_function_call.
		if (VESK_UNLIKELY(!Callable))
		{
			VeskFunction::CalledUnset();
		}
		return Callable(std::forward<ParamTypes>(Params)...);
	}
	explicit operator bool() const { return static_cast<bool>(Callable); }
	bool IsSet() const { return static_cast<bool>(Callable); }
	void Reset() { Callable = nullptr; }

private:
	std::function<Ret(ParamTypes...)> Callable;
};

// Keeps the callable on the heap behind a virtual call, because std::function accepts only
// copyable callables. Moving the wrapper hands over the pointer alone: the callable stays where it
// is and the source becomes unset.
template <typename Ret, typename... ParamTypes>
class TUniqueFunction<Ret(ParamTypes...)>
{
	struct ICallable
	{
		virtual ~ICallable() = default;
		// By-value arguments already live in operator()'s parameters, so they are passed on as
		// rvalue references without another copy. A T& parameter collapses to T& and stays an
		// lvalue.
		virtual Ret Call(ParamTypes&&... Params) = 0;
	};
	template <typename F>
	struct TCallable final : ICallable
	{
		F Functor;
		template <typename Arg>
		explicit TCallable(Arg&& InFunctor) : Functor(std::forward<Arg>(InFunctor)) {}
		Ret Call(ParamTypes&&... Params) override { return std::invoke(Functor, std::forward<ParamTypes>(Params)...); }
	};

public:
	TUniqueFunction() = default;
	TUniqueFunction(std::nullptr_t) {}
	TUniqueFunction(TUniqueFunction&&) noexcept = default;
	TUniqueFunction& operator=(TUniqueFunction&&) noexcept = default;
	TUniqueFunction(const TUniqueFunction&) = delete;
	TUniqueFunction& operator=(const TUniqueFunction&) = delete;

	template <typename FunctorType>
		requires(!std::is_same_v<std::decay_t<FunctorType>, TUniqueFunction> && std::is_invocable_r_v<Ret, std::decay_t<FunctorType>&, ParamTypes...>)
	TUniqueFunction(FunctorType&& Functor)
	{
		using F = std::decay_t<FunctorType>;
		// An unset TFunction of the same signature is treated like a null pointer. Wrapped as it
		// is, it would make IsSet() true for something that cannot be called.
		if constexpr (std::is_pointer_v<F> || std::is_same_v<F, TFunction<Ret(ParamTypes...)>>)
		{
			if (!Functor)
			{
				return;
			}
		}
		Callable = std::make_unique<TCallable<F>>(std::forward<FunctorType>(Functor));
	}

	// Const like the engine's: calling does not change which callable is held.
	Ret operator()(ParamTypes... Params) const
	{
		if (VESK_UNLIKELY(!Callable))
		{
			VeskFunction::CalledUnset();
		}
		return Callable->Call(std::forward<ParamTypes>(Params)...);
	}
	explicit operator bool() const { return static_cast<bool>(Callable); }
	bool IsSet() const { return static_cast<bool>(Callable); }
	void Reset() { Callable.reset(); }

private:
	std::unique_ptr<ICallable> Callable;
};

// Refers to a callable owned elsewhere; valid only while that callable lives.
template <typename Ret, typename... ParamTypes>
class TFunctionRef<Ret(ParamTypes...)>
{
public:
	// Stores only the address of Functor, plus the Invoke instance that knows its type. A
	// temporary lambda therefore lasts for the call it is passed to, but not for a TFunctionRef
	// kept in a variable.
	template <typename FunctorType>
		requires(!std::is_same_v<std::decay_t<FunctorType>, TFunctionRef> && !std::is_function_v<std::remove_reference_t<FunctorType>> && std::is_invocable_r_v<Ret, FunctorType&, ParamTypes...>)
	TFunctionRef(FunctorType&& Functor)
		: Object(const_cast<void*>(static_cast<const void*>(std::addressof(Functor))))
		, Invoker(&Invoke<std::remove_reference_t<FunctorType>>)
	{
	}
	// A plain function is referred to by its address.
	TFunctionRef(Ret (*Function)(ParamTypes...))
		: Object(reinterpret_cast<void*>(Function))
		, Invoker(&InvokeFunction)
	{
	}
	TFunctionRef(const TFunctionRef&) = default;
	TFunctionRef& operator=(const TFunctionRef&) = delete;

	Ret operator()(ParamTypes... Params) const { return Invoker(Object, std::forward<ParamTypes>(Params)...); }

private:
	template <typename F>
	static Ret Invoke(void* Obj, ParamTypes&&... Params)
	{
		// F keeps the const that the constructor cast away, so a const callable is still called as
		// const.
		return std::invoke(*static_cast<F*>(Obj), std::forward<ParamTypes>(Params)...);
	}
	static Ret InvokeFunction(void* Obj, ParamTypes&&... Params)
	{
		// Here Obj is the function's own address, so it is cast back to the exact pointer type and
		// not dereferenced.
		return reinterpret_cast<Ret (*)(ParamTypes...)>(Obj)(std::forward<ParamTypes>(Params)...);
	}
	void* Object;
	// Set together with Object and valid only for the type Object had at construction.
	Ret (*Invoker)(void*, ParamTypes&&...);
};
