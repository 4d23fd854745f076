/*
 * Fetches typed table rows from data registries by number. The single instance registers a name
 * resolver when it is first asked for; a lookup then turns the number into a row name, finds the
 * registry by its type and gives back the row, or null when a step fails.
 */
#include "Table/TableManage.h"
#include "DataRegistry.h"
#include "DataRegistrySubsystem.h"

bool FTableNameResolver::ResolveIdToName(FName& OutResolvedName, const FDataRegistryId& ItemId, const UDataRegistry* Registry, const UDataRegistrySource* RegistrySource)
{
	if (!RegistrySource)
	{
		return false;
	}
	TArray<FName> Names;
	RegistrySource->GetResolvedNames(Names);
	if (Names.Contains(ItemId.ItemName))
	{
		OutResolvedName = ItemId.ItemName;
		return true;
	}
	return false;
}

FTableManage* FTableManage::Get()
{
	// A static initialiser runs once even when threads race for it, so the resolver is registered
	// a single time.
	static FTableManage* Instance = []
	{
		FTableManage* Made = new FTableManage();
		Made->Init();
		return Made;
	}();
	return Instance;
}

void FTableManage::Init()
{
	FDataRegistryResolverScope::RegisterGlobalResolver(MakeShared<FTableNameResolver>());
}

FName FTableManage::ItemNameOf(int32 ID)
{
	// ID 12 looks for the row named "12".
	return FName(*FString::FromInt(ID));
}

template <typename RowType>
const RowType* FTableManage::GetRow(FName RegistryType, int32 ID) const
{
	UDataRegistrySubsystem* Subsystem = UDataRegistrySubsystem::Get();
	if (!Subsystem)
	{
		return nullptr;
	}
	const FDataRegistryId ItemId(RegistryType, ItemNameOf(ID));
	const UDataRegistry* Registry = Subsystem->GetRegistryForType(RegistryType);
	if (!Registry)
	{
		return nullptr;
	}
	// Reads the cache and loads nothing, so a row not yet cached gives null.
	return Registry->GetCachedItem<RowType>(ItemId);
}

const FMetaHumanCharacterTable* FTableManage::GetMetaHumanCharacterTable(FName RegistryType, int32 ID) const
{
	return GetRow<FMetaHumanCharacterTable>(RegistryType, ID);
}

const FPoseTable* FTableManage::GetPoseTable(FName RegistryType, int32 ID) const
{
	return GetRow<FPoseTable>(RegistryType, ID);
}
