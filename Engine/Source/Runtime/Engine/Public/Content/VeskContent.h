// Content is data: an asset path "/Game/A/B" (also "/Game/A/B.B" or, for
// the class of a Blueprint asset, "/Game/A/B.B_C") names the file
// FPaths::ProjectContentDir()/A/B.json. Its "Type" picks the loader that
// makes the asset object; the format of each type is in docs/Content.md.
//
// FVeskContent installs itself as CoreUObject's load hook (LoadObject,
// LoadClass, soft pointers' LoadSynchronous, ConstructorHelpers finders), so
// every loader registered here is reachable by path. A loaded asset is kept
// (RF_Standalone) and found again by path without reloading.
//
// Types handled here: "Blueprint" (a class: "ParentClass" and property
// "Defaults"), "SkeletalMesh", "StaticMesh", "Material". Other modules add
// theirs (widget Blueprints, textures, skeletons, pose assets).
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Dom/JsonObject.h"

class UBlueprintGeneratedClass;

struct FVeskAssetLoadContext
{
	// "/Game/A/B", the object name asked for ("B" or "B_C"), the file's JSON,
	// the package the object must be made in, and the class the caller wants.
	FString PackagePath;
	FString ObjectName;
	TSharedRef<FJsonObject> Json = MakeShared<FJsonObject>();
	UPackage* Package = nullptr;
	const UClass* WantedClass = nullptr;
};

using FVeskAssetLoader = TFunction<UObject*(const FVeskAssetLoadContext& Context)>;

struct FVeskContent
{
	// Registers (or replaces) the loader of a "Type". Safe in static initialisers.
	static void RegisterAssetLoader(const FString& Type, FVeskAssetLoader Loader);
	// Installs the CoreUObject load hook (the engine loop does it at start;
	// idempotent).
	static void Install();

	// The file of an asset path; empty when the path is not under /Game/.
	static FString AssetPathToFilename(const FString& AssetPath);
	// "/Game/A/B" of "/Game/A/B.B_C" (quotes and class prefix stripped too).
	static FString GetPackagePath(const FString& AssetPath);
	static FString GetObjectName(const FString& AssetPath);
	// The parsed file; invalid when missing or not a JSON object.
	static TSharedPtr<FJsonObject> LoadAssetJson(const FString& AssetPath);
	// Finds or loads the asset object (or the Blueprint class for a "_C" name
	// or when WantedClass is UClass). nullptr when missing, of an unknown
	// type or not of WantedClass.
	static UObject* LoadAsset(const FString& AssetPath, const UClass* WantedClass = nullptr);

	// Moves every loaded content asset out of its path (into the transient
	// package, still kept), so the next load of the path reads its file
	// again. Done when a pak is mounted or unmounted, as paks replace
	// content files.
	static void ForgetLoadedAssets();

	// Content paths of the assets of one folder ("/Game/Registries"), with
	// subfolders, in name order.
	static TArray<FString> ListAssets(const FString& FolderPath);
};

// Blueprint classes: a class per class asset whose native parent is the
// asset's "ParentClass"; its objects are made by the parent's factory and
// then given the asset's "Defaults" (property values as FVeskPropertyJson
// reads them), parents' defaults first.
UCLASS()
class UBlueprintGeneratedClass : public UClass
{
	GENERATED_BODY()
	VESK_CLASS(UBlueprintGeneratedClass, UClass)

public:
	// Makes the class of Context (of MetaClass, UBlueprintGeneratedClass or a
	// subclass) from "ParentClass" and "Defaults"; nullptr when the parent is
	// missing or not of Context.WantedClass's kind. Its default object gets
	// the defaults at once.
	static UBlueprintGeneratedClass* MakeFromAsset(const FVeskAssetLoadContext& Context, UClass* MetaClass);

	// Gives Object the defaults of every Blueprint class in its class chain
	// (outermost Blueprint parent first). Safe for any object.
	static void InitializeInstance(UObject* Object);

	// The native class this Blueprint chain starts from.
	UClass* GetNativeParent() const;
	// The whole class asset, for the keys other systems read (an anim graph, a widget tree).
	TSharedPtr<FJsonObject> GetAssetJson() const { return AssetJson; }

private:
	void SetParentClass(UClass* Parent);
	TSharedPtr<FJsonObject> Defaults;
	TSharedPtr<FJsonObject> AssetJson;
	FString AssetPath;
};

// Registered properties to and from JSON, every field kind:
//   bool, numbers      JSON booleans and numbers; 64-bit integers as decimal
//                      strings so no digit is lost (numbers are read too)
//   FString/FName/FText  strings
//   enums              the enumerator's short name (a number is read too)
//   structs            objects by field name
//   TArray             arrays
//   TMap               arrays of {"Key": k, "Value": v}
//   object pointers    the object's path, or null; reading finds the object
//                      or loads it from content; weak pointers alike. Read
//                      from an object {...}: values for the object the
//                      property already holds (a constructor's component)
//   classes            the class path ("/Script/ZARU.ZARUHUD", "/Game/A/B.B_C")
//   soft pointers      their path text
// Writing skips fields with any of SkipFlags; reading leaves fields whose key
// is absent unchanged. Objects of the transient package are written as null.
struct FVeskPropertyJson
{
	static TSharedRef<FJsonObject> WriteStruct(const UStruct* Struct, const void* Instance, EPropertyFlags SkipFlags = CPF_Transient);
	// False when a present value does not fit its field (the other fields are still read).
	static bool ReadStruct(const UStruct* Struct, void* Instance, const FJsonObject& Json, EPropertyFlags SkipFlags = CPF_Transient);
	static TSharedPtr<FJsonValue> WriteValue(const FVeskType& Type, const void* Value);
	static bool ReadValue(const FVeskType& Type, void* Value, const TSharedPtr<FJsonValue>& Json);
};
