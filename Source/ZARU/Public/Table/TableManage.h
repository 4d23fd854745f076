#pragma once

#include "CoreMinimal.h"
#include "Table/ZARUTableTypes.h"
#include "DataRegistryTypes.h"

// Answers an item ID with its own name when the asked source has a row of
// that name, so an item is found exactly when a row is named by its decimal ID.
class FTableNameResolver : public FDataRegistryResolver
{
public:
	virtual bool ResolveIdToName(FName& OutResolvedName, const FDataRegistryId& ItemId, const UDataRegistry* Registry, const UDataRegistrySource* RegistrySource) override;
	virtual bool IsStaticResolver(const UDataRegistry* Registry) const override { return true; }
	virtual ~FTableNameResolver() override = default;
};

// Rows of the character registries by decimal ID, from the data registry's
// cache (a lookup never starts a load). One per process, never destroyed.
class FTableManage
{
public:
	static FTableManage* Get();

	virtual void Init();
	virtual ~FTableManage() = default;

	const FMetaHumanCharacterTable* GetMetaHumanCharacterTable(FName RegistryType, int32 ID) const;
	const FPoseTable* GetPoseTable(FName RegistryType, int32 ID) const;

	// The item name an ID is looked up by: its decimal text.
	static FName ItemNameOf(int32 ID);

private:
	FTableManage() = default;
	template <typename RowType>
	const RowType* GetRow(FName RegistryType, int32 ID) const;
};
