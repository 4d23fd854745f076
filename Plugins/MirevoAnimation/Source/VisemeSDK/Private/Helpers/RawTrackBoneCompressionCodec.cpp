/*
 * Turns uncompressed per-bone keyframe tracks into transforms for a relative position in the
 * sequence. SampleKeys picks the two neighbouring keys and a blend weight, SamplePosition and
 * SampleRotation blend those keys, and DecompressPose and DecompressBone write the results into
 * the caller's transforms. The keys are read straight from RawTracks, which the decompression
 * methods do not change.
 */
#include "VisemeSDKBoneCompressionCodec.h"

#include <cmath>

IMPLEMENT_VESK_CLASS(URawTrackBoneCompressionCodec, "/Script/VisemeSDK") {}
IMPLEMENT_VESK_CLASS(UVisemeSDKBoneCompressionCodec, "/Script/VisemeSDK") {}

TUniquePtr<ICompressedAnimData> URawTrackBoneCompressionCodec::AllocateAnimData() const
{
	// Carries only the key count; the keys themselves stay in RawTracks on the codec. The caller
	// owns the returned object.
	TUniquePtr<FUECompressedAnimData> Data = MakeUnique<FUECompressedAnimData>();
	Data->CompressedNumberOfKeys = NumberOfKeys;
	return Data;
}

void URawTrackBoneCompressionCodec::ByteSwapIn(ICompressedAnimData& AnimData, TArray<uint8>& Bytes) const
{
	// The ensure reports the call and execution goes on, so both arguments come back untouched.
	ensureMsgf(false, TEXT("Run-time face sequences are never serialized"));
}

void URawTrackBoneCompressionCodec::ByteSwapOut(ICompressedAnimData& AnimData, TArray<uint8>& Bytes) const
{
	ensureMsgf(false, TEXT("Run-time face sequences are never serialized"));
}

// Maps a position to a key pair. With 5 keys and position 0.6, X is 0.6 * 4 = 2.4, giving keys 2
// and 3 with a weight of 0.4; Step interpolation makes the weight 0 and so holds key 2.
URawTrackBoneCompressionCodec::FKeySample URawTrackBoneCompressionCodec::SampleKeys(float RelativePos, int32 NumKeys, EAnimInterpolationType Interpolation)
{
	FKeySample Sample;
	// Written as a negated comparison so that NaN also ends here instead of reaching the integer
	// cast below.
	if (NumKeys < 2 || !(RelativePos > 0.f))
	{
		return Sample;
	}
	if (RelativePos >= 1.f)
	{
		Sample.Index0 = Sample.Index1 = NumKeys - 1;
		return Sample;
	}
	const float X = RelativePos * float(NumKeys - 1);
	const float Floor = std::floor(X);
	// The product can round up to the last index even though the position is below 1, so both
	// indices are capped to stay inside the key array.
	Sample.Index0 = FMath::Min(int32(Floor), NumKeys - 1);
	Sample.Index1 = FMath::Min(Sample.Index0 + 1, NumKeys - 1);
	Sample.Alpha = Interpolation == EAnimInterpolationType::Step ? 0.f : X - Floor;
	return Sample;
}

FVector URawTrackBoneCompressionCodec::SamplePosition(const TArray<FVector3f>& Keys, float RelativePos, EAnimInterpolationType Interpolation)
{
	// Without this return, the code below would index an array that has no keys.
	if (Keys.Num() == 0)
	{
		return FVector(0, 0, 0);
	}
	const FKeySample S = SampleKeys(RelativePos, Keys.Num(), Interpolation);
	const FVector A(Keys[S.Index0]);
	const FVector B(Keys[S.Index1]);
	return A + (B - A) * double(S.Alpha);
}

FQuat URawTrackBoneCompressionCodec::SampleRotation(const TArray<FQuat4f>& Keys, float RelativePos, EAnimInterpolationType Interpolation)
{
	if (Keys.Num() == 0)
	{
		return FQuat::Identity();
	}
	const FKeySample S = SampleKeys(RelativePos, Keys.Num(), Interpolation);
	return FQuat::Slerp(FQuat(Keys[S.Index0]), FQuat(Keys[S.Index1]), double(S.Alpha));
}

void URawTrackBoneCompressionCodec::DecompressPose(FAnimSequenceDecompressionContext& DecompContext, const BoneTrackArray& RotationPairs,
	const BoneTrackArray& TranslationPairs, const BoneTrackArray& ScalePairs, TArray<FTransform>& OutAtoms) const
{
	const float P = DecompContext.GetRelativePosition();
	const EAnimInterpolationType Interp = DecompContext.Interpolation;
	for (const BoneTrackPair& Pair : RotationPairs)
	{
		// TrackIndex selects the source keys and AtomIndex the output slot. A pair with either
		// index out of range is skipped, leaving that transform's rotation as the caller passed
		// it.
		if (RawTracks.IsValidIndex(Pair.TrackIndex) && OutAtoms.IsValidIndex(Pair.AtomIndex))
		{
			OutAtoms[Pair.AtomIndex].SetRotation(SampleRotation(RawTracks[Pair.TrackIndex].RotKeys, P, Interp));
		}
	}
	for (const BoneTrackPair& Pair : TranslationPairs)
	{
		if (RawTracks.IsValidIndex(Pair.TrackIndex) && OutAtoms.IsValidIndex(Pair.AtomIndex))
		{
			OutAtoms[Pair.AtomIndex].SetTranslation(SamplePosition(RawTracks[Pair.TrackIndex].PosKeys, P, Interp));
		}
	}
	for (const BoneTrackPair& Pair : ScalePairs)
	{
		if (RawTracks.IsValidIndex(Pair.TrackIndex) && OutAtoms.IsValidIndex(Pair.AtomIndex))
		{
			OutAtoms[Pair.AtomIndex].SetScale3D(SamplePosition(RawTracks[Pair.TrackIndex].ScaleKeys, P, Interp));
		}
	}
}

void URawTrackBoneCompressionCodec::DecompressBone(FAnimSequenceDecompressionContext& DecompContext, int32 TrackIndex, FTransform& OutAtom) const
{
	// An unknown track leaves OutAtom exactly as the caller passed it.
	if (!RawTracks.IsValidIndex(TrackIndex))
	{
		return;
	}
	const float P = DecompContext.GetRelativePosition();
	const FRawAnimSequenceTrack& Track = RawTracks[TrackIndex];
	OutAtom.SetTranslation(SamplePosition(Track.PosKeys, P, DecompContext.Interpolation));
	OutAtom.SetRotation(SampleRotation(Track.RotKeys, P, DecompContext.Interpolation));
	OutAtom.SetScale3D(SamplePosition(Track.ScaleKeys, P, DecompContext.Interpolation));
}
