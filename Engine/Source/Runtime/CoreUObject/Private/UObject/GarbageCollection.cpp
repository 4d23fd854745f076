/*
 * Frees objects that nothing reaches, by mark and sweep over the object table. CollectGarbage
 * marks the roots, lets registered FGCObjects and root providers add theirs, and has FMarker
 * follow outers, classes and reflected fields until its stack is empty; objects left unmarked are
 * then destroyed. Marking is done under the object mutex, which also guards the lists of
 * referencers and providers, and destruction starts after it is released.
 */
#include "UObject/ObjectTable.h"

#include <algorithm>
#include <utility>

namespace
{
	struct FGCState
	{
		std::vector<FGCObject*> Referencers;
		std::vector<std::pair<int32, TFunction<void(TArray<UObject*>&)>>> Providers;
		int32 NextHandle = 1;
		bool bCollecting = false;
	};

	FGCState& State()
	{
		static FGCState Instance;
		return Instance;
	}

	// Holds one mark per table slot and a stack of objects whose references are still to be
	// followed. The explicit stack keeps long chains of objects from recursing deeply.
	class FMarker final : public FReferenceCollector
	{
	public:
		explicit FMarker(int32 InNumSlots) : Marks(size_t(InNumSlots), 0) {}

		virtual void HandleObjectReference(UObject*& Object, const UObject* Referencer) override
		{
			if (!Object)
			{
				return;
			}
			// A reference to an object flagged as garbage is set to null instead of being
			// followed, so it does not keep that object alive.
			if (Object->IsGarbage())
			{
				Object = nullptr;
				return;
			}
			Mark(Object);
		}

		void Mark(UObject* Object)
		{
			const int32 Index = FVeskObjectInternals::GetIndex(Object);
			// Each object is pushed at most once, so cycles of references end. An index outside
			// the table as sized at the start is ignored.
			if (Index >= 0 && size_t(Index) < Marks.size() && !Marks[size_t(Index)])
			{
				Marks[size_t(Index)] = 1;
				Stack.push_back(Object);
			}
		}

		bool IsMarked(int32 Index) const { return Marks[size_t(Index)] != 0; }

		// A value of Type at Value; object references to garbage are cleared
		// unless bKeyOnly (map keys cannot change).
		void VisitValue(const FVeskType* Type, void* Value, bool bKeyOnly = false)
		{
			switch (Type->Kind)
			{
			case EVeskFieldKind::Object:
			case EVeskFieldKind::Class:
				if (UObject* Object = Type->GetObject(Value))
				{
					if (Object->IsGarbage())
					{
						if (!bKeyOnly)
						{
							Type->SetObject(Value, nullptr);
						}
					}
					else
					{
						Mark(Object);
					}
				}
				break;
			case EVeskFieldKind::Struct:
				if (UScriptStruct* Struct = Type->GetStruct(); Struct->MayHoldObjectReferences())
				{
					VisitStruct(Struct, Value);
				}
				break;
			case EVeskFieldKind::Array:
				if (Type->Inner->MayHoldObjectReferences())
				{
					const int32 Num = Type->ArrayNum(Value);
					for (int32 i = 0; i < Num; ++i)
					{
						VisitValue(Type->Inner, Type->ArrayGet(Value, i));
					}
				}
				break;
			case EVeskFieldKind::Map:
			{
				const bool bKeys = Type->Key->MayHoldObjectReferences();
				const bool bValues = Type->Inner->MayHoldObjectReferences();
				if (bKeys || bValues)
				{
					Type->MapForEach(Value,
						[&](const void* Key, void* MapValue)
						{
							if (bKeys)
							{
								// Changing a key in place could break the map's lookup, so a key
								// that refers to garbage is neither cleared nor marked.
								VisitValue(Type->Key, const_cast<void*>(Key), true);
							}
							if (bValues)
							{
								VisitValue(Type->Inner, MapValue);
							}
						});
				}
				break;
			}
			default:
				break;
			}
		}

		void VisitStruct(const UStruct* Struct, void* Instance)
		{
			for (const FVeskField* Field : Struct->GetFields())
			{
				if (Field->Type->MayHoldObjectReferences())
				{
					VisitValue(Field->Type, Struct->ContainerPtrToValuePtr(*Field, Instance));
				}
			}
		}

		void Propagate()
		{
			while (!Stack.empty())
			{
				UObject* Object = Stack.back();
				Stack.pop_back();
				// The outer is kept even when it is marked as garbage: the object
				// still points at it.
				if (UObject* Outer = Object->GetOuter())
				{
					Mark(Outer);
				}
				if (UClass* Class = Object->GetClass())
				{
					Mark(Class);
					if (Class->MayHoldObjectReferences())
					{
						VisitStruct(Class, Object);
					}
					// Lets a class report references that its reflected fields do not show.
					if (Class->ClassAddReferencedObjects)
					{
						Class->ClassAddReferencedObjects(Object, *this);
					}
				}
			}
		}

	private:
		std::vector<uint8> Marks;
		std::vector<UObject*> Stack;
	};
}

FGCObject::FGCObject()
{
	std::lock_guard Lock(FVeskObjectInternals::Mutex());
	State().Referencers.push_back(this);
}

// Delegating to the default constructor registers the copy under its own address, as the list
// stores one pointer per object.
FGCObject::FGCObject(const FGCObject&) : FGCObject()
{
}

FGCObject::~FGCObject()
{
	std::lock_guard Lock(FVeskObjectInternals::Mutex());
	auto& List = State().Referencers;
	List.erase(std::remove(List.begin(), List.end(), this), List.end());
}

int32 FVeskGC::AddRootProvider(TFunction<void(TArray<UObject*>&)> Provider)
{
	std::lock_guard Lock(FVeskObjectInternals::Mutex());
	const int32 Handle = State().NextHandle++;
	State().Providers.emplace_back(Handle, MoveTemp(Provider));
	return Handle;
}

void FVeskGC::RemoveRootProvider(int32 Handle)
{
	std::lock_guard Lock(FVeskObjectInternals::Mutex());
	auto& List = State().Providers;
	List.erase(std::remove_if(List.begin(), List.end(), [Handle](const auto& Entry) { return Entry.first == Handle; }), List.end());
}

void CollectGarbage(EObjectFlags KeepFlags, bool bPerformFullPurge)
{
	FGCState& GC = State();
	// Does nothing when called from within a collection or while an object is being constructed,
	// since nothing may refer to a half-built object yet.
	if (GC.bCollecting || FVeskObjectInternals::ConstructionDepth().load() > 0)
	{
		return;
	}
	GC.bCollecting = true;

	std::vector<UObject*> Dead;
	{
		std::lock_guard Lock(FVeskObjectInternals::Mutex());
		const int32 NumSlots = FVeskObjectInternals::NumSlots();
		FMarker Marker(NumSlots);

		const EObjectFlags RootFlags = RF_ClassDefaultObject | RF_Standalone | KeepFlags;
		for (int32 i = 0; i < NumSlots; ++i)
		{
			FVeskObjectSlot* Slot = FVeskObjectInternals::GetSlot(i);
			UObject* Object = Slot->Object.load();
			const uint32 Flags = Slot->Flags.load();
			// An object flagged as garbage is not a root even when it is in the root set or
			// carries one of the kept flags.
			if (Object && !(Flags & VIF_Garbage) && ((Flags & VIF_RootSet) || Object->HasAnyFlags(RootFlags)))
			{
				Marker.Mark(Object);
			}
		}
		const std::vector<FGCObject*> Referencers = GC.Referencers;
		for (FGCObject* Referencer : Referencers)
		{
			Referencer->AddReferencedObjects(Marker);
		}
		for (auto& Provider : GC.Providers)
		{
			TArray<UObject*> Roots;
			Provider.second(Roots);
			for (UObject* Root : Roots)
			{
				if (Root && !Root->IsGarbage())
				{
					Marker.Mark(Root);
				}
			}
		}
		Marker.Propagate();

		for (int32 i = 0; i < NumSlots; ++i)
		{
			FVeskObjectSlot* Slot = FVeskObjectInternals::GetSlot(i);
			UObject* Object = Slot->Object.load();
			if (Object && !Marker.IsMarked(i))
			{
				Slot->Flags.fetch_or(VIF_Unreachable);
				Dead.push_back(Object);
			}
		}
	}

	// Three separate passes, so that during the first two every dead object still has its memory,
	// even where dead objects point at each other.
	for (UObject* Object : Dead)
	{
		Object->ConditionalBeginDestroy();
	}
	for (UObject* Object : Dead)
	{
		Object->ConditionalFinishDestroy();
	}
	for (UObject* Object : Dead)
	{
		delete Object;
	}
	GC.bCollecting = false;
}
