// Content's library over the pak layer: mount and unmount paks (with an
// encryption key), ask what is mounted and what a pak holds, list files
// through the pak layer, and load objects, classes, actors and widgets that
// mounted paks provide.
#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "Math/Rotator.h"
#include "Math/Vector.h"

class AActor;
class UMaterial;
class UStaticMesh;
class USkeletalMesh;
class UTexture2D;
class UUserWidget;

USTRUCT(BlueprintType)
struct FVeskHotPakConfig
{
	GENERATED_BODY()
	VESK_STRUCT(FVeskHotPakConfig)

	// The pak key as text; used only when it has exactly 32 characters.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) FString AES;
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) bool bConfiguration = false;
};

UCLASS()
class UVeskHotPakBPLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	VESK_CLASS(UVeskHotPakBPLibrary, UBlueprintFunctionLibrary)

public:
	UFUNCTION(BlueprintCallable) static void InitConfig(const FVeskHotPakConfig& InConfig);
	// An empty MountPath with bSelfAdaptionMountProjectPath mounts the pak's
	// own content folder at this project's (AdaptMountPointToProject).
	UFUNCTION(BlueprintCallable) static bool MountPak(const FString& PakFilename, int32 PakOrder, const FString& MountPath, bool bSelfAdaptionMountProjectPath);
	UFUNCTION(BlueprintCallable) static bool UnmountPak(const FString& PakFilename);
	// Compares full normalised paths, ignoring ASCII case.
	UFUNCTION(BlueprintPure) static bool IsMounted(const FString& PakFilename);
	UFUNCTION(BlueprintPure) static void GetMountedPakFilenames(TArray<FString>& OutPakFilenames);
	UFUNCTION(BlueprintPure) static TArray<FString> GetMountedReturnPakFilenames();
	UFUNCTION(BlueprintPure) static void GetFilenamesInPakFile(const FString& InPakFilename, TArray<FString>& OutFileList);
	// Appends the files (not folders) found; the array is not emptied first.
	UFUNCTION(BlueprintCallable) static bool FindFile(const FString& Directory, TArray<FString>& File, bool bRecursively);

	UFUNCTION(BlueprintPure) static UObject* GetObjectFromPak(const FString& Filename);
	UFUNCTION(BlueprintPure) static UMaterial* GetMaterialFromPak(const FString& Filename);
	UFUNCTION(BlueprintPure) static UStaticMesh* GetStaticMeshFromPak(const FString& Filename);
	UFUNCTION(BlueprintPure) static USkeletalMesh* GetSkeletalMeshFromPak(const FString& Filename);
	UFUNCTION(BlueprintPure) static UTexture2D* GetTexture2DFromPak(const FString& Filename);
	UFUNCTION(BlueprintPure) static UClass* GetClassFromPak(const FString& Filename, const FString& InSuffix, const FString& InPrefix);
	UFUNCTION(BlueprintPure) static AActor* GetActorFromPak(UObject* WorldContextObject, const FString& Filename, const FVector& InLocation, const FRotator& InRotator);
	UFUNCTION(BlueprintPure) static UUserWidget* GetUMGFromPak(UObject* WorldContextObject, const FString& Filename);

	// The mount folder in this project for a pak mounted elsewhere: from its
	// "Content/" on, below this project.
	static FString AdaptMountPointToProject(const FString& MountPoint);
	// The key text the key delegate hands out now (tests).
	static FString GetBoundKeyTextForTesting();
};
