// Bone codecs of face sequences built at run time: the tracks stay raw and are
// sampled by relative position. One implementation serves the vendor module's
// codec and the client lip-sync module's codec.
#pragma once

#include "Animation/AnimCompressionTypes.h"

UCLASS(abstract)
class URawTrackBoneCompressionCodec : public UAnimBoneCompressionCodec
{
	GENERATED_BODY()
	VESK_CLASS(URawTrackBoneCompressionCodec, UAnimBoneCompressionCodec)

public:
	// Track t belongs to entry t of the sequence's track-to-skeleton table.
	TArray<FRawAnimSequenceTrack> RawTracks;
	// Keys per track: the frame count plus one.
	int32 NumberOfKeys = 0;

	virtual UAnimBoneCompressionCodec* GetCodec(const FString& DDCHandle) override { return this; }
	virtual TUniquePtr<ICompressedAnimData> AllocateAnimData() const override;
	// The data is never serialized, so there is nothing to swap.
	virtual void ByteSwapIn(ICompressedAnimData& AnimData, TArray<uint8>& Bytes) const override;
	virtual void ByteSwapOut(ICompressedAnimData& AnimData, TArray<uint8>& Bytes) const override;
	virtual void DecompressPose(FAnimSequenceDecompressionContext& DecompContext, const BoneTrackArray& RotationPairs,
		const BoneTrackArray& TranslationPairs, const BoneTrackArray& ScalePairs, TArray<FTransform>& OutAtoms) const override;
	virtual void DecompressBone(FAnimSequenceDecompressionContext& DecompContext, int32 TrackIndex, FTransform& OutAtom) const override;

	// Key indices and blend factor for relative position P over K keys.
	struct FKeySample
	{
		int32 Index0 = 0;
		int32 Index1 = 0;
		float Alpha = 0.f;
	};
	static FKeySample SampleKeys(float RelativePos, int32 NumKeys, EAnimInterpolationType Interpolation);
	static FVector SamplePosition(const TArray<FVector3f>& Keys, float RelativePos, EAnimInterpolationType Interpolation);
	static FQuat SampleRotation(const TArray<FQuat4f>& Keys, float RelativePos, EAnimInterpolationType Interpolation);
};

UCLASS()
class UVisemeSDKBoneCompressionCodec : public URawTrackBoneCompressionCodec
{
	GENERATED_BODY()
	VESK_CLASS(UVisemeSDKBoneCompressionCodec, URawTrackBoneCompressionCodec)
};
