#include "UObject/ObjectTable.h"

namespace
{
	// Objects by outer and name: open addressing with linear probing over a
	// power-of-two array of object pointers. An entry's key is its object's own
	// outer and name, so an entry costs one pointer; an erased entry's place is
	// filled by shifting back the entries probed past it, so no tombstones build up.
	// Every object in it keeps the outer and name it was entered under (only
	// SetOuterAndName changes them, and it re-enters the object).
	class FNameIndex
	{
	public:
		UObject* Find(const UObject* Outer, FName Name) const
		{
			return Entries.empty() ? nullptr : Entries[Place(Outer, Name)];
		}

		// Enters Object under its outer and name, in place of another object of that key.
		void Add(UObject* Object)
		{
			if ((Count + 1) * 4 > Entries.size() * 3)
			{
				Resize(Entries.empty() ? InitialSize : Entries.size() * 2);
			}
			UObject*& Entry = Entries[Place(Object->GetOuter(), Object->GetFName())];
			Count += Entry == nullptr ? 1 : 0;
			Entry = Object;
		}

		// Erases the entry of Object's outer and name when it is Object.
		void Remove(const UObject* Object)
		{
			if (Entries.empty())
			{
				return;
			}
			const size_t Mask = Entries.size() - 1;
			size_t Hole = Place(Object->GetOuter(), Object->GetFName());
			if (Entries[Hole] != Object)
			{
				return;
			}
			// An entry after the hole moves into it when its home is not between
			// the hole and itself: probing from its home still reaches it there.
			for (size_t i = (Hole + 1) & Mask; Entries[i] != nullptr; i = (i + 1) & Mask)
			{
				const size_t Home = HashOf(Entries[i]) & Mask;
				if (((i - Home) & Mask) >= ((i - Hole) & Mask))
				{
					Entries[Hole] = Entries[i];
					Hole = i;
				}
			}
			Entries[Hole] = nullptr;
			--Count;
		}

	private:
		static constexpr size_t InitialSize = 256;

		static size_t Hash(const UObject* Outer, FName Name)
		{
			uint64 H = uint64(reinterpret_cast<uintptr_t>(Outer));
			H ^= uint64(uint32(Name.GetComparisonIndex())) * 0x9e3779b97f4a7c15ull;
			H ^= uint64(uint32(Name.GetNumber())) * 0xc2b2ae3d27d4eb4full;
			// Mixed so that the low bits, which pick the place, depend on every bit.
			H ^= H >> 33;
			H *= 0xff51afd7ed558ccdull;
			H ^= H >> 33;
			H *= 0xc4ceb9fe1a85ec53ull;
			H ^= H >> 33;
			return size_t(H);
		}

		static size_t HashOf(const UObject* Object) { return Hash(Object->GetOuter(), Object->GetFName()); }

		// The place of the key's entry, or of the empty one where it would go
		// (a quarter of the places at least are empty).
		size_t Place(const UObject* Outer, FName Name) const
		{
			const size_t Mask = Entries.size() - 1;
			size_t i = Hash(Outer, Name) & Mask;
			while (Entries[i] != nullptr && !(Entries[i]->GetOuter() == Outer && Entries[i]->GetFName() == Name))
			{
				i = (i + 1) & Mask;
			}
			return i;
		}

		void Resize(size_t Size)
		{
			const std::vector<UObject*> Previous = std::move(Entries);
			Entries.assign(Size, nullptr);
			for (UObject* Object : Previous)
			{
				if (Object != nullptr)
				{
					Entries[Place(Object->GetOuter(), Object->GetFName())] = Object;
				}
			}
		}

		std::vector<UObject*> Entries;
		size_t Count = 0;
	};

	struct FTable
	{
		std::atomic<FVeskObjectSlot*> Chunks[FVeskObjectInternals::MaxChunks] = {};
		std::atomic<int32> NumSlots{0};
		std::vector<int32> FreeSlots;
		int32 NextSerial = 1;
		FNameIndex Names;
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
		T.Names.Add(Object);
	}
}

void FVeskObjectInternals::Unregister(UObject* Object)
{
	std::lock_guard Lock(Mutex());
	FTable& T = Table();
	T.Names.Remove(Object);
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
	return Table().Names.Find(Outer, Name);
}

void FVeskObjectInternals::SetOuterAndName(UObject* Object, UObject* NewOuter, FName NewName)
{
	std::lock_guard Lock(Mutex());
	FTable& T = Table();
	T.Names.Remove(Object);
	Object->OuterPrivate = NewOuter;
	Object->NamePrivate = NewName;
	if (!NewName.IsNone())
	{
		T.Names.Add(Object);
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
