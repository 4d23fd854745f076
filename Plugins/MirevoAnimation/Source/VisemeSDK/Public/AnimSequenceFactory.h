// The vendor module's factory: a lip-sync result becomes a face animation sequence.
#pragma once

#include "Animation/AnimSequence.h"
#include "Animation/PoseAsset.h"
#include "Engine/DataAsset.h"
#include "VisemeSDKResponse.h"

DECLARE_LOG_CATEGORY_EXTERN(LogVisemeSDKAnimSequenceFactory, Log, All);

// Service blend-shape name to curve name; keys ignore case.
UCLASS(BlueprintType)
class UVisemeSDKMappingsAsset : public UDataAsset
{
	GENERATED_BODY()
	VESK_CLASS(UVisemeSDKMappingsAsset, UDataAsset)

public:
	UPROPERTY(EditAnywhere) TMap<FString, FString> BlendShapeMappings;
};

// Service bone name to skeleton bone name; keys ignore case.
UCLASS(BlueprintType)
class UVisemeSDKBoneMappingAsset : public UDataAsset
{
	GENERATED_BODY()
	VESK_CLASS(UVisemeSDKBoneMappingAsset, UDataAsset)

public:
	UPROPERTY(EditAnywhere) TMap<FString, FString> BoneMappings;
};

USTRUCT(BlueprintType)
struct FATLMappingsInfo
{
	VESK_STRUCT(FATLMappingsInfo)

	FATLMappingsInfo() = default;
	FATLMappingsInfo(UPoseAsset* InPoseAsset, UVisemeSDKBoneMappingAsset* InBoneMappingAsset, bool bInSetUpForMetahumans)
		: PoseAsset(InPoseAsset), BoneMappingAsset(InBoneMappingAsset), bSetUpForMetahumans(bInSetUpForMetahumans)
	{
	}

	UPoseAsset* GetPoseAsset() const { return PoseAsset; }
	UVisemeSDKMappingsAsset* GetMappingsAsset() const { return MappingsAsset; }
	UVisemeSDKBoneMappingAsset* GetBoneMappingAsset() const { return BoneMappingAsset; }
	bool IsSetUpForMetahumans() const { return bSetUpForMetahumans; }

protected:
	UPROPERTY(EditAnywhere, BlueprintReadWrite) UPoseAsset* PoseAsset = nullptr;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) UVisemeSDKMappingsAsset* MappingsAsset = nullptr;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) UVisemeSDKBoneMappingAsset* BoneMappingAsset = nullptr;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) bool bSetUpForMetahumans = false;
	friend class FAnimSequenceFactory;
};

class FAnimSequenceFactory
{
public:
	// A new sequence in the transient package (or Outer when it is a package),
	// or null: no valid skeleton, a frame rate of 0 or below, no frames, a
	// skeleton without curve names. OutError is left as the caller passed it.
	static UAnimSequence* CreateAnimSequence(USkeleton* Skeleton, int32 InterpMode, const FATLMappingsInfo& Mappings,
		const FVisemeSDKATLResponse* ATLOutput, FString& OutError, UObject* Outer, const FString& Name);
	// The form the client calls: name, outer and an asset path it leaves empty
	// (sequences made at run time are never saved, so the path is not used).
	static UAnimSequence* CreateAnimSequence(USkeleton* Skeleton, int32 InterpMode, const FATLMappingsInfo& Mappings,
		const FVisemeSDKATLResponse* ATLOutput, const FString& Name, UObject* Outer, const FString& Path);
};
