// Cast<T> (nullptr when the object is not a T), CastChecked<T> (fatal) and
// ExactCast<T> (exactly class T).
#pragma once

#include "UObject/Class.h"
#include "UObject/ObjectPtr.h"
#include "Misc/AssertionMacros.h"

// A const source gives a const result.
template <typename To, typename From>
auto Cast(From* Src) -> std::conditional_t<std::is_const_v<From>, const To*, To*>
{
	static_assert(std::is_base_of_v<UObject, std::remove_cv_t<From>>, "Cast works on UObject pointers");
	using Result = std::conditional_t<std::is_const_v<From>, const To*, To*>;
	// Null and a failed IsA both give nullptr. To may be written const, hence remove_cv_t before
	// StaticClass is named.
	return Src && Src->IsA(std::remove_cv_t<To>::StaticClass()) ? static_cast<Result>(Src) : nullptr;
}

template <typename To, typename From>
To* Cast(const TObjectPtr<From>& Src)
{
	return Cast<To>(Src.Get());
}

template <typename To, typename From>
To* ExactCast(From* Src)
{
	// Compares the class itself, so an object of a class derived from To gives nullptr, where Cast
	// would accept it.
	return Src && Src->GetClass() == std::remove_cv_t<To>::StaticClass() ? static_cast<To*>(Src) : nullptr;
}

template <typename To, typename From>
auto CastChecked(From* Src)
{
	// Null is checked apart from a wrong type because the second message calls Src->GetFullName(),
	// which needs an object.
	checkf(Src != nullptr, TEXT("Cast of nullptr to %s failed"), *std::remove_cv_t<To>::StaticClass()->GetName());
	auto Result = Cast<To>(Src);
	checkf(Result != nullptr, TEXT("Cast of %s to %s failed"), *Src->GetFullName(), *std::remove_cv_t<To>::StaticClass()->GetName());
	return Result;
}

template <typename To, typename From>
auto CastChecked(const TObjectPtr<From>& Src)
{
	return CastChecked<To>(Src.Get());
}
