// The hot update's settings: where the version server is, whether and how
// often the client looks for a new version, and how a new version is
// installed. Every step of the hot update reads the default object of
// UObjectStorageSettingsRuntime; UObjectStorageSettings is the edited copy.
#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineTypes.h"
#include "Settings/Core/ObjectStorageSettingsBase.h"

UENUM(BlueprintType)
enum class EObjectStorageServerType : uint8
{
	HTTP_SERVER = 0,
	OSS_SERVER = 1,
	LOCAL_POS = 2,
};
VESK_ENUM(EObjectStorageServerType, HTTP_SERVER, OSS_SERVER, LOCAL_POS)

USTRUCT(BlueprintType)
struct FCustomVersionInstallation
{
	GENERATED_BODY()
	VESK_STRUCT(FCustomVersionInstallation)

	UPROPERTY(EditAnywhere) FFilePath FilePath;
	UPROPERTY(EditAnywhere) bool bInstallContentPak = false;
	UPROPERTY(EditAnywhere) FString RelativeInstallationLocation;
};

USTRUCT(BlueprintType)
struct FObjectVersionConfig
{
	GENERATED_BODY()
	VESK_STRUCT(FObjectVersionConfig)

	UPROPERTY(Config, EditAnywhere) FName PatchVersionLogName = FName(TEXT("Version/VersionLog.con"));
	UPROPERTY(Config, EditAnywhere) FName ServerVersionName = FName(TEXT("Version/ServerVersion.con"));
	UPROPERTY(Config, EditAnywhere) FName VersionLock = FName(TEXT("Version/MutexVersion.con"));
	UPROPERTY(Config, VisibleDefaultsOnly) FString LinkURL;
	UPROPERTY(Config, EditAnywhere) bool bHttps = true;
	UPROPERTY(Config, EditAnywhere) bool bInstallContentPak = false;
	UPROPERTY(Config, EditAnywhere) bool bSeamlessHotUpdate = true;
	UPROPERTY(Config, EditAnywhere) bool bStartVersionDetection = true;
	UPROPERTY(Config, EditAnywhere) float PerSecondVersionDetection = 1.0f;
	UPROPERTY(Config, VisibleDefaultsOnly) FString PakPlatform = TEXT("Windows");
	UPROPERTY(Config, EditAnywhere) FString RelativeInstallationLocation;
	UPROPERTY(Config, EditAnywhere) TArray<FCustomVersionInstallation> MainVersionInstallationInfo;
	UPROPERTY(Config, EditAnywhere) TArray<FCustomVersionInstallation> CustomExtraInstallationInfo;
};

UCLASS(config = ObjectStorageSettings)
class UObjectStorageSettings : public UObjectStorageSettingsBase
{
	GENERATED_BODY()
	VESK_CLASS(UObjectStorageSettings, UObjectStorageSettingsBase)

public:
	UPROPERTY(Config, EditAnywhere) FObjectVersionConfig VersionConfig;

	// Hands the edited settings to the runtime copy and saves both files.
	void SyncRuntimeSettings();
};

UCLASS(config = ObjectStorageSettingsRuntime)
class UObjectStorageSettingsRuntime : public UObjectStorageSettingsBase
{
	GENERATED_BODY()
	VESK_CLASS(UObjectStorageSettingsRuntime, UObjectStorageSettingsBase)

public:
	UPROPERTY(Config, EditAnywhere) FObjectVersionConfig VersionConfig;
};
