// Animation graph node: the source pose passes through, except the curves
// whose names begin with CurveMask, which move toward the override pose's
// values by Alpha. Bones and attributes always come from the source pose.
#pragma once

#include "Animation/AnimNodeBase.h"

USTRUCT(BlueprintInternalUseOnly)
struct FAnimNode_ModifyCurveExtended : public FAnimNode_Base
{
	VESK_STRUCT(FAnimNode_ModifyCurveExtended, FAnimNode_Base)

	UPROPERTY(EditAnywhere, BlueprintReadWrite, EditFixedSize) FPoseLink SourcePose;
	UPROPERTY(EditAnywhere, BlueprintReadWrite, EditFixedSize) FPoseLink CurveOverridePose;
	// Name prefix of the overridden curves, letters compared without case; empty selects none.
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString CurveMask;
	// Clamped to 0 .. 1 when used (below 0 or not a number: 0).
	UPROPERTY(EditAnywhere, BlueprintReadWrite) float Alpha = 1.f;

	virtual void Initialize_AnyThread(const FAnimationInitializeContext& Context) override;
	virtual void CacheBones_AnyThread(const FAnimationCacheBonesContext& Context) override;
	virtual void Update_AnyThread(const FAnimationUpdateContext& Context) override;
	virtual void Evaluate_AnyThread(FPoseContext& Output) override;
};
