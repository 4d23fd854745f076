// Stand-in for the engine's animation assets: a sequence for a skeleton with
// its play length and compressed data, sampled for curves and bone poses.
#pragma once

#include "Animation/AnimCompressionTypes.h"
#include "Animation/Skeleton.h"

UCLASS(abstract)
class UAnimationAsset : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UAnimationAsset, UObject)

public:
	void SetSkeleton(USkeleton* NewSkeleton) { Skeleton = NewSkeleton; }
	USkeleton* GetSkeleton() const { return Skeleton; }

	UPROPERTY() USkeleton* Skeleton = nullptr;
};

UCLASS(abstract)
class UAnimSequenceBase : public UAnimationAsset
{
	GENERATED_BODY()
	VESK_CLASS(UAnimSequenceBase, UAnimationAsset)

public:
	virtual float GetPlayLength() const { return SequenceLength; }

	// Seconds.
	UPROPERTY() float SequenceLength = 0.f;
};

UCLASS()
class UAnimSequence : public UAnimSequenceBase
{
	GENERATED_BODY()
	VESK_CLASS(UAnimSequence, UAnimSequenceBase)

public:
	UPROPERTY() EAnimInterpolationType Interpolation = EAnimInterpolationType::Linear;
	UPROPERTY() UAnimBoneCompressionSettings* BoneCompressionSettings = nullptr;
	UPROPERTY() UAnimCurveCompressionSettings* CurveCompressionSettings = nullptr;
	FCompressedAnimSequence CompressedData;

	// The value of a compressed curve at Time; DefaultValue when the sequence has no such curve.
	float EvaluateCurveData(const FName& CurveName, float Time, float DefaultValue = 0.f) const;
	// Every compressed curve's value at Time, by name in stream order.
	TArray<TPair<FName, float>> EvaluateCurves(float Time) const;
	// The local-space pose at Time, one transform per bone of the skeleton:
	// the reference pose with every tracked bone taken from the bone codec.
	bool GetBonePose(float Time, TArray<FTransform>& OutPose) const;

	static void AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector);
};
