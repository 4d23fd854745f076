/*
 * Loads assets from JSON files under the project content folder and builds Blueprint classes from
 * them. LoadAsset turns an asset path into a package and object name, returns an object already in
 * memory, or else reads the file and hands it to the loader registered for its "Type". Install has
 * to run before content can load, since it registers the built-in loaders and the load hook;
 * ConstructorHelpers calls it for itself. Blueprint classes take their constructor from the parent
 * and lay the JSON defaults over each instance.
 */
#include "Content/VeskContent.h"
#include "UObject/ConstructorHelpers.h"
#include "Engine/EngineLogs.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/StaticMesh.h"
#include "Materials/MaterialInterface.h"
#include "HAL/FileManager.h"
#include "Misc/CoreDelegates.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Serialization/JsonSerializer.h"

#include <mutex>

namespace
{
	struct FLoaderRegistry
	{
		// Loaders is keyed by the "Type" string of an asset file. Loading holds the full paths now
		// being loaded and serves to detect circular references.
		TMap<FString, FVeskAssetLoader> Loaders;
		TSet<FString> Loading;
	};

	FLoaderRegistry& Registry()
	{
		// Created on first use and never deleted, so static objects can register loaders in any
		// order and the registry outlasts them at exit.
		static FLoaderRegistry* Instance = new FLoaderRegistry();
		return *Instance;
	}

	std::once_flag GInstallOnce;

	UObject* LoadPlainAsset(const FVeskAssetLoadContext& Context, UClass* Class)
	{
		UObject* Asset = NewObject<UObject>(Context.Package, Class, FName(*Context.ObjectName), RF_Public | RF_Standalone);
		const TSharedPtr<FJsonObject>* Properties = nullptr;
		// "Properties" is optional; without it the asset keeps the values its class constructor
		// gave it.
		if (Context.Json->TryGetObjectField(TEXT("Properties"), Properties))
		{
			FVeskPropertyJson::ReadStruct(Class, Asset, **Properties);
		}
		return Asset;
	}

	// The asset loaders of this module.
	struct FBuiltinLoaders
	{
		FBuiltinLoaders()
		{
			FVeskContent::RegisterAssetLoader(TEXT("Blueprint"),
				[](const FVeskAssetLoadContext& Context) -> UObject* { return UBlueprintGeneratedClass::MakeFromAsset(Context, UBlueprintGeneratedClass::StaticClass()); });
			FVeskContent::RegisterAssetLoader(TEXT("SkeletalMesh"), [](const FVeskAssetLoadContext& Context) { return LoadPlainAsset(Context, USkeletalMesh::StaticClass()); });
			FVeskContent::RegisterAssetLoader(TEXT("StaticMesh"), [](const FVeskAssetLoadContext& Context) { return LoadPlainAsset(Context, UStaticMesh::StaticClass()); });
			FVeskContent::RegisterAssetLoader(TEXT("Material"), [](const FVeskAssetLoadContext& Context) { return LoadPlainAsset(Context, UMaterial::StaticClass()); });
		}
	};
}

void FVeskContent::RegisterAssetLoader(const FString& Type, FVeskAssetLoader Loader)
{
	Registry().Loaders.Add(Type, MoveTemp(Loader));
}

void FVeskContent::Install()
{
	// Callers may install repeatedly. Running this once keeps the mount delegates from being added
	// several times.
	std::call_once(GInstallOnce,
		[]
		{
			static FBuiltinLoaders Builtins;
			VeskSetLoadObjectHook([](const UClass* Class, const FString& Path) -> UObject* { return FVeskContent::LoadAsset(Path, Class); });
			FCoreDelegates::OnPakFileMounted().AddLambda([](const FString&) { FVeskContent::ForgetLoadedAssets(); });
			FCoreDelegates::OnPakFileUnmounted().AddLambda([](const FString&) { FVeskContent::ForgetLoadedAssets(); });
		});
}

void FVeskContent::ForgetLoadedAssets()
{
	TArray<UObject*> Packages;
	GetObjectsOfClass(UPackage::StaticClass(), Packages);
	for (UObject* Package : Packages)
	{
		// Only content read from files is dropped. Native /Script/ packages stay, since no file
		// could bring them back.
		if (!Package->GetName().StartsWith(TEXT("/Game/"), ESearchCase::CaseSensitive))
		{
			continue;
		}
		TArray<UObject*> Assets;
		GetObjectsWithOuter(Package, Assets, false);
		for (UObject* Asset : Assets)
		{
			if (!Asset->HasAnyFlags(RF_Standalone | RF_ClassDefaultObject))
			{
				continue;
			}
			// Out of the way, and kept (whoever holds it keeps a valid
			// object): the next load of its path reads the file again.
			Asset->Rename(nullptr, GetTransientPackage());
		}
	}
}

// Cuts at the first dot: "/Game/Chars/Hero.Hero_C" gives "/Game/Chars/Hero".
FString FVeskContent::GetPackagePath(const FString& AssetPath)
{
	FString Path = FSoftObjectPath(AssetPath).ToString();
	int32 Dot = INDEX_NONE;
	if (Path.FindChar(TEXT('.'), Dot))
	{
		Path = Path.Left(Dot);
	}
	return Path;
}

// Returns the part after the first dot and before any colon, so "/Game/Chars/Hero.Hero_C:Mesh"
// gives "Hero_C". Without a dot the last path segment is the name.
FString FVeskContent::GetObjectName(const FString& AssetPath)
{
	const FString Path = FSoftObjectPath(AssetPath).ToString();
	int32 Dot = INDEX_NONE;
	if (Path.FindChar(TEXT('.'), Dot))
	{
		FString Name = Path.Mid(Dot + 1);
		int32 Colon = INDEX_NONE;
		if (Name.FindChar(TEXT(':'), Colon))
		{
			Name = Name.Left(Colon);
		}
		return Name;
	}
	return FPaths::GetCleanFilename(Path);
}

FString FVeskContent::AssetPathToFilename(const FString& AssetPath)
{
	const FString Package = GetPackagePath(AssetPath);
	if (!Package.StartsWith(TEXT("/Game/"), ESearchCase::CaseSensitive))
	{
		return FString();
	}
	// Skips the six characters of "/Game/", so "/Game/Chars/Hero.Hero_C" maps to "Chars/Hero.json"
	// in the content folder. An empty remainder, or one that climbs above its start, gives an
	// empty filename.
	FString Relative = Package.Mid(6);
	if (!FPaths::CollapseRelativeDirectories(Relative) || Relative.IsEmpty())
	{
		return FString();
	}
	return FPaths::ProjectContentDir() + Relative + TEXT(".json");
}

TSharedPtr<FJsonObject> FVeskContent::LoadAssetJson(const FString& AssetPath)
{
	const FString File = AssetPathToFilename(AssetPath);
	FString Text;
	// A path without a file fails silently, while a file that exists but does not parse is logged
	// below.
	if (File.IsEmpty() || !FFileHelper::LoadFileToString(Text, *File))
	{
		return nullptr;
	}
	TSharedPtr<FJsonObject> Json;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Json) || !Json.IsValid())
	{
		UE_LOG(LogVeskContent, Error, TEXT("%s is not a JSON object"), *File);
		return nullptr;
	}
	return Json;
}

UObject* FVeskContent::LoadAsset(const FString& InAssetPath, const UClass* WantedClass)
{
	const FString AssetPath = FSoftObjectPath(InAssetPath).ToString();
	if (AssetPath.IsEmpty())
	{
		return nullptr;
	}
	const bool bWantsClass = WantedClass && WantedClass->IsChildOf(UClass::StaticClass());
	if (AssetPath.StartsWith(TEXT("/Script/"), ESearchCase::CaseSensitive))
	{
		// Script paths are only looked up in memory and never reach the file loaders.
		UObject* Found = bWantsClass ? UClass::FindClassByPath(AssetPath) : StaticFindObject(WantedClass, nullptr, *AssetPath);
		return Found && (!WantedClass || Found->IsA(WantedClass)) ? Found : nullptr;
	}
	const FString PackagePath = GetPackagePath(AssetPath);
	FString ObjectName = GetObjectName(AssetPath);
	// A Blueprint's class carries the suffix "_C". Asking for "/Game/Chars/Hero" as a class
	// therefore looks for "/Game/Chars/Hero.Hero_C".
	if (bWantsClass && !ObjectName.EndsWith(TEXT("_C"), ESearchCase::CaseSensitive))
	{
		ObjectName += TEXT("_C");
	}
	const FString FullPath = PackagePath + TEXT(".") + ObjectName;
	FLoaderRegistry& R = Registry();
	// Searches without a class, so an object of another type under this name gives null instead of
	// being loaded a second time. It also comes before the circular check, so a Blueprint's
	// defaults can refer to the class already created for it.
	if (UObject* Existing = StaticFindObject(nullptr, nullptr, *FullPath))
	{
		return !WantedClass || Existing->IsA(WantedClass) ? Existing : nullptr;
	}
	// Still loading but not yet created, as when two Blueprints name each other as parent. The
	// inner request gets null, which ends the recursion.
	if (R.Loading.Contains(FullPath))
	{
		UE_LOG(LogVeskContent, Error, TEXT("%s refers to itself while loading"), *FullPath);
		return nullptr;
	}
	TSharedPtr<FJsonObject> Json = LoadAssetJson(PackagePath);
	if (!Json.IsValid())
	{
		return nullptr;
	}
	FString Type;
	Json->TryGetStringField(TEXT("Type"), Type);
	const FVeskAssetLoader* Loader = R.Loaders.Find(Type);
	if (!Loader)
	{
		UE_LOG(LogVeskContent, Error, TEXT("%s: no loader for asset type \"%s\""), *PackagePath, *Type);
		return nullptr;
	}
	FVeskAssetLoadContext Context;
	Context.PackagePath = PackagePath;
	Context.ObjectName = ObjectName;
	Context.Json = Json.ToSharedRef();
	Context.Package = CreatePackage(*PackagePath);
	Context.WantedClass = WantedClass;
	R.Loading.Add(FullPath);
	// Called through a copy, because a loader may load further assets or register loaders, and a
	// growing map can move the entry that Loader points to.
	const FVeskAssetLoader LoaderCopy = *Loader;
	UObject* Asset = LoaderCopy(Context);
	// Removed on failure too, so a later request can try again.
	R.Loading.Remove(FullPath);
	if (!Asset)
	{
		return nullptr;
	}
	// RF_Standalone is also the flag by which ForgetLoadedAssets recognizes loaded assets.
	Asset->SetFlags(RF_Standalone | RF_Public);
	Context.Package->SetFlags(RF_Standalone);
	return !WantedClass || Asset->IsA(WantedClass) ? Asset : nullptr;
}

TArray<FString> FVeskContent::ListAssets(const FString& FolderPath)
{
	TArray<FString> Result;
	FString Folder = FolderPath;
	while (Folder.EndsWith(TEXT("/")))
	{
		Folder = Folder.LeftChop(1);
	}
	if (!Folder.StartsWith(TEXT("/Game"), ESearchCase::CaseSensitive))
	{
		return Result;
	}
	// Drops the five characters of "/Game"; the loop below removes the slashes after it.
	// "/Game/Chars/" becomes "Chars", and "/Game" alone lists the whole content folder.
	FString Relative = Folder.Mid(5);
	while (Relative.StartsWith(TEXT("/")))
	{
		Relative = Relative.RightChop(1);
	}
	if (!FPaths::CollapseRelativeDirectories(Relative))
	{
		return Result;
	}
	const FString ContentDir = FPaths::ProjectContentDir();
	const FString Start = Relative.IsEmpty() ? ContentDir : ContentDir + Relative;
	TArray<FString> Files;
	IFileManager::Get().FindFilesRecursive(Files, *Start, TEXT("*.json"), true, false);
	// Makes the result independent of the order in which the file system returns names.
	Files.Sort();
	for (FString& File : Files)
	{
		if (!File.StartsWith(ContentDir, ESearchCase::CaseSensitive))
		{
			continue;
		}
		FString AssetPath = TEXT("/Game/") + File.Mid(ContentDir.Len());
		// Removes ".json", so "Chars/Hero.json" is listed as "/Game/Chars/Hero", a path LoadAsset
		// accepts.
		AssetPath = AssetPath.LeftChop(5);
		Result.Add(AssetPath);
	}
	return Result;
}

// ---------------------------------------------------------------------------
// UBlueprintGeneratedClass

void UBlueprintGeneratedClass::SetParentClass(UClass* Parent)
{
	SuperStruct = Parent;
	ClassConstructor = Parent->ClassConstructor;
	ClassAddReferencedObjects = Parent->ClassAddReferencedObjects;
	ClassConfigName = Parent->ClassConfigName;
	// Only the config flag is inherited. A Blueprint of an abstract native class is therefore not
	// abstract itself and can be instantiated.
	ClassFlags = EClassFlags(Parent->ClassFlags & CLASS_Config);
}

UBlueprintGeneratedClass* UBlueprintGeneratedClass::MakeFromAsset(const FVeskAssetLoadContext& Context, UClass* MetaClass)
{
	FString ParentPath;
	if (!Context.Json->TryGetStringField(TEXT("ParentClass"), ParentPath))
	{
		UE_LOG(LogVeskContent, Error, TEXT("%s: a class asset needs \"ParentClass\""), *Context.PackagePath);
		return nullptr;
	}
	// A Blueprint parent is loaded completely here, through LoadAsset, before the child class is
	// created.
	UClass* Parent = Cast<UClass>(FVeskContent::LoadAsset(ParentPath, UClass::StaticClass()));
	if (!Parent)
	{
		UE_LOG(LogVeskContent, Error, TEXT("%s: parent class %s not found"), *Context.PackagePath, *ParentPath);
		return nullptr;
	}
	if (!MetaClass || !MetaClass->IsChildOf(UBlueprintGeneratedClass::StaticClass()))
	{
		MetaClass = UBlueprintGeneratedClass::StaticClass();
	}
	FString ClassName = Context.ObjectName;
	if (!ClassName.EndsWith(TEXT("_C"), ESearchCase::CaseSensitive))
	{
		ClassName += TEXT("_C");
	}
	UBlueprintGeneratedClass* Class = NewObject<UBlueprintGeneratedClass>(Context.Package, MetaClass, FName(*ClassName), RF_Public | RF_Standalone);
	Class->AddToRoot();
	// Must come before GetDefaultObject below, because the default object is built with the
	// constructor copied from the parent.
	Class->SetParentClass(Parent);
	Class->AssetPath = Context.PackagePath;
	Class->AssetJson = Context.Json;
	const TSharedPtr<FJsonObject>* Defaults = nullptr;
	if (Context.Json->TryGetObjectField(TEXT("Defaults"), Defaults))
	{
		Class->Defaults = *Defaults;
	}
	if (!Class->HasAnyClassFlags(CLASS_Abstract))
	{
		// The default object is made by the native factory; the asset's values go on top.
		InitializeInstance(Class->GetDefaultObject());
	}
	return Class;
}

// Skips generated classes, however many are stacked, and returns the first native one.
UClass* UBlueprintGeneratedClass::GetNativeParent() const
{
	UClass* Class = GetSuperClass();
	while (Class && Class->IsA(UBlueprintGeneratedClass::StaticClass()))
	{
		Class = Class->GetSuperClass();
	}
	return Class;
}

void UBlueprintGeneratedClass::InitializeInstance(UObject* Object)
{
	if (!Object)
	{
		return;
	}
	TArray<const UBlueprintGeneratedClass*> Chain;
	for (UClass* Class = Object->GetClass(); Class; Class = Class->GetSuperClass())
	{
		if (const UBlueprintGeneratedClass* Generated = Cast<UBlueprintGeneratedClass>(Class))
		{
			// Walking up meets the most derived class first, so inserting at the front leaves the
			// chain ordered from base to derived.
			Chain.Insert(Generated, 0);
		}
	}
	for (const UBlueprintGeneratedClass* Generated : Chain)
	{
		if (Generated->Defaults.IsValid())
		{
			// Later classes overwrite earlier ones. If A sets a field to 100 and its child B sets
			// it to 150, an object of B ends with 150.
			FVeskPropertyJson::ReadStruct(Object->GetClass(), Object, *Generated->Defaults, CPF_None);
		}
	}
}

IMPLEMENT_VESK_CLASS(UBlueprintGeneratedClass, "/Script/Engine") {}

// ---------------------------------------------------------------------------
// ConstructorHelpers

UClass* ConstructorHelpers::VeskFindClass(const TCHAR* Path, const UClass* BaseClass)
{
	// Class constructors may run before anything else has set up content loading, so the loaders
	// are made ready here.
	FVeskContent::Install();
	UClass* Class = Cast<UClass>(FVeskContent::LoadAsset(FString(Path), UClass::StaticClass()));
	if (Class && BaseClass && !Class->IsChildOf(BaseClass))
	{
		UE_LOG(LogVeskContent, Error, TEXT("CDO Constructor: class %s is not a %s"), Path, *BaseClass->GetName());
		return nullptr;
	}
	if (!Class)
	{
		UE_LOG(LogVeskContent, Error, TEXT("CDO Constructor: Failed to find %s"), Path);
	}
	return Class;
}

UObject* ConstructorHelpers::VeskFindObject(const TCHAR* Path, const UClass* Class)
{
	FVeskContent::Install();
	// Also null when the path holds an object of another class, so the message below covers that
	// case as well.
	UObject* Object = FVeskContent::LoadAsset(FString(Path), Class);
	if (!Object)
	{
		UE_LOG(LogVeskContent, Error, TEXT("CDO Constructor: Failed to find %s"), Path);
	}
	return Object;
}
