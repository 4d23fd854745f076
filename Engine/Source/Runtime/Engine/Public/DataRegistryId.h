// Data registries: named tables of rows of one struct, loaded from Content/
// JSON (docs/Content.md). Items are found by (registry type, item name).
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

// Wraps a name and converts implicitly both ways, so a type can be passed where an FName is
// expected, as UDataRegistrySubsystem::GetCachedItem does when calling GetRegistryForType.
struct FDataRegistryType
{
	FDataRegistryType() = default;
	FDataRegistryType(FName InName) : Name(InName) {}
	FDataRegistryType(const TCHAR* InName) : Name(InName) {}
	FName GetName() const { return Name; }
	// Tests only that a name is set, not that such a registry is loaded.
	bool IsValid() const { return !Name.IsNone(); }
	FString ToString() const { return Name.ToString(); }
	operator FName() const { return Name; }
	bool operator==(const FDataRegistryType& Other) const { return Name == Other.Name; }
	// Hashes the same single field that operator== compares; equal types must keep equal hashes.
	friend uint32 GetTypeHash(const FDataRegistryType& T) { return GetTypeHash(T.Name); }
	FName Name;
};

struct FDataRegistryId
{
	FDataRegistryId() = default;
	FDataRegistryId(const FDataRegistryType& InRegistryType, const FName& InItemName) : RegistryType(InRegistryType), ItemName(InItemName) {}
	// Both halves must be set: type "Pose" with no item name is invalid.
	bool IsValid() const { return RegistryType.IsValid() && !ItemName.IsNone(); }
	FString ToString() const { return RegistryType.ToString() + TEXT(":") + ItemName.ToString(); }
	bool operator==(const FDataRegistryId& Other) const { return RegistryType == Other.RegistryType && ItemName == Other.ItemName; }

	FDataRegistryType RegistryType;
	FName ItemName;
};
