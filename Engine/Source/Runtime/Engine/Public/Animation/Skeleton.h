// Stand-in for the engine's skeleton: bones with their reference pose, and the
// animation curve names with their ids. Loads from a content JSON file.
#pragma once

#include "Animation/SmartName.h"
#include "Math/Transform.h"
#include "UObject/Object.h"

class FJsonObject;

struct FMeshBoneInfo
{
	FName Name;
	int32 ParentIndex = INDEX_NONE;
};

class FReferenceSkeleton
{
public:
	// INDEX_NONE for an unknown (or None) name; names ignore case.
	int32 FindBoneIndex(const FName& BoneName) const;
	int32 GetNum() const { return RefBoneInfo.Num(); }
	int32 GetParentIndex(int32 BoneIndex) const { return RefBoneInfo[BoneIndex].ParentIndex; }
	// Local-space reference transforms, one per bone.
	const TArray<FTransform>& GetRefBonePose() const { return RefBonePose; }

	// False (nothing added) for a None or duplicate name or a parent that is not an earlier bone.
	bool AddBone(const FName& BoneName, int32 ParentIndex, const FTransform& LocalPose);

private:
	TArray<FMeshBoneInfo> RefBoneInfo;
	TArray<FTransform> RefBonePose;
	TMap<FName, int32> NameToIndex;
};

UCLASS()
class USkeleton : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(USkeleton, UObject)

public:
	// The container of animation curve names.
	static const FName AnimCurveMappingName;

	const FReferenceSkeleton& GetReferenceSkeleton() const { return ReferenceSkeleton; }
	FReferenceSkeleton& GetMutableReferenceSkeleton() { return ReferenceSkeleton; }

	// Null when the skeleton has no container of that name.
	const FSmartNameMapping* GetSmartNameContainer(const FName& ContainerName) const;
	bool GetSmartNameByName(const FName& ContainerName, const FName& InName, FSmartName& OutSmartName) const;
	// Makes the container when missing and adds the name to it.
	bool AddSmartNameAndModify(const FName& ContainerName, const FName& NewDisplayName, FSmartName& NewName);

	// Fills this skeleton from the content JSON form (docs/Content.md). False
	// with a reason when the text is not a skeleton; the skeleton is then empty.
	bool LoadFromJson(const FString& JsonText, FString& OutError);
	bool LoadFromJsonObject(const FJsonObject& Root, FString& OutError);
	// A new skeleton from a content file; null (with a reason) when it cannot be read.
	static USkeleton* LoadFromFile(const FString& FilePath, UObject* Outer, FName Name, FString& OutError);

private:
	FReferenceSkeleton ReferenceSkeleton;
	TMap<FName, FSmartNameMapping> SmartNames;
};
