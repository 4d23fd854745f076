#pragma once

#include "DataRegistryTypes.h"

// One source of rows (a table inside the registry asset), by row name.
UCLASS()
class UDataRegistrySource : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UDataRegistrySource, UObject)

public:
	virtual ~UDataRegistrySource() override;
	// Row names in the order the asset lists them.
	virtual void GetResolvedNames(TArray<FName>& Names) const;
	// The row of that name, or nullptr.
	const uint8* FindRow(FName RowName) const;
	const UScriptStruct* GetItemStruct() const { return ItemStruct; }

	// Takes ownership of Memory (a constructed ItemStruct instance).
	void VeskAddRow(FName RowName, uint8* Memory);
	void VeskSetItemStruct(const UScriptStruct* InStruct) { ItemStruct = InStruct; }
	static void AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector);

private:
	const UScriptStruct* ItemStruct = nullptr;
	TArray<FName> RowNames;
	TArray<uint8*> Rows;
};

// Every row of every source is cached when the registry loads, so cached
// lookups find every row; nothing loads on demand.
UCLASS()
class UDataRegistry : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UDataRegistry, UObject)

public:
	FDataRegistryType GetRegistryType() const { return RegistryType; }
	const UScriptStruct* GetItemStruct() const { return ItemStruct; }
	const TArray<UDataRegistrySource*>& GetSources() const { return Sources; }

	// The row of ItemId from the first source that has it under its resolved name.
	FDataRegistryCacheGetResult GetCachedItemRaw(const uint8*& OutItemMemory, const UScriptStruct*& OutItemStruct, const FDataRegistryId& ItemId) const;
	// nullptr when missing; a row whose struct is not T (or a child) gives a
	// non-fatal report and nullptr.
	template <class T>
	const T* GetCachedItem(const FDataRegistryId& ItemId) const
	{
		const uint8* Memory = nullptr;
		const UScriptStruct* Struct = nullptr;
		if (!GetCachedItemRaw(Memory, Struct, ItemId))
		{
			return nullptr;
		}
		if (!VeskCheckItemStruct(Struct, TBaseStructure<T>::Get()))
		{
			return nullptr;
		}
		return reinterpret_cast<const T*>(Memory);
	}
	static bool VeskCheckItemStruct(const UScriptStruct* Have, const UScriptStruct* Want);

	void VeskInit(FDataRegistryType InType, const UScriptStruct* InStruct) { RegistryType = InType; ItemStruct = InStruct; }
	void VeskAddSource(UDataRegistrySource* Source) { Sources.Add(Source); }

private:
	FDataRegistryType RegistryType;
	const UScriptStruct* ItemStruct = nullptr;
	UPROPERTY() TArray<UDataRegistrySource*> Sources;
};
