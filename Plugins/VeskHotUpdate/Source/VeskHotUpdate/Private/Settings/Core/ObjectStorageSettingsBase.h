// Base of the two hot-update settings classes: loads and saves the settings
// in the project's Config/Default<config name>.ini, key VersionConfig, in the
// engine's struct text form.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

UCLASS()
class UObjectStorageSettingsBase : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UObjectStorageSettingsBase, UObject)

public:
	virtual void SaveSettings();
	virtual void LoadSettings();

	// <project>/Config/Default<config name>.ini.
	FString GetSettingsConfigPath() const;
};
