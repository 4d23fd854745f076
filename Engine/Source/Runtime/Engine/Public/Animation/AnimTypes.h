// Stand-in for the engine's basic animation records: raw bone tracks, the
// track-to-bone table and the interpolation of a sequence.
#pragma once

#include "CoreMinimal.h"
#include "Math/Quat.h"
#include "Math/Vector.h"
#include "UObject/Class.h"

enum class EAnimInterpolationType : uint8
{
	Linear,
	Step,
};
VESK_ENUM(EAnimInterpolationType, Linear, Step)

// Keys of one bone, uncompressed; each array may have its own count.
struct FRawAnimSequenceTrack
{
	TArray<FVector3f> PosKeys;
	TArray<FQuat4f> RotKeys;
	TArray<FVector3f> ScaleKeys;
};

struct FTrackToSkeletonMap
{
	int32 BoneTreeIndex = INDEX_NONE;
	FTrackToSkeletonMap() = default;
	explicit FTrackToSkeletonMap(int32 InBoneTreeIndex) : BoneTreeIndex(InBoneTreeIndex) {}
};

// One (output transform, track) pair of a pose decompression.
struct BoneTrackPair
{
	int32 AtomIndex = 0;
	int32 TrackIndex = 0;
	BoneTrackPair() = default;
	BoneTrackPair(int32 InAtomIndex, int32 InTrackIndex) : AtomIndex(InAtomIndex), TrackIndex(InTrackIndex) {}
};
using BoneTrackArray = TArray<BoneTrackPair>;
