// Stand-in for the engine's compressed animation data: the curve byte stream
// with its codec and names, the bone codec with its data and track table, and
// the codec base classes that read them.
#pragma once

#include "Animation/AnimCurveTypes.h"
#include "Animation/AnimTypes.h"
#include "Math/Transform.h"
#include "Templates/UniquePtr.h"
#include "UObject/Object.h"

class UAnimSequence;
class UAnimBoneCompressionCodec;
class UAnimCurveCompressionCodec;

// What a bone codec keeps per sequence.
struct ICompressedAnimData
{
	virtual ~ICompressedAnimData() = default;
	int32 CompressedNumberOfKeys = 0;
};

// The engine's standard compressed bone data: offsets into one byte stream.
struct FUECompressedAnimData : ICompressedAnimData
{
	TArray<int32> CompressedTrackOffsets;
	TArray<int32> CompressedScaleOffsets;
	TArray<uint8> CompressedByteStream;
};

struct FCompressedAnimSequence
{
	TArray<FTrackToSkeletonMap> CompressedTrackToSkeletonMapTable;
	TArray<FSmartName> CompressedCurveNames;
	TArray<uint8> CompressedCurveByteStream;
	UAnimCurveCompressionCodec* CurveCompressionCodec = nullptr;
	UAnimBoneCompressionCodec* BoneCompressionCodec = nullptr;
	TUniquePtr<ICompressedAnimData> CompressedDataStructure;
};

// What a bone codec is asked with: where in the sequence to sample.
struct FAnimSequenceDecompressionContext
{
	FAnimSequenceDecompressionContext(float InSequenceLength, EAnimInterpolationType InInterpolation, const ICompressedAnimData* InData)
		: SequenceLength(InSequenceLength), Interpolation(InInterpolation), CompressedAnimData(InData)
	{
	}
	// Time over the play length, clamped to 0..1 (0 for a sequence without length).
	void Seek(float SampleAtTime)
	{
		Time = SampleAtTime;
		RelativePos = SequenceLength > 0.f ? FMath::Clamp(SampleAtTime / SequenceLength, 0.f, 1.f) : 0.f;
	}
	float GetRelativePosition() const { return RelativePos; }

	float SequenceLength = 0.f;
	EAnimInterpolationType Interpolation = EAnimInterpolationType::Linear;
	const ICompressedAnimData* CompressedAnimData = nullptr;
	float Time = 0.f;
	float RelativePos = 0.f;
};

UCLASS(abstract)
class UAnimBoneCompressionCodec : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UAnimBoneCompressionCodec, UObject)

public:
	// The codec that reads data tagged with DDCHandle: this one by default.
	virtual UAnimBoneCompressionCodec* GetCodec(const FString& DDCHandle);
	virtual TUniquePtr<ICompressedAnimData> AllocateAnimData() const;
	// Endian conversion of the serialized form.
	virtual void ByteSwapIn(ICompressedAnimData& AnimData, TArray<uint8>& Bytes) const;
	virtual void ByteSwapOut(ICompressedAnimData& AnimData, TArray<uint8>& Bytes) const;
	// Fills the rotation, translation and scale of the listed output transforms.
	virtual void DecompressPose(FAnimSequenceDecompressionContext& DecompContext, const BoneTrackArray& RotationPairs,
		const BoneTrackArray& TranslationPairs, const BoneTrackArray& ScalePairs, TArray<FTransform>& OutAtoms) const;
	virtual void DecompressBone(FAnimSequenceDecompressionContext& DecompContext, int32 TrackIndex, FTransform& OutAtom) const;
};

UCLASS()
class UAnimBoneCompressionSettings : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UAnimBoneCompressionSettings, UObject)

public:
	UPROPERTY() TArray<UAnimBoneCompressionCodec*> Codecs;
};

UCLASS(abstract)
class UAnimCurveCompressionCodec : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UAnimCurveCompressionCodec, UObject)

public:
	// The value of curve CurveIndex (an index into CompressedCurveNames) at CurrentTime.
	virtual float DecompressCurve(const FCompressedAnimSequence& AnimSeq, int32 CurveIndex, float CurrentTime) const;
};

// Reads a curve byte stream of 12-byte descriptors (format, key time format,
// pre and post extrapolation, value or key count, key data offset), one per
// curve, followed by the key data of every curve (see Curves/RichCurve.h).
UCLASS()
class UAnimCurveCompressionCodec_CompressedRichCurve : public UAnimCurveCompressionCodec
{
	GENERATED_BODY()
	VESK_CLASS(UAnimCurveCompressionCodec_CompressedRichCurve, UAnimCurveCompressionCodec)

public:
	virtual float DecompressCurve(const FCompressedAnimSequence& AnimSeq, int32 CurveIndex, float CurrentTime) const override;

	static constexpr int32 DescriptorSize = 12;
};

UCLASS()
class UAnimCurveCompressionSettings : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UAnimCurveCompressionSettings, UObject)

public:
	UPROPERTY() UAnimCurveCompressionCodec* Codec = nullptr;
};

struct FAnimationUtils
{
	// The engine's default curve compression settings (a compressed-rich-curve codec), made and rooted on first use.
	static UAnimCurveCompressionSettings* GetDefaultAnimationCurveCompressionSettings();
};
