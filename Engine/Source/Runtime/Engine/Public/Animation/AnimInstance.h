// The anim-instance slot of a skeletal mesh component: made from the
// component's anim class, updated once per component tick.
//
// The graph is content. The one kind the stand-in evaluates plays a sequence
// named by a property of the instance: an anim Blueprint asset with
//   "AnimGraph": { "Sequence": "AnimationCache", "PlayWhile": "bPlayAnimationCache" }
// plays the UAnimSequence in AnimationCache while bPlayAnimationCache is true
// (always, without "PlayWhile"): from time 0 when the sequence changes, then
// advanced by each update's DeltaTime and held at its end; each update samples
// its curves (GetCurveValue). Not playing clears time and curves.
//
// A graph with a "Root" node object is a tree of animation nodes
// (Animation/AnimNodeBase.h) for the skeleton the graph names in "Skeleton":
// built and initialized at the first update, then updated with the update's
// DeltaTime and evaluated; the curves are the valid curves of the root's pose.
#pragma once

#include "CoreMinimal.h"
#include "Animation/AnimNodeBase.h"
#include "Templates/UniquePtr.h"
#include "UObject/Object.h"

class UAnimMontage;
class UAnimSequence;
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
	virtual UWorld* GetWorld() const override;

	virtual void NativeInitializeAnimation() {}
	virtual void NativeUpdateAnimation(float DeltaSeconds) {}

	// Called by the owning component.
	void VeskInitialize();
	void VeskUpdate(float DeltaSeconds);
	int32 VeskNumUpdates() const { return NumUpdates; }

	// Curve value of the sampled sequence; 0 when it has no such curve.
	float GetCurveValue(FName CurveName) const;
	const TMap<FName, float>& VeskGetCurveValues() const { return CurveValues; }
	UAnimSequence* VeskGetPlayingSequence() const;
	float VeskGetPlayTime() const { return PlayTime; }

private:
	void EvaluateGraph(float DeltaSeconds);
	void EvaluateNodeGraph(const FJsonObject& Graph, float DeltaSeconds);
	TUniquePtr<FVeskAnimGraph> NodeGraph;
	FAnimInstanceProxy Proxy;
	bool bNodeGraphTried = false;
	int32 NumUpdates = 0;
	TWeakObjectPtr<UObject> PlayingSequence;
	float PlayTime = 0.f;
	TMap<FName, float> CurveValues;
};
