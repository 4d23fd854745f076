// The engine subsystem that holds the data registries. At start it loads
// every registry asset in the folders of the project setting
// [/Script/DataRegistry.DataRegistrySettings] DirectoriesToScan (content
// paths such as /Game/Registries; Config/DefaultGame.ini), see docs/Content.md.
#pragma once

#include "Subsystems/EngineSubsystem.h"
#include "DataRegistry.h"

UCLASS()
class UDataRegistrySubsystem : public UEngineSubsystem
{
	GENERATED_BODY()
	VESK_CLASS(UDataRegistrySubsystem, UEngineSubsystem)

public:
	// The engine's instance; nullptr without an engine.
	static UDataRegistrySubsystem* Get();

	// Scanned when DefaultGame.ini does not read or lists no folder.
	static constexpr const TCHAR* DefaultDirectoryToScan = TEXT("/Game/Registries");

	virtual void Initialize(FSubsystemCollectionBase& Collection) override;
	virtual void Deinitialize() override;

	UDataRegistry* GetRegistryForType(FName RegistryType) const;
	FDataRegistryCacheGetResult GetCachedItemRaw(const uint8*& OutItemMemory, const UScriptStruct*& OutItemStruct, const FDataRegistryId& ItemId) const;
	template <class T>
	const T* GetCachedItem(const FDataRegistryId& ItemId) const
	{
		UDataRegistry* Registry = GetRegistryForType(ItemId.RegistryType);
		return Registry ? Registry->GetCachedItem<T>(ItemId) : nullptr;
	}

	// Loads one registry asset ("/Game/Registries/DR_Pose"); false when it is
	// missing or malformed. A registry of the same type is replaced.
	bool VeskLoadRegistryAsset(const FString& AssetPath);
	void VeskAddRegistry(UDataRegistry* Registry);

private:
	UPROPERTY() TArray<UDataRegistry*> Registries;
};
