#pragma once

#include "CoreMinimal.h"
#include "Animation/AnimInstance.h"

class UAnimSequence;

// Native parents of the character's body and face animation Blueprints.
UCLASS()
class UMetaHumanAnimInstance : public UAnimInstance
{
	GENERATED_BODY()
	VESK_CLASS(UMetaHumanAnimInstance, UAnimInstance)
};

UCLASS()
class UMetaHumanBodyAnimInstance : public UMetaHumanAnimInstance
{
	GENERATED_BODY()
	VESK_CLASS(UMetaHumanBodyAnimInstance, UMetaHumanAnimInstance)
};

UCLASS()
class UMetaHumanFaceAnimInstance : public UMetaHumanAnimInstance
{
	GENERATED_BODY()
	VESK_CLASS(UMetaHumanFaceAnimInstance, UMetaHumanAnimInstance)

public:
	// The face animation of the sentence being spoken, played while bPlayAnimationCache.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) UAnimSequence* AnimationCache = nullptr;
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) bool bPlayAnimationCache = false;
};
