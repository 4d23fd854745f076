#pragma once

#include "CoreMinimal.h"
#include "Character/CharacterBase.h"
#include "Components/SkeletalMeshComponent.h"
#include "GroomComponent.h"
#include "LODSyncComponent.h"

// A character assembled from the parts of a MetaHuman figure: body, torso,
// legs, feet and face meshes, groom components and the LOD synchronisation.
UCLASS(config = Game)
class AMetaHumanCharacterBase : public ACharacterBase
{
	GENERATED_BODY()
	VESK_CLASS(AMetaHumanCharacterBase, ACharacterBase)

public:
	AMetaHumanCharacterBase();

	virtual void BeginPlay() override;
	virtual void Tick(float DeltaSeconds) override;

	// The component follows the body as its leader pose, unless its mesh has
	// a post-process animation or the component an animation class of its own.
	UFUNCTION(BlueprintCallable) void EnableMasterPose(USkeletalMeshComponent* InSkeletalMeshComponent);
	// Without strand hair, face material 6 takes "Opacity" and "OpacityRT" of material 10.
	UFUNCTION(BlueprintCallable) void HairLODSetup();
	// Switches the body to InNewAnimInstance (bUseLiveRetargetMode) or back to what it had.
	UFUNCTION(BlueprintCallable) void LiveRetargetSetup(TSubclassOf<UAnimInstance> InNewAnimInstance);
	UFUNCTION(BlueprintCallable) void SetUpdateAnimationInEditor(bool bEnable);

	USkeletalMeshComponent* GetTorso() const { return Torso; }
	USkeletalMeshComponent* GetFeet() const { return Feet; }
	USkeletalMeshComponent* GetFace() const { return Face; }
	USkeletalMeshComponent* GetLegs() const { return Legs; }
	UGroomComponent* GetHair() const { return Hair; }
	ULODSyncComponent* GetLODSync() const { return LODSync; }

	UPROPERTY(EditDefaultsOnly, BlueprintReadOnly) bool bUseLiveRetargetMode = false;

protected:
	// The assembly step, called from the character Blueprint's construction.
	UFUNCTION(BlueprintCallable) virtual void MetaHumanConstruction();

	UPROPERTY(EditDefaultsOnly, BlueprintReadOnly) EAnimationMode::Type RetargetOrigBodyAnimMode = EAnimationMode::AnimationBlueprint;
	UPROPERTY(EditDefaultsOnly, BlueprintReadOnly) TSubclassOf<UAnimInstance> RetargetOrigAnimClass;

private:
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) USkeletalMeshComponent* Torso = nullptr;
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) USkeletalMeshComponent* Feet = nullptr;
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) USkeletalMeshComponent* Face = nullptr;
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) USkeletalMeshComponent* Legs = nullptr;
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) UGroomComponent* Eyebrows = nullptr;
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) UGroomComponent* Eyelashes = nullptr;
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) UGroomComponent* Beard = nullptr;
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) UGroomComponent* Mustache = nullptr;
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) UGroomComponent* Fuzz = nullptr;
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) UGroomComponent* Hair = nullptr;
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly) ULODSyncComponent* LODSync = nullptr;
};
