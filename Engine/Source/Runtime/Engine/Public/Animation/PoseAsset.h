// Stand-in for the engine's pose asset: named poses, each a value per curve
// name. Loads from a content JSON file.
#pragma once

#include "UObject/Object.h"

class USkeleton;
class FJsonObject;

UCLASS()
class UPoseAsset : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UPoseAsset, UObject)

public:
	TArray<FName> GetPoseFNames() const { return PoseNames; }
	TArray<FName> GetCurveFNames() const { return CurveNames; }
	int32 GetNumPoses() const { return PoseNames.Num(); }
	int32 GetNumCurves() const { return CurveNames.Num(); }
	// INDEX_NONE when there is no such pose; names ignore case.
	int32 GetPoseIndexByName(const FName& PoseName) const;
	// The values of one pose, in the order of the curve names; false for a bad index.
	bool GetCurveValues(int32 PoseIndex, TArray<float>& OutValues) const;

	USkeleton* GetSkeleton() const { return Skeleton; }
	void SetSkeleton(USkeleton* InSkeleton) { Skeleton = InSkeleton; }

	// Replaces the content: every pose has one value per curve name (fatal otherwise).
	void SetPoses(const TArray<FName>& InCurveNames, const TArray<FName>& InPoseNames, const TArray<TArray<float>>& InValues);

	bool LoadFromJson(const FString& JsonText, FString& OutError);
	bool LoadFromJsonObject(const FJsonObject& Root, FString& OutError);
	static UPoseAsset* LoadFromFile(const FString& FilePath, UObject* Outer, FName Name, FString& OutError);

	UPROPERTY() USkeleton* Skeleton = nullptr;

private:
	TArray<FName> PoseNames;
	TArray<FName> CurveNames;
	TArray<TArray<float>> Values;
};
