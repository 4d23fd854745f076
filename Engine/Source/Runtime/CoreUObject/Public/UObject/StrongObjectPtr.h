// TStrongObjectPtr: keeps its object alive for the garbage collector while the
// pointer exists, for owners that are not UObjects. It reads null once the
// object has been marked as garbage and collected.
#pragma once

#include "UObject/GarbageCollection.h"

#include <memory>

template <typename T>
class TStrongObjectPtr
{
public:
	TStrongObjectPtr() = default;
	TStrongObjectPtr(std::nullptr_t) {}
	explicit TStrongObjectPtr(T* Object) { Reset(Object); }
	TStrongObjectPtr(const TStrongObjectPtr& Other) { Reset(Other.Get()); }
	TStrongObjectPtr(TStrongObjectPtr&& Other) noexcept = default;
	TStrongObjectPtr& operator=(const TStrongObjectPtr& Other)
	{
		Reset(Other.Get());
		return *this;
	}
	TStrongObjectPtr& operator=(TStrongObjectPtr&& Other) noexcept = default;
	~TStrongObjectPtr() = default;

	T* Get() const { return Holder ? static_cast<T*>(Holder->Object) : nullptr; }
	T* operator->() const { return Get(); }
	T& operator*() const { return *Get(); }
	explicit operator bool() const { return Get() != nullptr; }
	bool IsValid() const { return Get() != nullptr; }

	void Reset(T* Object = nullptr)
	{
		if (!Object)
		{
			Holder.reset();
			return;
		}
		if (!Holder)
		{
			Holder = std::make_unique<FHolder>();
		}
		Holder->Object = const_cast<UObject*>(static_cast<const UObject*>(Object));
	}

private:
	struct FHolder : FGCObject
	{
		UObject* Object = nullptr;
		virtual void AddReferencedObjects(FReferenceCollector& Collector) override { Collector.AddReferencedObject(Object); }
		virtual FString GetReferencerName() const override { return TEXT("TStrongObjectPtr"); }
	};
	std::unique_ptr<FHolder> Holder;
};
