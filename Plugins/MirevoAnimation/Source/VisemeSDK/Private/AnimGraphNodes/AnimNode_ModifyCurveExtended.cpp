/*
 * Blends selected curves of a second pose over those of a source pose; bones and custom attributes
 * come from the source alone. Both inputs go through initialisation, bone caching, update and
 * evaluation in the same order. Evaluation then moves each enabled source curve whose name starts
 * with CurveMask, ignoring case, towards the override by Alpha.
 */
#include "AnimNode_ModifyCurveExtended.h"
#include "Animation/Skeleton.h"

IMPLEMENT_VESK_STRUCT(FAnimNode_ModifyCurveExtended, "/Script/VisemeSDK")
{
	VESK_PROPERTY(SourcePose, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(CurveOverridePose, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(CurveMask, CPF_Edit | CPF_BlueprintVisible);
	VESK_PROPERTY(Alpha, CPF_Edit | CPF_BlueprintVisible);
}

void FAnimNode_ModifyCurveExtended::Initialize_AnyThread(const FAnimationInitializeContext& Context)
{
	DECLARE_SCOPE_HIERARCHICAL_COUNTER_ANIMNODE(Initialize_AnyThread);
	FAnimNode_Base::Initialize_AnyThread(Context);
	SourcePose.Initialize(Context);
	CurveOverridePose.Initialize(Context);
}

void FAnimNode_ModifyCurveExtended::CacheBones_AnyThread(const FAnimationCacheBonesContext& Context)
{
	DECLARE_SCOPE_HIERARCHICAL_COUNTER_ANIMNODE(CacheBones_AnyThread);
	FAnimNode_Base::CacheBones_AnyThread(Context);
	SourcePose.CacheBones(Context);
	CurveOverridePose.CacheBones(Context);
}

void FAnimNode_ModifyCurveExtended::Update_AnyThread(const FAnimationUpdateContext& Context)
{
	DECLARE_SCOPE_HIERARCHICAL_COUNTER_ANIMNODE(Update_AnyThread);
	SourcePose.Update(Context);
	CurveOverridePose.Update(Context);
	// A pin bound to Alpha is refreshed after both children.
	GetEvaluateGraphExposedInputs().Execute(Context);
}

void FAnimNode_ModifyCurveExtended::Evaluate_AnyThread(FPoseContext& Output)
{
	DECLARE_SCOPE_HIERARCHICAL_COUNTER_ANIMNODE(Evaluate_AnyThread);
	// Each child evaluates into a context of its own, so the second evaluation cannot overwrite
	// the result of the first.
	FPoseContext SourceData(Output);
	SourcePose.Evaluate(SourceData);
	FPoseContext OverrideData(Output);
	CurveOverridePose.Evaluate(OverrideData);

	Output.Pose.CopyBonesFrom(SourceData.Pose);
	Output.Curve.CopyFrom(SourceData.Curve);
	Output.CustomAttributes.CopyFrom(SourceData.CustomAttributes);

	const USkeleton* Skeleton = Output.AnimInstanceProxy ? Output.AnimInstanceProxy->GetSkeleton() : nullptr;
	const FSmartNameMapping* Names = Skeleton ? Skeleton->GetSmartNameContainer(USkeleton::AnimCurveMappingName) : nullptr;
	checkf(Names != nullptr, TEXT("Skeleton should always have smart name container"));

	// !(Alpha > 0) also catches a NaN.
	const float A = !(Alpha > 0.f) ? 0.f : FMath::Min(Alpha, 1.f);
	// Without a mask no curve is selected, and the output stays the copy of the source made above.
	if (CurveMask.IsEmpty())
	{
		return;
	}
	for (int32 Index = 0; Index < Names->GetNumNames(); ++Index)
	{
		const FName Name = Names->GetName(SmartName::UID_Type(Index));
		const SmartName::UID_Type Uid = Names->FindUID(Name);
		if (Uid == SmartName::MaxUID || !Name.ToString().StartsWith(CurveMask, ESearchCase::IgnoreCase))
		{
			continue;
		}
		const float O = OverrideData.Curve.Get(Uid);
		const float S = Output.Curve.Get(Uid);
		// Only curves enabled in the source are written, so a curve that just the override pose
		// has is not added to the output.
		if (Output.Curve.IsEnabled(Uid))
		{
			// With S = 0.2, O = 0.8 and A = 0.5 the result is 0.5; A = 0 keeps the source value
			// and A = 1 gives the override.
			Output.Curve.Set(Uid, S + (O - S) * A);
		}
	}
}
