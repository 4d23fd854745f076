#include "UObject/ObjectTable.h"

namespace
{
	struct FNameKey
	{
		const UObject* Outer;
		FName Name;
		bool operator==(const FNameKey& Other) const { return Outer == Other.Outer && Name == Other.Name; }
	};
	struct FNameKeyHash
	{
		size_t operator()(const FNameKey& Key) const
		{
			return std::hash<const void*>()(Key.Outer) ^ (size_t(uint32(Key.Name.GetComparisonIndex())) * 0x9e3779b97f4a7c15ull) ^ (size_t(uint32(Key.Name.GetNumber())) * 0xc2b2ae3d27d4eb4full);
		}
	};

	struct FTable
	{
		std::atomic<FVeskObjectSlot*> Chunks[FVeskObjectInternals::MaxChunks] = {};
		std::atomic<int32> NumSlots{0};
		std::vector<int32> FreeSlots;
		int32 NextSerial = 1;
		std::unordered_map<FNameKey, UObject*, FNameKeyHash> Names;
	};

	FTable& Table()
	{
		// Never destroyed: objects alive at exit stay reachable through it, and
		// static destructors of other modules may still look objects up.
		static FTable* const Instance = new FTable;
		return *Instance;
	}
}

FVeskPendingConstruction& FVeskObjectInternals::Pending()
{
	thread_local FVeskPendingConstruction Instance;
	return Instance;
}

std::atomic<int32>& FVeskObjectInternals::ConstructionDepth()
{
	static std::atomic<int32> Depth{0};
	return Depth;
}

std::recursive_mutex& FVeskObjectInternals::Mutex()
{
	static std::recursive_mutex Instance;
	return Instance;
}

FVeskObjectSlot* FVeskObjectInternals::GetSlot(int32 Index)
{
	if (Index < 0 || Index >= Table().NumSlots.load(std::memory_order_acquire))
	{
		return nullptr;
	}
	FVeskObjectSlot* Chunk = Table().Chunks[Index / ChunkSize].load(std::memory_order_acquire);
	return Chunk ? &Chunk[Index % ChunkSize] : nullptr;
}

int32 FVeskObjectInternals::NumSlots()
{
	return Table().NumSlots.load(std::memory_order_acquire);
}

void FVeskObjectInternals::Register(UObject* Object)
{
	std::lock_guard Lock(Mutex());
	FTable& T = Table();
	int32 Index;
	if (!T.FreeSlots.empty())
	{
		Index = T.FreeSlots.back();
		T.FreeSlots.pop_back();
	}
	else
	{
		Index = T.NumSlots.load();
		checkf(Index < ChunkSize * MaxChunks, TEXT("Object table is full (%d objects)"), Index);
		if (!T.Chunks[Index / ChunkSize].load())
		{
			T.Chunks[Index / ChunkSize].store(new FVeskObjectSlot[ChunkSize], std::memory_order_release);
		}
		T.NumSlots.store(Index + 1, std::memory_order_release);
	}
	FVeskObjectSlot* Slot = GetSlot(Index);
	Slot->Flags.store(VIF_None);
	Slot->Serial.store(T.NextSerial++);
	if (T.NextSerial <= 0)
	{
		T.NextSerial = 1;
	}
	Slot->Object.store(Object, std::memory_order_release);
	Object->InternalIndex = Index;
	if (!Object->GetFName().IsNone())
	{
		T.Names[FNameKey{Object->GetOuter(), Object->GetFName()}] = Object;
	}
}

void FVeskObjectInternals::Unregister(UObject* Object)
{
	std::lock_guard Lock(Mutex());
	FTable& T = Table();
	auto It = T.Names.find(FNameKey{Object->GetOuter(), Object->GetFName()});
	if (It != T.Names.end() && It->second == Object)
	{
		T.Names.erase(It);
	}
	if (FVeskObjectSlot* Slot = GetSlot(Object->InternalIndex))
	{
		Slot->Object.store(nullptr, std::memory_order_release);
		Slot->Serial.store(0, std::memory_order_release);
		Slot->Flags.store(VIF_None);
		T.FreeSlots.push_back(Object->InternalIndex);
	}
	Object->InternalIndex = INDEX_NONE;
}

UObject* FVeskObjectInternals::FindFast(const UObject* Outer, FName Name)
{
	std::lock_guard Lock(Mutex());
	auto It = Table().Names.find(FNameKey{Outer, Name});
	return It != Table().Names.end() ? It->second : nullptr;
}

void FVeskObjectInternals::SetOuterAndName(UObject* Object, UObject* NewOuter, FName NewName)
{
	std::lock_guard Lock(Mutex());
	FTable& T = Table();
	auto It = T.Names.find(FNameKey{Object->GetOuter(), Object->GetFName()});
	if (It != T.Names.end() && It->second == Object)
	{
		T.Names.erase(It);
	}
	Object->OuterPrivate = NewOuter;
	Object->NamePrivate = NewName;
	if (!NewName.IsNone())
	{
		T.Names[FNameKey{NewOuter, NewName}] = Object;
	}
}

uint32 FVeskObjectInternals::GetInternalFlags(const UObject* Object)
{
	FVeskObjectSlot* Slot = GetSlot(Object->InternalIndex);
	return Slot ? Slot->Flags.load(std::memory_order_acquire) : VIF_None;
}

void FVeskObjectInternals::SetInternalFlags(const UObject* Object, uint32 Flags)
{
	if (FVeskObjectSlot* Slot = GetSlot(Object->InternalIndex))
	{
		Slot->Flags.fetch_or(Flags);
	}
}

void FVeskObjectInternals::ClearInternalFlags(const UObject* Object, uint32 Flags)
{
	if (FVeskObjectSlot* Slot = GetSlot(Object->InternalIndex))
	{
		Slot->Flags.fetch_and(~Flags);
	}
}

// ---------------------------------------------------------------------------
// Weak pointers.

FWeakObjectPtr& FWeakObjectPtr::operator=(const UObject* Object)
{
	FVeskObjectSlot* Slot = Object ? FVeskObjectInternals::GetSlot(Object->GetUniqueID()) : nullptr;
	if (Slot && Slot->Object.load(std::memory_order_acquire) == Object)
	{
		ObjectIndex = Object->GetUniqueID();
		ObjectSerialNumber = Slot->Serial.load(std::memory_order_acquire);
	}
	else
	{
		Reset();
	}
	return *this;
}

UObject* FWeakObjectPtr::Get(bool bEvenIfGarbage) const
{
	FVeskObjectSlot* Slot = FVeskObjectInternals::GetSlot(ObjectIndex);
	if (!Slot || Slot->Serial.load(std::memory_order_acquire) != ObjectSerialNumber)
	{
		return nullptr;
	}
	UObject* Object = Slot->Object.load(std::memory_order_acquire);
	const uint32 Flags = Slot->Flags.load(std::memory_order_acquire);
	if (!Object || (Flags & VIF_Unreachable) || (!bEvenIfGarbage && (Flags & VIF_Garbage)))
	{
		return nullptr;
	}
	return Object;
}

bool FWeakObjectPtr::IsStale(bool bIncludingGarbage) const
{
	if (ObjectSerialNumber == 0)
	{
		return false;
	}
	return Get(!bIncludingGarbage) == nullptr;
}
