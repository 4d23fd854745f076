/*
 * Implements the content library as static calls that fetch the pak platform file from the module
 * each time and give false, null or no output when there is none. InitConfig stores the key text,
 * and MountPak turns it into the bound key just before it mounts, so the configuration must be set
 * before the mount that needs it. Loading does not go through the pak layer directly: the loaders
 * build a quoted object name and hand it to the engine's object loader, which finds what the
 * mounted paks provide. The stored configuration and the engine-wide key delegate are the state
 * that calls share.
 */
#include "VeskHotPakBPLibrary.h"
#include "VeskHotPak.h"
#include "VeskHotPakMethod.h"
#include "Blueprint/UserWidget.h"
#include "Engine/Engine.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture2D.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "HAL/PlatformFileManager.h"
#include "IPlatformFilePak.h"
#include "Materials/MaterialInterface.h"
#include "Misc/App.h"
#include "Misc/CoreDelegates.h"
#include "Misc/Paths.h"

#include <array>
#include <cstring>
#include <memory>

IMPLEMENT_VESK_STRUCT(FVeskHotPakConfig, "/Script/VeskHotPak")
{
	VESK_PROPERTY(AES);
	VESK_PROPERTY(bConfiguration);
}

IMPLEMENT_VESK_CLASS(UVeskHotPakBPLibrary, "/Script/VeskHotPak") {}

namespace
{
	// The one configuration that InitConfig writes and MountPak reads. As a local static it is
	// constructed on first use, so it does not depend on the start-up order of other globals.
	FVeskHotPakConfig& LibraryConfig()
	{
		static FVeskHotPakConfig Config;
		return Config;
	}

	// Accepts a world itself as the context; for another object the engine is asked. Gives null
	// without an engine or a context object.
	UWorld* WorldOf(UObject* WorldContextObject)
	{
		if (UWorld* World = Cast<UWorld>(WorldContextObject))
		{
			return World;
		}
		return GEngine && WorldContextObject ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::LogAndReturnNull) : nullptr;
	}
}

// Only stores the values. The key delegate keeps its present key until a later MountPak finds a
// text of 32 characters.
void UVeskHotPakBPLibrary::InitConfig(const FVeskHotPakConfig& InConfig)
{
	LibraryConfig() = InConfig;
}

// Works in a fixed order: refuse a pak that is already mounted, bind the key, choose the mount
// point, mount. The key comes before the pak is opened for its mount point, because reading an
// encrypted pak can need it.
bool UVeskHotPakBPLibrary::MountPak(const FString& PakFilename, int32 PakOrder, const FString& MountPath, bool bSelfAdaptionMountProjectPath)
{
	FPakPlatformFile* PakFile = FVeskHotPakModule::GetPakPlatformFile();
	if (!PakFile || IsMounted(PakFilename))
	{
		return false;
	}
	const FString& AES = LibraryConfig().AES;
	if (AES.Len() == 32)
	{
		// The key function reads its own immutable copy, so a later InitConfig
		// never races with a file-reading thread asking for the key.
		const std::string Utf8 = TCHAR_TO_UTF8(*AES);
		// Characters outside ASCII take several bytes in UTF-8, so 32 characters can give more
		// than 32 bytes; the copy stops at the size of the key.
		auto Key = std::make_shared<std::array<uint8, 32>>();
		std::memcpy(Key->data(), Utf8.data(), FMath::Min<size_t>(Utf8.size(), 32));
		std::shared_ptr<const std::array<uint8, 32>> Frozen = Key;
		// Held until the end of this block, so code that takes the same lock never finds the
		// delegate between Unbind and BindLambda.
		FScopeLock Lock(&FCoreDelegates::GetPakEncryptionKeyLock());
		FCoreDelegates::GetPakEncryptionKeyDelegate().Unbind();
		FCoreDelegates::GetPakEncryptionKeyDelegate().BindLambda([Frozen](uint8* OutKey) { std::memcpy(OutKey, Frozen->data(), 32); });
	}
	// A path given by the caller wins; the adapted one is worked out only when this is empty and
	// the caller asked for it.
	FString MountPoint = MountPath;
	if (MountPoint.IsEmpty() && bSelfAdaptionMountProjectPath)
	{
		// Opened through the level below the pak layer, only to read the mount point stored in the
		// pak. If the pak is not valid the mount point stays empty and Mount below decides the
		// result.
		FPakFile Pak(PakFile->GetLowerLevel(), *PakFilename, false, true);
		if (Pak.IsValid())
		{
			MountPoint = AdaptMountPointToProject(Pak.GetMountPoint());
		}
	}
	// A negative order is raised to 0 before the cast, since -1 would otherwise become 4294967295,
	// the highest order of all. An empty mount point is passed as null, which leaves the choice to
	// the pak layer.
	return PakFile->Mount(*PakFilename, uint32(FMath::Max(PakOrder, 0)), MountPoint.IsEmpty() ? nullptr : *MountPoint, true);
}

bool UVeskHotPakBPLibrary::UnmountPak(const FString& PakFilename)
{
	FPakPlatformFile* PakFile = FVeskHotPakModule::GetPakPlatformFile();
	return PakFile && PakFile->Unmount(*PakFilename);
}

bool UVeskHotPakBPLibrary::IsMounted(const FString& PakFilename)
{
	FPakPlatformFile* PakFile = FVeskHotPakModule::GetPakPlatformFile();
	if (!PakFile)
	{
		return false;
	}
	TArray<FString> Mounted;
	PakFile->GetMountedPakFilenames(Mounted);
	// Both sides are normalised, so a name with ./ or ../ in it matches the mounted one. A bare
	// file name does not match a pak mounted under its full path.
	const FString Wanted = FPakPlatformFile::NormalizePath(PakFilename);
	for (const FString& Name : Mounted)
	{
		if (FPakPlatformFile::NormalizePath(Name).Equals(Wanted, ESearchCase::IgnoreCase))
		{
			return true;
		}
	}
	return false;
}

// Leaves the array as it was when there is no pak layer.
void UVeskHotPakBPLibrary::GetMountedPakFilenames(TArray<FString>& OutPakFilenames)
{
	if (FPakPlatformFile* PakFile = FVeskHotPakModule::GetPakPlatformFile())
	{
		PakFile->GetMountedPakFilenames(OutPakFilenames);
	}
}

TArray<FString> UVeskHotPakBPLibrary::GetMountedReturnPakFilenames()
{
	TArray<FString> Names;
	GetMountedPakFilenames(Names);
	return Names;
}

void UVeskHotPakBPLibrary::GetFilenamesInPakFile(const FString& InPakFilename, TArray<FString>& OutFileList)
{
	if (FPakPlatformFile* PakFile = FVeskHotPakModule::GetPakPlatformFile())
	{
		PakFile->GetFilenamesInPakFile(InPakFilename, OutFileList);
	}
}

bool UVeskHotPakBPLibrary::FindFile(const FString& Directory, TArray<FString>& File, bool bRecursively)
{
	FPakPlatformFile* PakFile = FVeskHotPakModule::GetPakPlatformFile();
	if (!PakFile)
	{
		return false;
	}
	// Returning true keeps the walk going; folders are passed over but do not end it.
	auto Visit = [&File](const TCHAR* Path, bool bIsDirectory)
	{
		if (!bIsDirectory)
		{
			File.Add(FString(Path));
		}
		return true;
	};
	return bRecursively ? PakFile->IterateDirectoryRecursively(*Directory, Visit) : PakFile->IterateDirectory(*Directory, Visit);
}

// Without a prefix the type name in the object name is that of UObject for each of the typed
// getters below. Their casts then give null when the loaded object is of another type.
UObject* UVeskHotPakBPLibrary::GetObjectFromPak(const FString& Filename)
{
	return StaticLoadPakObject<UObject>(Filename);
}

UMaterial* UVeskHotPakBPLibrary::GetMaterialFromPak(const FString& Filename)
{
	return Cast<UMaterial>(GetObjectFromPak(Filename));
}

UStaticMesh* UVeskHotPakBPLibrary::GetStaticMeshFromPak(const FString& Filename)
{
	return Cast<UStaticMesh>(GetObjectFromPak(Filename));
}

USkeletalMesh* UVeskHotPakBPLibrary::GetSkeletalMeshFromPak(const FString& Filename)
{
	return Cast<USkeletalMesh>(GetObjectFromPak(Filename));
}

UTexture2D* UVeskHotPakBPLibrary::GetTexture2DFromPak(const FString& Filename)
{
	return Cast<UTexture2D>(GetObjectFromPak(Filename));
}

// An empty suffix or prefix is passed as null, so the class's own name serves as the type. With _C
// and Blueprint, /Game/Hot/BP_Thing becomes Blueprint'/Game/Hot/BP_Thing.BP_Thing_C'.
UClass* UVeskHotPakBPLibrary::GetClassFromPak(const FString& Filename, const FString& InSuffix, const FString& InPrefix)
{
	return StaticLoadPakObject<UClass>(Filename, InSuffix.IsEmpty() ? nullptr : *InSuffix, InPrefix.IsEmpty() ? nullptr : *InPrefix);
}

AActor* UVeskHotPakBPLibrary::GetActorFromPak(UObject* WorldContextObject, const FString& Filename, const FVector& InLocation, const FRotator& InRotator)
{
	UWorld* World = WorldOf(WorldContextObject);
	// Blueprint assets provide their class under the asset name with _C added. The load runs
	// before the world is checked, so it happens even when nothing can be spawned.
	UClass* Class = StaticLoadPakObject<UClass>(Filename, TEXT("_C"), TEXT("Blueprint"));
	if (!World || !Class)
	{
		return nullptr;
	}
	return World->SpawnActor(Class, &InLocation, &InRotator, FActorSpawnParameters());
}

UUserWidget* UVeskHotPakBPLibrary::GetUMGFromPak(UObject* WorldContextObject, const FString& Filename)
{
	UWorld* World = WorldOf(WorldContextObject);
	UClass* Class = StaticLoadPakObject<UClass>(Filename, TEXT("_C"), TEXT("WidgetBlueprint"));
	// A class that is no user widget gives null here and never reaches CreateWidget.
	if (!World || !Class || !Class->IsChildOf(UUserWidget::StaticClass()))
	{
		return nullptr;
	}
	return CreateWidget<UUserWidget>(World, Class);
}

// Cuts the path at the first Content/ in any letter case and puts the rest below this project. For
// a project ZARU, ../../../Other/Content/Movies/ leaves Content/Movies/ and gives
// ../../../ZARU/Content/Movies/. Without Content/ the whole path is kept, less a leading slash.
// The result ends in a slash.
FString UVeskHotPakBPLibrary::AdaptMountPointToProject(const FString& MountPoint)
{
	FString Rest = MountPoint;
	const int32 Content = MountPoint.Find(TEXT("Content/"), ESearchCase::IgnoreCase);
	if (Content != INDEX_NONE)
	{
		Rest = MountPoint.Mid(Content);
	}
	if (Rest.StartsWith(TEXT("/")))
	{
		Rest = Rest.RightChop(1);
	}
	if (Rest.StartsWith(TEXT("\\")))
	{
		Rest = Rest.RightChop(1);
	}
	const FString ProjectDir = FPaths::ProjectDir();
	const FString ProjectName = FApp::GetProjectName();
	// The project folder serves as the base only when it is already written relative to the engine
	// and contains the project name; otherwise the base is built from the name.
	const bool bEngineRelative = ProjectDir.Contains(TEXT("../../../"), ESearchCase::IgnoreCase) && ProjectDir.Contains(ProjectName, ESearchCase::IgnoreCase);
	// An empty mount point (no valid pak has one) maps to the project's content folder.
	const FString Base = bEngineRelative ? ProjectDir : FPaths::Combine(FString(TEXT("../../..")), ProjectName);
	FString Result = FPaths::Combine(Base, Rest.IsEmpty() && MountPoint.IsEmpty() ? FString(TEXT("Content/")) : Rest);
	if (!Result.EndsWith(TEXT("/")))
	{
		Result += TEXT("/");
	}
	return Result;
}

FString UVeskHotPakBPLibrary::GetBoundKeyTextForTesting()
{
	uint8 Key[32];
	if (!FCoreDelegates::GetPakEncryptionKey(Key))
	{
		return FString();
	}
	// The key bytes carry no terminator, so a string of exactly 32 bytes is made first to supply
	// one.
	return FString(UTF8_TO_TCHAR(std::string(reinterpret_cast<const char*>(Key), 32).c_str()));
}
