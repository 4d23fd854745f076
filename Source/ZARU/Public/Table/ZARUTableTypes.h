// Rows of the character registries: which character class an ID spawns and
// which skeleton and pose asset belong to it.
#pragma once

#include "CoreMinimal.h"
#include "Engine/DataTable.h"
#include "Templates/SubclassOf.h"
#include "UObject/SoftObjectPtr.h"

class UTexture2D;
class USkeleton;
class UPoseAsset;
class AMetaHumanCharacter;

USTRUCT(BlueprintType)
struct FDataTableBase : public FTableRowBase
{
	VESK_STRUCT(FDataTableBase, FTableRowBase)

	FDataTableBase() : ID(-1) {}

	// Lookups go by row name, not by this field: ID 7 finds the row named "7" whatever is stored
	// here.
	UPROPERTY(EditDefaultsOnly, BlueprintReadOnly) int32 ID;
	UPROPERTY(EditDefaultsOnly, BlueprintReadOnly) UTexture2D* Icon = nullptr;
	UPROPERTY(EditDefaultsOnly, BlueprintReadOnly) FText Name;
	UPROPERTY(EditDefaultsOnly, BlueprintReadOnly) int32 Price = 0;
};

// The constructor replaces the base's -1, so a character row left unfilled has ID 0, while a pose
// row starts at -1.
USTRUCT(BlueprintType)
struct FMetaHumanCharacterTable : public FDataTableBase
{
	VESK_STRUCT(FMetaHumanCharacterTable, FDataTableBase)

	FMetaHumanCharacterTable() { ID = 0; }

	// A hard class reference: loading the table also loads the character class.
	UPROPERTY(EditDefaultsOnly, BlueprintReadOnly) TSubclassOf<AMetaHumanCharacter> HumanCharacter;
	UPROPERTY(EditDefaultsOnly, BlueprintReadOnly) int32 PoseID = 0;
};

USTRUCT(BlueprintType)
struct FPoseTable : public FTableRowBase
{
	VESK_STRUCT(FPoseTable, FTableRowBase)

	UPROPERTY(EditAnywhere, BlueprintReadOnly) int32 ID = -1;
	// Soft references keep only asset paths; Get() returns null until the asset is loaded.
	UPROPERTY(EditAnywhere, BlueprintReadOnly) TSoftObjectPtr<USkeleton> Skeleton;
	UPROPERTY(EditAnywhere, BlueprintReadOnly) TSoftObjectPtr<UPoseAsset> PoseAsset;
};
