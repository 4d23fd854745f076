/*
 * Loads data registries from JSON assets at engine start and answers look-ups of single items in
 * them. The subsystem holds the registries, a registry holds an ordered list of sources, and a
 * source owns raw memory blocks, one per row, laid out as the item struct. A look-up goes from the
 * subsystem to the registry of the item's type and then through its sources, where a global
 * resolver may first turn the item id into another row name. Callers receive pointers straight
 * into the rows, so these hold only while the source lives.
 */
#include "DataRegistrySubsystem.h"
#include "DataRegistry.h"
#include "Content/VeskContent.h"
#include "Engine/Engine.h"
#include "Engine/EngineLogs.h"
#include "Misc/AssertionMacros.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"

namespace
{
	TArray<TSharedPtr<FDataRegistryResolver>>& GlobalResolvers()
	{
		// Created on first use and never freed, so the list still exists while other static
		// objects are being destroyed.
		static TArray<TSharedPtr<FDataRegistryResolver>>* Resolvers = new TArray<TSharedPtr<FDataRegistryResolver>>();
		return *Resolvers;
	}
}

void FDataRegistryResolverScope::RegisterGlobalResolver(TSharedPtr<FDataRegistryResolver> Resolver)
{
	if (Resolver.IsValid())
	{
		GlobalResolvers().Add(Resolver);
	}
}

void FDataRegistryResolverScope::UnregisterGlobalResolver(TSharedPtr<FDataRegistryResolver> Resolver)
{
	GlobalResolvers().Remove(Resolver);
}

// Resolvers are asked in the order of registration and the first to answer wins. OutResolvedName
// is written on success alone; GetCachedItemRaw relies on that to keep the plain item name when no
// resolver answers.
bool FDataRegistryResolverScope::ResolveIdToName(FName& OutResolvedName, const FDataRegistryId& ItemId, const UDataRegistry* Registry, const UDataRegistrySource* RegistrySource)
{
	// A copy, so a resolver that registers or unregisters one during its call does not disturb the
	// loop. The shared pointers in it keep each resolver alive until the loop ends.
	const TArray<TSharedPtr<FDataRegistryResolver>> Resolvers = GlobalResolvers();
	for (const TSharedPtr<FDataRegistryResolver>& Resolver : Resolvers)
	{
		FName Name;
		if (Resolver->ResolveIdToName(Name, ItemId, Registry, RegistrySource))
		{
			OutResolvedName = Name;
			return true;
		}
	}
	return false;
}

// ---------------------------------------------------------------------------

UDataRegistrySource::~UDataRegistrySource()
{
	for (uint8* Row : Rows)
	{
		// The row's contents are destroyed before its memory is released. The release names the
		// struct's alignment because VeskLoadRegistryAsset allocated with it, and the two must
		// match.
		if (ItemStruct)
		{
			ItemStruct->DestroyStruct(Row);
		}
		::operator delete(Row, std::align_val_t(ItemStruct ? size_t(ItemStruct->GetMinAlignment()) : alignof(std::max_align_t)));
	}
}

void UDataRegistrySource::GetResolvedNames(TArray<FName>& Names) const
{
	Names = RowNames;
}

// RowNames and Rows run in parallel, so a position in one is the position in the other. If a name
// was added twice, the first row is found. The memory stays owned by the source.
const uint8* UDataRegistrySource::FindRow(FName RowName) const
{
	for (int32 Index = 0; Index < RowNames.Num(); ++Index)
	{
		// Row names match exactly: item "7" is not row "007" (names compare
		// without case, digits have none).
		if (RowNames[Index] == RowName)
		{
			return Rows[Index];
		}
	}
	return nullptr;
}

// Takes ownership of Memory, which the destructor destroys and frees. It must hold an initialized
// item struct and come from the aligned operator new with that struct's alignment.
void UDataRegistrySource::VeskAddRow(FName RowName, uint8* Memory)
{
	RowNames.Add(RowName);
	Rows.Add(Memory);
}

void UDataRegistrySource::AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector)
{
	Super::AddReferencedObjects(InThis, Collector);
	// Rows may hold object references (icons, classes); report them.
	UDataRegistrySource* This = static_cast<UDataRegistrySource*>(InThis);
	// Spares the walk over all rows and fields when the struct cannot refer to objects at all.
	if (!This->ItemStruct || !This->ItemStruct->MayHoldObjectReferences())
	{
		return;
	}
	for (uint8* Row : This->Rows)
	{
		for (const FVeskField* Field : This->ItemStruct->GetFields())
		{
			if (Field->Type->Kind == EVeskFieldKind::Object || Field->Type->Kind == EVeskFieldKind::Class)
			{
				UObject* Object = Field->Type->GetObject(This->ItemStruct->ContainerPtrToValuePtr(*Field, Row));
				if (Object)
				{
					Collector.AddReferencedObject(Object, InThis);
				}
			}
		}
	}
}

IMPLEMENT_VESK_CLASS(UDataRegistrySource, "/Script/DataRegistry") {}

// Sources are searched in order and the first one with the row wins, so an earlier source hides
// the same item in a later one. When nothing is found the out parameters are left untouched.
FDataRegistryCacheGetResult UDataRegistry::GetCachedItemRaw(const uint8*& OutItemMemory, const UScriptStruct*& OutItemStruct, const FDataRegistryId& ItemId) const
{
	if (!(ItemId.RegistryType == RegistryType))
	{
		return FDataRegistryCacheGetResult();
	}
	for (const UDataRegistrySource* Source : Sources)
	{
		if (!Source)
		{
			continue;
		}
		// Starts again from the item's own name for each source, because resolvers are given the
		// source and may answer differently for the next one.
		FName Name = ItemId.ItemName;
		FDataRegistryResolverScope::ResolveIdToName(Name, ItemId, this, Source);
		if (const uint8* Row = Source->FindRow(Name))
		{
			OutItemMemory = Row;
			OutItemStruct = Source->GetItemStruct();
			return FDataRegistryCacheGetResult(EDataRegistryCacheGetStatus::FoundPersistent);
		}
	}
	return FDataRegistryCacheGetResult();
}

// An item may be read as its own struct or as a parent of it. A mismatch is reported by the ensure
// and returned as false, so the caller can go on without the item.
bool UDataRegistry::VeskCheckItemStruct(const UScriptStruct* Have, const UScriptStruct* Want)
{
	return ensureMsgf(Have && Want && Have->IsChildOf(Want), TEXT("Can't cast data item of type %s to %s! Code should check type before calling GetCachedDataRegistryItem"),
		Have ? *Have->GetName() : TEXT("None"), Want ? *Want->GetName() : TEXT("None"));
}

IMPLEMENT_VESK_CLASS(UDataRegistry, "/Script/DataRegistry")
{
	VESK_PROPERTY(Sources);
}

// ---------------------------------------------------------------------------

UDataRegistrySubsystem* UDataRegistrySubsystem::Get()
{
	return GEngine ? GEngine->GetEngineSubsystem<UDataRegistrySubsystem>() : nullptr;
}

void UDataRegistrySubsystem::Initialize(FSubsystemCollectionBase& Collection)
{
	TArray<FString> Folders;
	const FString GameIni = FPaths::ProjectConfigDir() + TEXT("DefaultGame.ini");
	if (!GConfig->GetArray(TEXT("/Script/DataRegistry.DataRegistrySettings"), TEXT("DirectoriesToScan"), Folders, GameIni) || Folders.IsEmpty())
	{
		// Without registries no character has its skeleton: the project's own folder is scanned instead.
		Folders = {DefaultDirectoryToScan};
		UE_LOG(LogEngine, Error, TEXT("%s does not read or names no DirectoriesToScan of [/Script/DataRegistry.DataRegistrySettings]; the registries in %s are loaded."),
			*FPaths::ConvertRelativePathToFull(GameIni), DefaultDirectoryToScan);
	}
	for (const FString& Folder : Folders)
	{
		for (const FString& Asset : FVeskContent::ListAssets(Folder))
		{
			// The folders can hold other kinds of assets, so the Type field is read first and the
			// rest are passed over. A registry that fails to load logs its own error and does not
			// stop the scan.
			TSharedPtr<FJsonObject> Json = FVeskContent::LoadAssetJson(Asset);
			FString Type;
			if (Json.IsValid() && Json->TryGetStringField(TEXT("Type"), Type) && Type == TEXT("DataRegistry"))
			{
				VeskLoadRegistryAsset(Asset);
			}
		}
	}
}

void UDataRegistrySubsystem::Deinitialize()
{
	Registries.Empty();
}

// Compares the registry's type name, not the name of its object or asset. VeskAddRegistry keeps
// one registry per type, so there is at most one match.
UDataRegistry* UDataRegistrySubsystem::GetRegistryForType(FName RegistryType) const
{
	for (UDataRegistry* Registry : Registries)
	{
		if (Registry && Registry->GetRegistryType().GetName() == RegistryType)
		{
			return Registry;
		}
	}
	return nullptr;
}

FDataRegistryCacheGetResult UDataRegistrySubsystem::GetCachedItemRaw(const uint8*& OutItemMemory, const UScriptStruct*& OutItemStruct, const FDataRegistryId& ItemId) const
{
	UDataRegistry* Registry = GetRegistryForType(ItemId.RegistryType);
	return Registry ? Registry->GetCachedItemRaw(OutItemMemory, OutItemStruct, ItemId) : FDataRegistryCacheGetResult();
}

void UDataRegistrySubsystem::VeskAddRegistry(UDataRegistry* Registry)
{
	if (!Registry)
	{
		return;
	}
	// A registry of the same type is replaced: when two assets declare one RegistryType, the one
	// loaded last stays. Adding a registry that is already in the list does not double it either.
	Registries.RemoveAll([Registry](UDataRegistry* Existing) { return Existing && Existing->GetRegistryType() == Registry->GetRegistryType(); });
	Registries.Add(Registry);
}

// The required fields and the struct are checked before any object is created, so a failure leaves
// Registries as it was. Faults in single sources or rows do not fail the load, and an asset
// without Sources still yields an empty registry.
bool UDataRegistrySubsystem::VeskLoadRegistryAsset(const FString& AssetPath)
{
	TSharedPtr<FJsonObject> Json = FVeskContent::LoadAssetJson(AssetPath);
	if (!Json.IsValid())
	{
		UE_LOG(LogVeskContent, Error, TEXT("Data registry %s not found"), *AssetPath);
		return false;
	}
	FString TypeName;
	FString StructPath;
	if (!Json->TryGetStringField(TEXT("RegistryType"), TypeName) || !Json->TryGetStringField(TEXT("ItemStruct"), StructPath))
	{
		UE_LOG(LogVeskContent, Error, TEXT("Data registry %s needs \"RegistryType\" and \"ItemStruct\""), *AssetPath);
		return false;
	}
	UScriptStruct* Struct = UScriptStruct::FindStructByPath(StructPath);
	if (!Struct)
	{
		UE_LOG(LogVeskContent, Error, TEXT("Data registry %s: no struct %s"), *AssetPath, *StructPath);
		return false;
	}
	UDataRegistry* Registry = NewObject<UDataRegistry>(this, UDataRegistry::StaticClass(), FName(*TypeName));
	Registry->VeskInit(FName(*TypeName), Struct);
	const TArray<TSharedPtr<FJsonValue>>* Sources = nullptr;
	if (Json->TryGetArrayField(TEXT("Sources"), Sources))
	{
		for (const TSharedPtr<FJsonValue>& SourceValue : *Sources)
		{
			const TSharedPtr<FJsonObject>* SourceJson = nullptr;
			if (!SourceValue.IsValid() || !SourceValue->TryGetObject(SourceJson))
			{
				continue;
			}
			FString SourceName;
			(*SourceJson)->TryGetStringField(TEXT("Name"), SourceName);
			UDataRegistrySource* Source = NewObject<UDataRegistrySource>(Registry, UDataRegistrySource::StaticClass(), SourceName.IsEmpty() ? NAME_None : FName(*SourceName));
			// Needed before the first row is added, since the source destroys and frees its rows
			// by this struct.
			Source->VeskSetItemStruct(Struct);
			const TSharedPtr<FJsonObject>* Rows = nullptr;
			if ((*SourceJson)->TryGetObjectField(TEXT("Rows"), Rows))
			{
				for (const auto& Pair : (*Rows)->Values)
				{
					const TSharedPtr<FJsonObject>* RowJson = nullptr;
					if (!Pair.Value.IsValid() || !Pair.Value->TryGetObject(RowJson))
					{
						UE_LOG(LogVeskContent, Warning, TEXT("Data registry %s: row %s is not an object"), *AssetPath, *Pair.Key);
						continue;
					}
					uint8* Memory = static_cast<uint8*>(::operator new(size_t(Struct->GetStructureSize()), std::align_val_t(size_t(Struct->GetMinAlignment()))));
					// Fresh memory holds no valid values, so the struct is constructed before
					// ReadStruct assigns to its fields.
					Struct->InitializeStruct(Memory);
					if (!FVeskPropertyJson::ReadStruct(Struct, Memory, **RowJson))
					{
						UE_LOG(LogVeskContent, Warning, TEXT("Data registry %s: row %s has values that do not fit"), *AssetPath, *Pair.Key);
					}
					// A row whose values did not all fit is still added after the warning; only a
					// row that is not a JSON object is left out.
					Source->VeskAddRow(FName(*Pair.Key), Memory);
				}
			}
			Registry->VeskAddSource(Source);
		}
	}
	VeskAddRegistry(Registry);
	return true;
}

IMPLEMENT_VESK_CLASS(UDataRegistrySubsystem, "/Script/DataRegistry")
{
	VESK_PROPERTY(Registries);
}
