/*
 * Samples compressed animation data at a given time. UAnimSequence holds the compressed data and
 * passes the decoding to its curve and bone codecs, falling back to default values or the
 * reference pose when a codec is absent. The base codecs decode nothing, while the rich curve
 * codec finds a curve's record in a byte stream, checks its bounds and evaluates it. Curve index
 * ties the parts together: the position of a name in CompressedCurveNames is also the position of
 * its record in the stream.
 */
#include "Animation/AnimSequence.h"

#include "UObject/GarbageCollection.h"
#include "UObject/UObjectGlobals.h"

#include <cstring>

IMPLEMENT_VESK_CLASS(UAnimationAsset, "/Script/Engine")
{
	VESK_PROPERTY(Skeleton);
}

IMPLEMENT_VESK_CLASS(UAnimSequenceBase, "/Script/Engine")
{
	VESK_PROPERTY(SequenceLength);
}

IMPLEMENT_VESK_CLASS(UAnimSequence, "/Script/Engine")
{
	VESK_PROPERTY(Interpolation);
	VESK_PROPERTY(BoneCompressionSettings);
	VESK_PROPERTY(CurveCompressionSettings);
}

IMPLEMENT_VESK_CLASS(UAnimBoneCompressionCodec, "/Script/Engine") {}
IMPLEMENT_VESK_CLASS(UAnimBoneCompressionSettings, "/Script/Engine")
{
	VESK_PROPERTY(Codecs);
}
IMPLEMENT_VESK_CLASS(UAnimCurveCompressionCodec, "/Script/Engine") {}
IMPLEMENT_VESK_CLASS(UAnimCurveCompressionCodec_CompressedRichCurve, "/Script/Engine") {}
IMPLEMENT_VESK_CLASS(UAnimCurveCompressionSettings, "/Script/Engine")
{
	VESK_PROPERTY(Codec);
}

void UAnimSequence::AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector)
{
	Super::AddReferencedObjects(InThis, Collector);
	UAnimSequence* This = static_cast<UAnimSequence*>(InThis);
	// The codecs sit inside CompressedData and are not among the registered properties above, so
	// they are reported here by hand; otherwise garbage collection could free them while the
	// sequence still uses them.
	Collector.AddReferencedObject(This->CompressedData.CurveCompressionCodec, This);
	Collector.AddReferencedObject(This->CompressedData.BoneCompressionCodec, This);
}

// DefaultValue covers only a missing codec or an unknown name. A curve that is found but cannot be
// decoded returns whatever the codec gives, which is 0 for the codecs here.
float UAnimSequence::EvaluateCurveData(const FName& CurveName, float Time, float DefaultValue) const
{
	if (CompressedData.CurveCompressionCodec == nullptr)
	{
		return DefaultValue;
	}
	for (int32 i = 0; i < CompressedData.CompressedCurveNames.Num(); ++i)
	{
		if (CompressedData.CompressedCurveNames[i].DisplayName == CurveName)
		{
			return CompressedData.CurveCompressionCodec->DecompressCurve(CompressedData, i, Time);
		}
	}
	return DefaultValue;
}

TArray<TPair<FName, float>> UAnimSequence::EvaluateCurves(float Time) const
{
	TArray<TPair<FName, float>> Result;
	if (CompressedData.CurveCompressionCodec != nullptr)
	{
		for (int32 i = 0; i < CompressedData.CompressedCurveNames.Num(); ++i)
		{
			Result.Add(TPair<FName, float>(CompressedData.CompressedCurveNames[i].DisplayName, CompressedData.CurveCompressionCodec->DecompressCurve(CompressedData, i, Time)));
		}
	}
	return Result;
}

// Returns false only without a skeleton. The output starts as the full reference pose and the
// codec then overwrites the bones that have tracks, so a sequence without bone data still succeeds
// and gives the reference pose.
bool UAnimSequence::GetBonePose(float Time, TArray<FTransform>& OutPose) const
{
	if (Skeleton == nullptr)
	{
		return false;
	}
	OutPose = Skeleton->GetReferenceSkeleton().GetRefBonePose();
	if (CompressedData.BoneCompressionCodec == nullptr || !CompressedData.CompressedDataStructure)
	{
		return true;
	}
	BoneTrackArray Pairs;
	for (int32 Track = 0; Track < CompressedData.CompressedTrackToSkeletonMapTable.Num(); ++Track)
	{
		const int32 Bone = CompressedData.CompressedTrackToSkeletonMapTable[Track].BoneTreeIndex;
		// Tracks mapped to a bone index outside this skeleton are left out, so the codec is not
		// asked to write past the end of OutPose.
		if (OutPose.IsValidIndex(Bone))
		{
			Pairs.Add(BoneTrackPair(Bone, Track));
		}
	}
	FAnimSequenceDecompressionContext Context(GetPlayLength(), Interpolation, CompressedData.CompressedDataStructure.Get());
	Context.Seek(Time);
	// One list serves rotation, translation and scale, so every mapped track is offered for all
	// three.
	CompressedData.BoneCompressionCodec->DecompressPose(Context, Pairs, Pairs, Pairs, OutPose);
	return true;
}

UAnimBoneCompressionCodec* UAnimBoneCompressionCodec::GetCodec(const FString& DDCHandle)
{
	// The handle is not looked at; a plain codec answers any handle with itself.
	return this;
}

TUniquePtr<ICompressedAnimData> UAnimBoneCompressionCodec::AllocateAnimData() const
{
	return MakeUnique<FUECompressedAnimData>();
}

void UAnimBoneCompressionCodec::ByteSwapIn(ICompressedAnimData& AnimData, TArray<uint8>& Bytes) const {}
void UAnimBoneCompressionCodec::ByteSwapOut(ICompressedAnimData& AnimData, TArray<uint8>& Bytes) const {}
// Leaves OutAtoms untouched, so GetBonePose with this base codec returns the reference pose.
void UAnimBoneCompressionCodec::DecompressPose(FAnimSequenceDecompressionContext& DecompContext, const BoneTrackArray& RotationPairs,
	const BoneTrackArray& TranslationPairs, const BoneTrackArray& ScalePairs, TArray<FTransform>& OutAtoms) const
{
}
void UAnimBoneCompressionCodec::DecompressBone(FAnimSequenceDecompressionContext& DecompContext, int32 TrackIndex, FTransform& OutAtom) const {}

float UAnimCurveCompressionCodec::DecompressCurve(const FCompressedAnimSequence& AnimSeq, int32 CurveIndex, float CurrentTime) const
{
	return 0.f;
}

float UAnimCurveCompressionCodec_CompressedRichCurve::DecompressCurve(const FCompressedAnimSequence& AnimSeq, int32 CurveIndex, float CurrentTime) const
{
	const TArray<uint8>& Stream = AnimSeq.CompressedCurveByteStream;
	// Fixed-size records sit at the front of the stream, so curve 2 starts at 2 * DescriptorSize.
	// The index is widened before multiplying so a large one cannot overflow.
	const int64 DescriptorAt = int64(CurveIndex) * DescriptorSize;
	if (CurveIndex < 0 || DescriptorAt + DescriptorSize > Stream.Num())
	{
		return 0.f;
	}
	const uint8* Descriptor = Stream.GetData() + DescriptorAt;
	FCompressedRichCurve::FConstantValueNumKeys ValueOrCount;
	// Bytes 0 to 3 hold the format, key time format and two extrapolation modes, 4 to 7 a constant
	// value or a key count, and 8 to 11 the key offset. memcpy is used because the stream promises
	// no alignment.
	std::memcpy(&ValueOrCount, Descriptor + 4, 4);
	int32 KeysOffset = 0;
	std::memcpy(&KeysOffset, Descriptor + 8, 4);
	const ERichCurveCompressionFormat Format = ERichCurveCompressionFormat(Descriptor[0]);
	// Only these formats read key data; for the others the four-byte field is not a key count and
	// the key pointer passed on is null.
	const bool bHasKeys = Format == RCCF_Linear || Format == RCCF_Cubic || Format == RCCF_Mixed;
	// A damaged stream must not send the reader outside it.
	if (bHasKeys)
	{
		const int64 NumKeys = ValueOrCount.NumKeys;
		const int64 Needed = FCompressedRichCurve::GetKeyDataSize(Format, NumKeys);
		// The offset counts from the start of the whole stream: keys at 100 needing 40 bytes
		// require a stream of at least 140. The sum is done in 64 bits so it cannot wrap.
		if (NumKeys <= 0 || KeysOffset < 0 || int64(KeysOffset) + Needed > Stream.Num())
		{
			return 0.f;
		}
	}
	return FCompressedRichCurve::StaticEval(Format, ERichCurveKeyTimeCompressionFormat(Descriptor[1]), ERichCurveExtrapolation(Descriptor[2]),
		ERichCurveExtrapolation(Descriptor[3]), ValueOrCount, bHasKeys ? Stream.GetData() + KeysOffset : nullptr, CurrentTime, 0.f);
}

UAnimCurveCompressionSettings* FAnimationUtils::GetDefaultAnimationCurveCompressionSettings()
{
	// Built on the first call and shared by later ones.
	static UAnimCurveCompressionSettings* Settings = []
	{
		UAnimCurveCompressionSettings* Made = NewObject<UAnimCurveCompressionSettings>(GetTransientPackage(), FName(TEXT("DefaultCurveCompressionSettings")));
		Made->Codec = NewObject<UAnimCurveCompressionCodec_CompressedRichCurve>(Made, FName(TEXT("CompressedRichCurve")));
		// The collector does not see a function's static pointer, so rooting is what keeps the
		// settings alive; the codec stays alive through their Codec property.
		Made->AddToRoot();
		return Made;
	}();
	return Settings;
}
