/*
 * Saves and loads a settings object through its own ini file in the project's config folder, with
 * both directions using the same path.
 */
#include "Settings/Core/ObjectStorageSettingsBase.h"
#include "VeskHotUpdate.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"

IMPLEMENT_VESK_CLASS(UObjectStorageSettingsBase, "/Script/VeskHotUpdate")
{
	VESK_CONFIG("ObjectStorageSettingsBase");
}

FString UObjectStorageSettingsBase::GetSettingsConfigPath() const
{
	// Follows the actual class, so a config name of "Foo" gives "DefaultFoo.ini" and derived
	// classes with other names get their own files.
	return FPaths::Combine(FPaths::ProjectConfigDir(), FString(TEXT("Default"))) + GetClass()->GetConfigName().ToString() + TEXT(".ini");
}

void UObjectStorageSettingsBase::SaveSettings()
{
	const FString Path = GetSettingsConfigPath();
	SaveConfig(CPF_Config, *Path, GConfig, true);
	UE_LOG(LogVeskVersionControl, Display, TEXT("SettingsEditorConfigPath=%s"), *Path);
}

void UObjectStorageSettingsBase::LoadSettings()
{
	const FString Path = GetSettingsConfigPath();
	LoadConfig(GetClass(), *Path, UE::LCPF_None, nullptr);
	UE_LOG(LogVeskVersionControl, Display, TEXT("SettingsEditorConfigPath=%s"), *Path);
}
