/*
 * Adapts a parsed ATL reply to ATLSequenceBuilder and returns the sequence it builds.
 * BuildPoseCurves picks the curves each blend shape drives, the options carry skeleton,
 * interpolation and bone settings, and the frame source lets the builder read the reply's frames
 * without copying them. The mapping types that steer this are registered for reflection here as
 * well.
 */
#include "AnimSequenceFactory.h"

#include "ATLSequenceBuilder.h"
#include "HAL/PlatformTime.h"
#include "VisemeSDKBoneCompressionCodec.h"

DEFINE_LOG_CATEGORY(LogVisemeSDKAnimSequenceFactory);

IMPLEMENT_VESK_CLASS(UVisemeSDKMappingsAsset, "/Script/VisemeSDK")
{
	VESK_PROPERTY(BlendShapeMappings);
}

IMPLEMENT_VESK_CLASS(UVisemeSDKBoneMappingAsset, "/Script/VisemeSDK")
{
	VESK_PROPERTY(BoneMappings);
}

IMPLEMENT_VESK_STRUCT(FATLMappingsInfo, "/Script/VisemeSDK")
{
	VESK_PROPERTY(PoseAsset);
	VESK_PROPERTY(MappingsAsset);
	VESK_PROPERTY(BoneMappingAsset);
	VESK_PROPERTY(bSetUpForMetahumans);
}

namespace
{
	// A valid mappings asset takes precedence over a pose asset. With neither, the list is empty
	// and the builder lets each shape drive the curve of its own name with weight 1.
	TArray<FATLPoseCurve> BuildPoseCurves(const FATLMappingsInfo& Mappings, const TArray<FString>& BlendShapesNames)
	{
		TArray<FATLPoseCurve> List;
		UVisemeSDKMappingsAsset* MappingsAsset = Mappings.GetMappingsAsset();
		UPoseAsset* PoseAsset = Mappings.GetPoseAsset();
		if (IsValid(MappingsAsset))
		{
			for (int32 K = 0; K < BlendShapesNames.Num(); ++K)
			{
				const FName Shape(BlendShapesNames[K]);
				FATLPoseCurve& Entry = List[List.AddDefaulted()];
				Entry.BlendShapeIndex = K;
				Entry.BlendShapeName = Shape;
				const FString* Mapped = MappingsAsset->BlendShapeMappings.Find(BlendShapesNames[K]);
				// A missing or empty mapping leaves the shape its own name. A shape mapped to
				// another name drives just that one curve, at full weight.
				if (Mapped && !Mapped->IsEmpty() && FName(*Mapped) != Shape)
				{
					Entry.BlendShapeName = FName(*Mapped);
				}
				Entry.AffectedCurveNames = {Entry.BlendShapeName};
				Entry.AffectedCurveWeights = {1.f};
			}
		}
		else if (IsValid(PoseAsset))
		{
			List = ATLSequenceBuilder::PoseCurvesOf(*PoseAsset, BlendShapesNames);
		}
		return List;
	}
}

UAnimSequence* FAnimSequenceFactory::CreateAnimSequence(USkeleton* Skeleton, int32 InterpMode, const FATLMappingsInfo& Mappings,
	const FVisemeSDKATLResponse* ATLOutput, FString& OutError, UObject* Outer, const FString& Name)
{
	if (!IsValid(Skeleton))
	{
		UE_LOG(LogVisemeSDKAnimSequenceFactory, Warning, TEXT("Can't create AnimSequence cause no skeleton was provided"));
		return nullptr;
	}
	check(ATLOutput != nullptr);
	const double Start = FPlatformTime::Seconds();

	const TArray<FATLPoseCurve> PoseCurves = BuildPoseCurves(Mappings, ATLOutput->BlendShapesNames);
	FATLBuildOptions Options;
	Options.Skeleton = Skeleton;
	// Clamped before the cast so that the enum holds a known value: -1 becomes 0, and anything too
	// large becomes RCIM_None.
	Options.InterpMode = ERichCurveInterpMode(FMath::Clamp(InterpMode, 0, int32(RCIM_None)));
	Options.bInterpModeFirst = true;
	Options.bStickyLips = Mappings.IsSetUpForMetahumans();
	Options.bReportMissingNames = true;
	if (IsValid(Mappings.GetBoneMappingAsset()))
	{
		Options.BoneNameMap = Mappings.GetBoneMappingAsset()->BoneMappings;
	}
	Options.Outer = Outer;
	Options.Name = Name;
	// Pack checks that this class derives from URawTrackBoneCompressionCodec.
	Options.BoneCodecClass = UVisemeSDKBoneCompressionCodec::StaticClass();
	Options.LogCategory = &LogVisemeSDKAnimSequenceFactory;

	const TArray<FVisemeSDKATLFrame>& Frames = ATLOutput->Frames;
	// The source holds pointers and lambdas that refer to ATLOutput, so it must not outlive the
	// reply; Build uses it only during the call.
	FATLFrameSource Source;
	Source.FPS = ATLOutput->FPS;
	Source.NumFrames = Frames.Num();
	Source.BlendShapesNames = &ATLOutput->BlendShapesNames;
	Source.BonesNames = &ATLOutput->BonesNames;
	Source.NumBlendshapes = [&Frames](int32 I) { return Frames[I].Blendshapes.Num(); };
	// The reply holds percentages: 50 becomes a weight of 0.5. Percent below hands out the raw
	// value, which the builder scales itself for the sticky-lips rule.
	Source.Weight = [&Frames](int32 I, int32 K) { return Frames[I].Blendshapes[K] * 0.01f; };
	Source.Percent = [&Frames](int32 I, int32 K) { return Frames[I].Blendshapes[K]; };
	Source.NumBones = [&Frames](int32 I) { return Frames[I].Bones.Num(); };
	Source.BoneEuler = [&Frames](int32 I, int32 J) { return Frames[I].Bones[J]; };

	UAnimSequence* Sequence = ATLSequenceBuilder::Build(Source, PoseCurves, Options);
	UE_LOG(LogVisemeSDKAnimSequenceFactory, Log, TEXT("Creating AnimSequence took %f seconds to complete"), FPlatformTime::Seconds() - Start);
	return Sequence;
}

UAnimSequence* FAnimSequenceFactory::CreateAnimSequence(USkeleton* Skeleton, int32 InterpMode, const FATLMappingsInfo& Mappings,
	const FVisemeSDKATLResponse* ATLOutput, const FString& Name, UObject* Outer, const FString& Path)
{
	FString Unused;
	// Passing the non-const Unused selects the overload with OutError. A const string or a
	// temporary in its place would match this overload again and recurse without end.
	return CreateAnimSequence(Skeleton, InterpMode, Mappings, ATLOutput, Unused, Outer, Name);
}
