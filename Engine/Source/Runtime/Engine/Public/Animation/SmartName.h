// Stand-in for the engine's smart names: a curve name with the id a skeleton gave it.
#pragma once

#include "CoreMinimal.h"

namespace SmartName
{
	using UID_Type = uint16;
	constexpr UID_Type MaxUID = MAX_uint16;
}

struct FSmartName
{
	FName DisplayName;
	SmartName::UID_Type UID = SmartName::MaxUID;

	FSmartName() = default;
	FSmartName(const FName& InName, SmartName::UID_Type InUID) : DisplayName(InName), UID(InUID) {}
	bool IsValid() const { return UID != SmartName::MaxUID; }
	bool operator==(const FSmartName& Other) const { return UID == Other.UID && DisplayName == Other.DisplayName; }
};

// The curve names of one skeleton container; names compare without regard to case.
class FSmartNameMapping
{
public:
	// The id of Name, added when it is new.
	SmartName::UID_Type AddName(const FName& Name);
	bool FindSmartName(const FName& Name, FSmartName& OutName) const;
	SmartName::UID_Type FindUID(const FName& Name) const;
	bool Exists(const FName& Name) const { return FindUID(Name) != SmartName::MaxUID; }
	FName GetName(SmartName::UID_Type UID) const;
	int32 GetNumNames() const { return Names.Num(); }

private:
	TArray<FName> Names;
	TMap<FName, SmartName::UID_Type> NameToUID;
};
