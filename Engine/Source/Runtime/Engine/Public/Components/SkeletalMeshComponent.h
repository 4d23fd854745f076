// Skeletal mesh components record their mesh, animation mode and class, and
// leader pose; the anim instance is made from the anim class and updated each
// component tick.
#pragma once

#include "Components/PrimitiveComponent.h"
#include "Animation/AnimInstance.h"

class USkeletalMesh;

namespace EAnimationMode
{
	enum Type : int32
	{
		AnimationBlueprint,
		AnimationSingleNode,
		AnimationCustomMode,
	};
}
VESK_ENUM(EAnimationMode::Type, AnimationBlueprint, AnimationSingleNode, AnimationCustomMode)

UCLASS()
class USkinnedMeshComponent : public UPrimitiveComponent
{
	GENERATED_BODY()
	VESK_CLASS(USkinnedMeshComponent, UPrimitiveComponent)

public:
	void SetLeaderPoseComponent(USkinnedMeshComponent* NewLeaderBoneComponent, bool bForceUpdate = false, bool bInFollowerShouldTickPose = false);
	USkinnedMeshComponent* GetLeaderPoseComponent() const { return LeaderPoseComponent.Get(); }
	bool bFollowerShouldTickPose = false;

	virtual UMaterialInterface* GetMaterial(int32 ElementIndex) const override;

	UPROPERTY() USkeletalMesh* SkeletalMesh = nullptr;

protected:
	TWeakObjectPtr<USkinnedMeshComponent> LeaderPoseComponent;
};

UCLASS()
class USkeletalMeshComponent : public USkinnedMeshComponent
{
	GENERATED_BODY()
	VESK_CLASS(USkeletalMeshComponent, USkinnedMeshComponent)

public:
	USkeletalMeshComponent();

	void SetSkeletalMesh(USkeletalMesh* NewMesh, bool bReinitPose = true);
	USkeletalMesh* GetSkeletalMeshAsset() const { return SkeletalMesh; }

	void SetAnimationMode(EAnimationMode::Type InAnimationMode, bool bForceInitAnimScriptInstance = true);
	EAnimationMode::Type GetAnimationMode() const { return AnimationMode; }
	// Replaces the anim instance with one of NewClass (none for nullptr).
	void SetAnimInstanceClass(UClass* NewClass);
	UClass* GetAnimClass() const { return AnimClass; }
	UAnimInstance* GetAnimInstance() const { return AnimScriptInstance; }
	void SetUpdateAnimationInEditor(bool NewUpdateState) { bUpdateAnimationInEditor = NewUpdateState; }
	// Makes the anim instance from AnimClass when the mode is AnimationBlueprint.
	void InitAnim(bool bForceReinit);

	virtual void BeginPlay() override;
	virtual void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;

	UPROPERTY() TSubclassOf<UAnimInstance> AnimClass;
	UPROPERTY() UAnimInstance* AnimScriptInstance = nullptr;
	EAnimationMode::Type AnimationMode = EAnimationMode::AnimationBlueprint;
	bool bUpdateAnimationInEditor = false;
	int32 VeskPoseInitCount = 0;
};
