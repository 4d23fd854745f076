// A value a widget reads when it paints: either fixed, or got from a getter
// each time it is read. A getter bound to a shared-pointer object (the
// widget that owns it, as Slate binds members) reads the default value once
// that object is gone.
#pragma once

#include "CoreMinimal.h"

template <typename ObjectType>
class TAttribute
{
public:
	using FGetter = TFunction<ObjectType()>;

	TAttribute() = default;
	TAttribute(const ObjectType& InValue) : Value(InValue), bIsSet(true) {}

	static TAttribute Create(FGetter InGetter)
	{
		TAttribute Attribute;
		Attribute.Getter = MoveTemp(InGetter);
		Attribute.bIsSet = true;
		return Attribute;
	}

	// A const member of a widget held by a shared pointer (SharedThis): the
	// widget is held weakly, so the attribute does not keep it alive.
	template <typename UserClass>
	static TAttribute CreateSP(const UserClass* Object, ObjectType (UserClass::*Method)() const)
	{
		auto Weak = Object->AsWeak();
		return Create(
			[Weak, Object, Method]() -> ObjectType
			{
				const auto Pinned = Weak.Pin();
				return Pinned.IsValid() ? (Object->*Method)() : ObjectType();
			});
	}

	bool IsSet() const { return bIsSet; }
	bool IsBound() const { return static_cast<bool>(Getter); }
	ObjectType Get() const { return Getter ? Getter() : Value; }
	void Set(const ObjectType& InValue)
	{
		Getter = nullptr;
		Value = InValue;
		bIsSet = true;
	}

private:
	ObjectType Value{};
	FGetter Getter;
	bool bIsSet = false;
};
