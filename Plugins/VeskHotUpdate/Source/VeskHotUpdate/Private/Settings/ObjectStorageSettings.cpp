/*
 * Registers the settings structs and both settings classes with the reflection layer, field by
 * field, each class under its own config name. SyncRuntimeSettings carries edited values one way,
 * from the edited object to the runtime class's default object, and then saves both.
 */
#include "Settings/ObjectStorageSettings.h"

IMPLEMENT_VESK_STRUCT(FCustomVersionInstallation, "/Script/VeskHotUpdate")
{
	VESK_PROPERTY(FilePath);
	VESK_PROPERTY(bInstallContentPak);
	VESK_PROPERTY(RelativeInstallationLocation);
}

IMPLEMENT_VESK_STRUCT(FObjectVersionConfig, "/Script/VeskHotUpdate")
{
	VESK_PROPERTY(PatchVersionLogName);
	VESK_PROPERTY(ServerVersionName);
	VESK_PROPERTY(VersionLock);
	VESK_PROPERTY(LinkURL);
	VESK_PROPERTY(bHttps);
	VESK_PROPERTY(bInstallContentPak);
	VESK_PROPERTY(bSeamlessHotUpdate);
	VESK_PROPERTY(bStartVersionDetection);
	VESK_PROPERTY(PerSecondVersionDetection);
	VESK_PROPERTY(PakPlatform);
	VESK_PROPERTY(RelativeInstallationLocation);
	VESK_PROPERTY(MainVersionInstallationInfo);
	VESK_PROPERTY(CustomExtraInstallationInfo);
}

IMPLEMENT_VESK_CLASS(UObjectStorageSettings, "/Script/VeskHotUpdate")
{
	VESK_CONFIG("ObjectStorageSettings");
	VESK_PROPERTY(VersionConfig, CPF_Config | CPF_Edit);
}

IMPLEMENT_VESK_CLASS(UObjectStorageSettingsRuntime, "/Script/VeskHotUpdate")
{
	VESK_CONFIG("ObjectStorageSettingsRuntime");
	VESK_PROPERTY(VersionConfig, CPF_Config | CPF_Edit);
}

void UObjectStorageSettings::SyncRuntimeSettings()
{
	if (UObjectStorageSettingsRuntime* Runtime = GetMutableDefault<UObjectStorageSettingsRuntime>())
	{
		// Assigns the struct as a whole, so the live runtime values change at once, before either
		// file is written, and nothing of the earlier runtime config survives.
		Runtime->VersionConfig = VersionConfig;
		Runtime->SaveSettings();
	}
	SaveSettings();
}
