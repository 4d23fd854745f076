// Stand-in for the engine's TOptional: a value that may be unset.
#pragma once

#include "HAL/Platform.h"
#include "Misc/AssertionMacros.h"
#include <optional>
#include <utility>

// Wraps std::optional so that a value may be absent, with NullOpt as the explicit way to say so.
// The * and -> operators go through GetValue and so through CheckSet, while Get and GetPtrOrNull
// test IsSet themselves and accept an unset object.
struct FNullOpt
{
	// Taking an int leaves the type without a default constructor, so empty braces cannot turn
	// into an FNullOpt.
	explicit constexpr FNullOpt(int) {}
};
inline constexpr FNullOpt NullOpt{0};

template <typename OptionalType>
class TOptional
{
public:
	using ElementType = OptionalType;

	TOptional() = default;
	TOptional(FNullOpt) {}
	TOptional(const OptionalType& InValue) : Value(InValue) {}
	TOptional(OptionalType&& InValue) : Value(std::move(InValue)) {}

	bool IsSet() const { return Value.has_value(); }
	explicit operator bool() const { return Value.has_value(); }

	OptionalType& GetValue()
	{
		// Must come first: dereferencing an empty std::optional is undefined behaviour.
		CheckSet();
		return *Value;
	}
	const OptionalType& GetValue() const
	{
		CheckSet();
		return *Value;
	}
	// The value, or DefaultValue when unset.
	const OptionalType& Get(const OptionalType& DefaultValue) const { return IsSet() ? *Value : DefaultValue; }
	OptionalType* GetPtrOrNull() { return IsSet() ? &*Value : nullptr; }
	const OptionalType* GetPtrOrNull() const { return IsSet() ? &*Value : nullptr; }

	OptionalType& operator*() { return GetValue(); }
	const OptionalType& operator*() const { return GetValue(); }
	OptionalType* operator->() { return &GetValue(); }
	const OptionalType* operator->() const { return &GetValue(); }

	void Reset() { Value.reset(); }
	template <typename... ArgTypes>
	OptionalType& Emplace(ArgTypes&&... Args)
	{
		// Destroys any held value before constructing the new one, so earlier references and
		// pointers to it dangle.
		return Value.emplace(std::forward<ArgTypes>(Args)...);
	}

	// Two unset optionals are equal; a set one never equals an unset one.
	friend bool operator==(const TOptional& A, const TOptional& B) { return A.Value == B.Value; }

private:
	std::optional<OptionalType> Value;

	void CheckSet() const
	{
		if (VESK_UNLIKELY(!Value.has_value()))
		{
			::VeskAssert::CheckFailedText("IsSet()", __FILE__, __LINE__, "It is an error to call GetValue() on an unset TOptional");
		}
	}
};
