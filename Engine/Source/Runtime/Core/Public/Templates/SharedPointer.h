// Stand-in for the engine's shared pointers (TSharedPtr, TSharedRef, TWeakPtr,
// TSharedFromThis), backed by std::shared_ptr. Every mode is thread-safe.
#pragma once

#include "HAL/Platform.h"
#include "Misc/AssertionMacros.h"
#include "Templates/TypeHash.h"
#include <memory>
#include <type_traits>
#include <utility>

// Shared ownership in three forms: TSharedPtr may be null, TSharedRef is checked against null when
// it is built from a raw or std pointer, and TWeakPtr watches an object without keeping it alive.
// Each holds one std pointer, and conversions between them copy or move that pointer through
// FAccess, so the count stays common. Objects enter through MakeShared, or through MakeShareable,
// whose proxy becomes an owner in the pointer that receives it. ToSharedRef, Pin and
// TSharedFromThis lead from one form to another. Mode selects no different code, but it is part of
// each type, so pointers of different modes do not convert.
enum class ESPMode : uint8
{
	NotThreadSafe = 0,
	ThreadSafe = 1,
	// Same value as ThreadSafe, so pointers declared with either mode are the same type.
	Fast = ThreadSafe,
};

template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TSharedRef;
template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TSharedPtr;
template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TWeakPtr;
template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe>
class TSharedFromThis;

namespace VeskShared
{
	// Reached from TSharedRef::CheckValid. As it does not return, no caller gets to use a null
	// reference.
	[[noreturn]] void NullSharedRef();

	// Carries a raw pointer from MakeShareable to the shared pointer that adopts it. The proxy
	// owns nothing, so convert it exactly once: dropped, it leaks the object; converted twice, it
	// creates two separate counts that each delete it.
	template <typename T>
	struct TRawPtrProxy
	{
		T* Object;
	};
	template <typename T, typename Deleter>
	struct TRawPtrProxyWithDeleter
	{
		T* Object;
		Deleter Del;
	};

	// Friend bridge so the pointer types can reach each other's std pointer.
	struct FAccess
	{
		// Instances such as TSharedPtr<Derived> and TSharedPtr<Base> are unrelated classes and
		// cannot read each other's private Std, so converting constructors ask here.
		template <typename P>
		static auto& Std(P& Ptr) { return Ptr.Std; }
		template <typename P>
		static const auto& Std(const P& Ptr) { return Ptr.Std; }
	};
}

// Wraps a freshly allocated object for a shared pointer: TSharedPtr<T> P = MakeShareable(new T).
template <typename ObjectType>
VeskShared::TRawPtrProxy<ObjectType> MakeShareable(ObjectType* InObject)
{
	return VeskShared::TRawPtrProxy<ObjectType>{InObject};
}
// An lvalue deleter is deduced as a reference, so the proxy then refers to the caller's deleter
// and must not outlive it.
template <typename ObjectType, typename DeleterType>
VeskShared::TRawPtrProxyWithDeleter<ObjectType, DeleterType> MakeShareable(ObjectType* InObject, DeleterType&& InDeleter)
{
	return VeskShared::TRawPtrProxyWithDeleter<ObjectType, DeleterType>{InObject, std::forward<DeleterType>(InDeleter)};
}

template <typename ObjectType, ESPMode Mode>
class TSharedPtr
{
public:
	using ElementType = ObjectType;

	TSharedPtr() = default;
	TSharedPtr(std::nullptr_t) {}
	// Starts a new count, so InObject must not have an owner yet. The std pointer remembers the
	// type Other and deletes through it, even when ObjectType is a base class.
	template <typename Other>
		requires std::is_convertible_v<Other*, ObjectType*>
	explicit TSharedPtr(Other* InObject) : Std(InObject) {}
	template <typename Other>
		requires std::is_convertible_v<Other*, ObjectType*>
	TSharedPtr(const VeskShared::TRawPtrProxy<Other>& Proxy) : Std(Proxy.Object) {}
	// Proxy is const, so the deleter is copied and has to be copyable. TSharedRef has no matching
	// constructor; make a TSharedPtr first and call ToSharedRef().
	template <typename Other, typename Deleter>
		requires std::is_convertible_v<Other*, ObjectType*>
	TSharedPtr(const VeskShared::TRawPtrProxyWithDeleter<Other, Deleter>& Proxy) : Std(Proxy.Object, Proxy.Del) {}
	template <typename Other>
		requires std::is_convertible_v<Other*, ObjectType*>
	TSharedPtr(const TSharedPtr<Other, Mode>& InPtr) : Std(VeskShared::FAccess::Std(InPtr)) {}
	// Takes over the ownership without changing the count and leaves InPtr null.
	template <typename Other>
		requires std::is_convertible_v<Other*, ObjectType*>
	TSharedPtr(TSharedPtr<Other, Mode>&& InPtr) : Std(std::move(VeskShared::FAccess::Std(InPtr))) {}
	template <typename Other>
		requires std::is_convertible_v<Other*, ObjectType*>
	TSharedPtr(const TSharedRef<Other, Mode>& InRef) : Std(VeskShared::FAccess::Std(InRef)) {}
	explicit TSharedPtr(std::shared_ptr<ObjectType> InStd) : Std(std::move(InStd)) {}

	bool IsValid() const { return Std != nullptr; }
	explicit operator bool() const { return Std != nullptr; }
	ObjectType* Get() const { return Std.get(); }
	// Access through -> and * requires an object; use Get() where null is a valid answer.
	ObjectType* operator->() const
	{
		check(IsValid());
		return Std.get();
	}
	ObjectType& operator*() const
	{
		check(IsValid());
		return *Std;
	}
	void Reset() { Std.reset(); }
	TSharedRef<ObjectType, Mode> ToSharedRef() const;
	int32 GetSharedReferenceCount() const { return static_cast<int32>(Std.use_count()); }
	// A null pointer has a count of 0, so it is not unique. Weak pointers are not counted.
	bool IsUnique() const { return Std.use_count() == 1; }

	// The std pointer underneath, for code that bridges to std types.
	const std::shared_ptr<ObjectType>& ToStd() const { return Std; }

	// Equality compares addresses, not the values pointed to, and two null pointers are equal.
	template <typename Other>
	bool operator==(const TSharedPtr<Other, Mode>& B) const { return Get() == B.Get(); }
	template <typename Other>
	bool operator==(const TSharedRef<Other, Mode>& B) const { return Get() == &B.Get(); }
	bool operator==(std::nullptr_t) const { return !IsValid(); }

private:
	friend struct VeskShared::FAccess;
	std::shared_ptr<ObjectType> Std;
};

// Std is kept non-null: constructors from raw and std pointers check it, those that copy another
// reference rely on its check, and there is no default constructor or Reset. That is why Get() and
// the operators dereference without a test.
template <typename ObjectType, ESPMode Mode>
class TSharedRef
{
public:
	using ElementType = ObjectType;

	template <typename Other>
		requires std::is_convertible_v<Other*, ObjectType*>
	explicit TSharedRef(Other* InObject) : Std(InObject) { CheckValid(); }
	template <typename Other>
		requires std::is_convertible_v<Other*, ObjectType*>
	TSharedRef(const VeskShared::TRawPtrProxy<Other>& Proxy) : Std(Proxy.Object) { CheckValid(); }
	template <typename Other>
		requires std::is_convertible_v<Other*, ObjectType*>
	TSharedRef(const TSharedRef<Other, Mode>& InRef) : Std(VeskShared::FAccess::Std(InRef)) {}
	explicit TSharedRef(std::shared_ptr<ObjectType> InStd) : Std(std::move(InStd)) { CheckValid(); }
	TSharedRef(const TSharedRef&) = default;
	// Copies, so a moved-from reference still points somewhere.
	TSharedRef(TSharedRef&& Other) : Std(Other.Std) {}
	TSharedRef& operator=(const TSharedRef&) = default;
	// Copies like the move constructor, since moving Std out would leave Other null. The count
	// stays one higher until Other goes away.
	TSharedRef& operator=(TSharedRef&& Other)
	{
		Std = Other.Std;
		return *this;
	}

	bool IsValid() const { return true; }
	ObjectType& Get() const { return *Std; }
	ObjectType* operator->() const { return Std.get(); }
	ObjectType& operator*() const { return *Std; }
	int32 GetSharedReferenceCount() const { return static_cast<int32>(Std.use_count()); }
	bool IsUnique() const { return Std.use_count() == 1; }
	const std::shared_ptr<ObjectType>& ToStd() const { return Std; }

	template <typename Other>
	bool operator==(const TSharedRef<Other, Mode>& B) const { return &Get() == &B.Get(); }

private:
	friend struct VeskShared::FAccess;
	// Tests the stored pointer and not the count, as a std::shared_ptr built from a null raw
	// pointer has a count of 1 but still tests false.
	void CheckValid() const
	{
		if (VESK_UNLIKELY(!Std))
		{
			VeskShared::NullSharedRef();
		}
	}
	std::shared_ptr<ObjectType> Std;
};

// The null test is in the TSharedRef constructor, so a null pointer ends in NullSharedRef.
// Otherwise the result shares the count: 1 becomes 2 while both live.
template <typename ObjectType, ESPMode Mode>
TSharedRef<ObjectType, Mode> TSharedPtr<ObjectType, Mode>::ToSharedRef() const
{
	return TSharedRef<ObjectType, Mode>(Std);
}

template <typename ObjectType, ESPMode Mode>
class TWeakPtr
{
public:
	using ElementType = ObjectType;

	TWeakPtr() = default;
	TWeakPtr(std::nullptr_t) {}
	template <typename Other>
		requires std::is_convertible_v<Other*, ObjectType*>
	TWeakPtr(const TSharedPtr<Other, Mode>& InPtr) : Std(VeskShared::FAccess::Std(InPtr)) {}
	template <typename Other>
		requires std::is_convertible_v<Other*, ObjectType*>
	TWeakPtr(const TSharedRef<Other, Mode>& InRef) : Std(VeskShared::FAccess::Std(InRef)) {}
	template <typename Other>
		requires std::is_convertible_v<Other*, ObjectType*>
	TWeakPtr(const TWeakPtr<Other, Mode>& InWeak) : Std(VeskShared::FAccess::Std(InWeak)) {}
	explicit TWeakPtr(std::weak_ptr<ObjectType> InStd) : Std(std::move(InStd)) {}

	// lock() tests and takes ownership in one atomic step; the result is null when the object is
	// gone. Pin once and test the result, because another thread may drop the last owner between
	// IsValid() and Pin().
	TSharedPtr<ObjectType, Mode> Pin() const { return TSharedPtr<ObjectType, Mode>(Std.lock()); }
	bool IsValid() const { return !Std.expired(); }
	void Reset() { Std.reset(); }
	const std::weak_ptr<ObjectType>& ToStd() const { return Std; }

	// Compares owners, not addresses, so the answer holds after the object has died and its
	// address is reused. An expired pointer and an empty one differ here, although both equal
	// nullptr.
	template <typename Other>
	bool operator==(const TWeakPtr<Other, Mode>& B) const
	{
		return !Std.owner_before(VeskShared::FAccess::Std(B)) && !VeskShared::FAccess::Std(B).owner_before(Std);
	}
	bool operator==(std::nullptr_t) const { return !IsValid(); }

private:
	friend struct VeskShared::FAccess;
	std::weak_ptr<ObjectType> Std;
};

// Base of objects that hand out shared pointers to themselves.
template <typename ObjectType, ESPMode Mode>
class TSharedFromThis : public std::enable_shared_from_this<ObjectType>
{
public:
	// Needs an object that a shared pointer already owns. In a constructor, or for an object on
	// the stack, shared_from_this() throws std::bad_weak_ptr.
	TSharedRef<ObjectType, Mode> AsShared() { return TSharedRef<ObjectType, Mode>(this->shared_from_this()); }
	TSharedRef<const ObjectType, Mode> AsShared() const { return TSharedRef<const ObjectType, Mode>(this->shared_from_this()); }
	// Without an owner this gives an empty weak pointer and does not throw.
	TWeakPtr<ObjectType, Mode> AsWeak() { return TWeakPtr<ObjectType, Mode>(this->weak_from_this()); }
	TWeakPtr<const ObjectType, Mode> AsWeak() const { return TWeakPtr<const ObjectType, Mode>(this->weak_from_this()); }

protected:
	// SharedThis(this) in a derived class gives a reference of the derived type.
	template <typename OtherType>
	static TSharedRef<OtherType, Mode> SharedThis(OtherType* ThisPtr)
	{
		// shared_from_this() returns the type named in TSharedFromThis, which may be a base of
		// OtherType, so it is cast back down. The count is shared.
		return TSharedRef<OtherType, Mode>(std::static_pointer_cast<OtherType>(ThisPtr->shared_from_this()));
	}
	template <typename OtherType>
	static TSharedRef<const OtherType, Mode> SharedThis(const OtherType* ThisPtr)
	{
		return TSharedRef<const OtherType, Mode>(std::static_pointer_cast<const OtherType>(ThisPtr->shared_from_this()));
	}
};

// Object and count share one allocation, so a remaining weak pointer keeps the memory, though not
// the object, alive. std::make_shared needs a public constructor.
template <typename ObjectType, ESPMode Mode = ESPMode::ThreadSafe, typename... ArgTypes>
TSharedRef<ObjectType, Mode> MakeShared(ArgTypes&&... Args)
{
	return TSharedRef<ObjectType, Mode>(std::make_shared<ObjectType>(std::forward<ArgTypes>(Args)...));
}

// The cast is unchecked: the caller must know that the object really is a To. The result shares
// the count, and null stays null.
template <typename To, typename From, ESPMode Mode>
TSharedPtr<To, Mode> StaticCastSharedPtr(const TSharedPtr<From, Mode>& Ptr)
{
	return TSharedPtr<To, Mode>(std::static_pointer_cast<To>(Ptr.ToStd()));
}
template <typename To, typename From, ESPMode Mode>
TSharedRef<To, Mode> StaticCastSharedRef(const TSharedRef<From, Mode>& Ref)
{
	return TSharedRef<To, Mode>(std::static_pointer_cast<To>(Ref.ToStd()));
}
template <typename To, typename From, ESPMode Mode>
TSharedPtr<To, Mode> ConstCastSharedPtr(const TSharedPtr<From, Mode>& Ptr)
{
	return TSharedPtr<To, Mode>(std::const_pointer_cast<To>(Ptr.ToStd()));
}

// Hashes the address, in line with operator==, so a TSharedPtr and a TSharedRef to one object hash
// alike: at address 0x1230 both give 0x123.
template <typename ObjectType, ESPMode Mode>
uint32 GetTypeHash(const TSharedPtr<ObjectType, Mode>& Ptr)
{
	return PointerHash(Ptr.Get());
}
template <typename ObjectType, ESPMode Mode>
uint32 GetTypeHash(const TSharedRef<ObjectType, Mode>& Ref)
{
	return PointerHash(&Ref.Get());
}
