// The lip-sync module's own sequence builder: a blend-shape response becomes a
// face sequence through the pose asset and a fixed bone table.
#include "ATLAnimBoneCompressibleCodec.h"
#include "ATLSequenceBuilder.h"
#include "VeskAudioToLipsync.h"
#include "VeskAudioToLipsyncJson.h"
#include "VeskAudioToLipsyncSubsystem.h"

// The map is built by the lambda on the first call and lives until the program ends, so the
// returned reference stays valid for later callers.
const TMap<FString, FString>& FaceBoneNameTable()
{
	static const TMap<FString, FString> Table = [] {
		TMap<FString, FString> Map;
		Map.Add(TEXT("head01_bind"), TEXT("neck_01"));
		Map.Add(TEXT("r_eye_bind"), TEXT("FACIAL_R_Eye"));
		Map.Add(TEXT("l_eye_bind"), TEXT("FACIAL_L_Eye"));
		return Map;
	}();
	return Table;
}

UAnimSequence* FVeskATLResponse::BuildAnimSequence(const FVeskATLAnimInfo& InATLAnimInfo) const
{
	if (!IsValid(InATLAnimInfo.Skeleton))
	{
		return nullptr;
	}
	UPoseAsset* PoseAsset = InATLAnimInfo.PoseAsset;
	if (PoseAsset == nullptr)
	{
		UE_LOG(VeskAudioToLipsyncLog, Error,
			TEXT("PoseAsset needs to be loaded. If it is already loaded but still empty,first open the PoseAsset resource in the editor to ensure it is "
				 "loaded into memory, and then you can happily generate the mouth shape."));
		ensure(false);
		return nullptr;
	}
	// A pose asset that is set but no longer valid, or a reply without shape names, is refused
	// without a log line; only the null pointer above gets the loading hint.
	if (!IsValid(PoseAsset) || BlendShapesNames.Num() == 0)
	{
		return nullptr;
	}

	const TArray<FATLPoseCurve> PoseCurves = ATLSequenceBuilder::PoseCurvesOf(*PoseAsset, BlendShapesNames);

	FATLBuildOptions Options;
	Options.Skeleton = InATLAnimInfo.Skeleton;
	Options.InterpMode = InATLAnimInfo.InterpMode;
	Options.bInterpModeFirst = false;
	Options.bStickyLips = false;
	Options.bReportMissingNames = false;
	Options.BoneNameMap = FaceBoneNameTable();
	Options.Outer = InATLAnimInfo.Parent;
	Options.Name = InATLAnimInfo.Name;
	Options.BoneCodecClass = UATLAnimBoneCompressibleCodec::StaticClass();
	Options.LogCategory = &VeskAudioToLipsyncLog;

	FATLFrameSource Source;
	Source.FPS = FPS;
	Source.NumFrames = Frames.Num();
	Source.BlendShapesNames = &BlendShapesNames;
	Source.BonesNames = &BonesNames;
	// The accessors and name pointers read this response in place, so it must stay alive and
	// unchanged while Build runs.
	Source.NumBlendshapes = [this](int32 I) { return Frames[I].Blendshapes.Num(); };
	// The service sends percentages and the curves take fractions: 50 becomes 0.5. The product is
	// formed in double and narrowed to float once, while Percent below passes the value unscaled.
	Source.Weight = [this](int32 I, int32 K) { return float(Frames[I].Blendshapes[K] * 0.01); };
	Source.Percent = [this](int32 I, int32 K) { return float(Frames[I].Blendshapes[K]); };
	Source.NumBones = [this](int32 I) { return Frames[I].Bones.Num(); };
	Source.BoneEuler = [this](int32 I, int32 J) { return Frames[I].Bones[J].BoneValue; };
	return ATLSequenceBuilder::Build(Source, PoseCurves, Options);
}

UAnimSequence* CreateAnimSequenceFromJson(const FString& JsonText, const FVeskATLAnimInfo& Info)
{
	FVeskATLResponse Response;
	// The reader's outcome is not checked here: a text it cannot use, such as "garbage", ends in
	// the null that BuildAnimSequence returns.
	JsonToATLResponse(JsonText, Response);
	return Response.BuildAnimSequence(Info);
}
