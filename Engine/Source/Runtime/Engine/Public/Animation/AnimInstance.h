// The anim-instance slot of a skeletal mesh component: made from the
// component's anim class, updated once per component tick. The graph that
// would pose the mesh is content and is not evaluated.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class UAnimMontage;
class AActor;
class USkeletalMeshComponent;

DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FOnMontageEndedMCDelegate, UAnimMontage*, Montage, bool, bInterrupted);

UCLASS()
class UAnimInstance : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UAnimInstance, UObject)

public:
	// Broadcast when a montage ends (tests raise it; nothing here plays montages).
	UPROPERTY() FOnMontageEndedMCDelegate OnMontageEnded;

	USkeletalMeshComponent* GetSkelMeshComponent() const;
	USkeletalMeshComponent* GetOwningComponent() const { return GetSkelMeshComponent(); }
	AActor* GetOwningActor() const;
	virtual UWorld* GetWorld() const override;

	virtual void NativeInitializeAnimation() {}
	virtual void NativeUpdateAnimation(float DeltaSeconds) {}
	virtual void NativeUninitializeAnimation() {}

	// Called by the owning component.
	void VeskInitialize();
	void VeskUpdate(float DeltaSeconds);
	int32 VeskNumUpdates() const { return NumUpdates; }

private:
	int32 NumUpdates = 0;
};
