// The one road from lip-sync frames to a packed face sequence, shared by the
// vendor module's factory and the client lip-sync module's fallback builder:
// curve keys per frame, bone tracks ending on the reference pose, and the
// run-time packing of curves and tracks.
#pragma once

#include "Animation/AnimSequence.h"
#include "Animation/PoseAsset.h"
#include "Curves/RichCurve.h"
#include "Logging/LogCategory.h"
#include "Templates/Function.h"

class URawTrackBoneCompressionCodec;

// How one blend shape feeds the skeleton's curves.
struct FATLPoseCurve
{
	FName BlendShapeName;
	int32 BlendShapeIndex = INDEX_NONE;
	TArray<FName> AffectedCurveNames;
	TArray<float> AffectedCurveWeights;
};

// The frames, seen through accessors so both response types can be read.
struct FATLFrameSource
{
	int32 FPS = 0;
	int32 NumFrames = 0;
	const TArray<FString>* BlendShapesNames = nullptr;
	const TArray<FString>* BonesNames = nullptr;
	TFunction<int32(int32 Frame)> NumBlendshapes;
	// The weight of blend shape K in frame Frame as a fraction (percent times 0.01).
	TFunction<float(int32 Frame, int32 K)> Weight;
	// The raw percent value (the sticky-lips rule reads it).
	TFunction<float(int32 Frame, int32 K)> Percent;
	TFunction<int32(int32 Frame)> NumBones;
	TFunction<FVector(int32 Frame, int32 J)> BoneEuler;
};

struct FATLBuildOptions
{
	USkeleton* Skeleton = nullptr;
	ERichCurveInterpMode InterpMode = RCIM_Linear;
	// The order in which a key's modes are set: interpolation first (the vendor
	// factory) or last (the fallback builder); each set recomputes tangents.
	bool bInterpModeFirst = true;
	bool bStickyLips = false;
	// Warn once per frame when blend shape 0 names no curve of the skeleton;
	// say at Verbose which accumulated curves the skeleton lacks.
	bool bReportMissingNames = false;
	// Service bone name to skeleton bone name; keys ignore case.
	TMap<FString, FString> BoneNameMap;
	UObject* Outer = nullptr;
	FString Name;
	// The class of the bone codec the packing creates.
	UClass* BoneCodecClass = nullptr;
	// Where the builder's lines go.
	const FLogCategoryBase* LogCategory = nullptr;
};

namespace ATLSequenceBuilder
{
	// The twenty sticky-lips curves of the MetaHuman face rig and their factors.
	const TArray<TPair<FName, float>>& StickyLipsCurves();

	// How each blend shape feeds the curves through PoseAsset: the positive
	// curve values of the pose of its name, or its own curve at weight 1 when
	// no pose has its name.
	TArray<FATLPoseCurve> PoseCurvesOf(const UPoseAsset& PoseAsset, const TArray<FString>& BlendShapesNames);

	// Builds and packs a new sequence, or null with a Warning when the frames
	// cannot make one: no valid skeleton, no curve container on it, a frame rate
	// of 0 or below, no frames. Missing values of a frame are skipped with one
	// Warning; a frame whose bone values do not match the bone names keeps the
	// previous bone keys (so no value lands on another bone's name).
	UAnimSequence* Build(const FATLFrameSource& Frames, const TArray<FATLPoseCurve>& PoseCurves, const FATLBuildOptions& Options);

	// Fills a new sequence's compressed data: curves in the compressed-rich-curve
	// byte layout with the default curve codec, bone tracks in a new codec of
	// CodecClass held by new bone compression settings.
	void Pack(UAnimSequence* Sequence, int32 NumFrames, float PlayLength, const FRawCurveTracks& Curves,
		const TArray<TPair<FName, FRawAnimSequenceTrack>>& Tracks, UClass* CodecClass);
}
