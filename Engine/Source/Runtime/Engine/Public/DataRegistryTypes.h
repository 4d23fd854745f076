#pragma once

#include "DataRegistryId.h"

class UDataRegistry;
class UDataRegistrySource;

enum class EDataRegistryCacheGetStatus : uint8
{
	NotFound,
	FoundPersistent,
	FoundVolatile,
};

struct FDataRegistryCacheGetResult
{
	FDataRegistryCacheGetResult(EDataRegistryCacheGetStatus InStatus = EDataRegistryCacheGetStatus::NotFound) : Status(InStatus) {}
	explicit operator bool() const { return Status != EDataRegistryCacheGetStatus::NotFound; }
	EDataRegistryCacheGetStatus Status;
};

// Turns an item id into the row name a source stores it under. Global
// resolvers are asked in the order they were registered; the first that
// answers true gives the name. With none answering, the item name is used.
class FDataRegistryResolver
{
public:
	virtual ~FDataRegistryResolver() = default;
	virtual bool ResolveIdToName(FName& OutResolvedName, const FDataRegistryId& ItemId, const UDataRegistry* Registry, const UDataRegistrySource* RegistrySource) = 0;
	// Whether the answer never changes for the registry (then it may be cached).
	virtual bool IsStaticResolver(const UDataRegistry* Registry) const { return false; }
};

struct FDataRegistryResolverScope
{
	static void RegisterGlobalResolver(TSharedPtr<FDataRegistryResolver> Resolver);
	static void UnregisterGlobalResolver(TSharedPtr<FDataRegistryResolver> Resolver);
	// OutResolvedName from the first resolver answering true; false when none does.
	static bool ResolveIdToName(FName& OutResolvedName, const FDataRegistryId& ItemId, const UDataRegistry* Registry, const UDataRegistrySource* RegistrySource);
};
