// A skeletal mesh asset: what the components ask of it (materials by slot,
// the post-process anim class). Loads from Content/ JSON (docs/Content.md).
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Animation/AnimInstance.h"

class UMaterialInterface;

UCLASS()
class USkeletalMesh : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(USkeletalMesh, UObject)

public:
	TSubclassOf<UAnimInstance> GetPostProcessAnimBlueprint() const { return PostProcessAnimBlueprint; }
	void SetPostProcessAnimBlueprint(TSubclassOf<UAnimInstance> InClass) { PostProcessAnimBlueprint = InClass; }

	UPROPERTY() TArray<UMaterialInterface*> Materials;
	UPROPERTY() TSubclassOf<UAnimInstance> PostProcessAnimBlueprint;
};
