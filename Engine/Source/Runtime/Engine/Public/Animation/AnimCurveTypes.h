// Stand-in for the engine's raw animation curves: float curves named by smart name.
#pragma once

#include "Animation/SmartName.h"
#include "Curves/RichCurve.h"

enum EAnimAssetCurveFlags
{
	AACF_DriveMorphTarget_DEPRECATED = 0x00000001,
	AACF_DriveAttribute_DEPRECATED = 0x00000002,
	AACF_Editable = 0x00000004,
	AACF_DefaultCurve = AACF_Editable,
};

enum ERawCurveTrackTypes
{
	RCT_Float,
	RCT_Vector,
	RCT_Transform,
};

struct FAnimCurveBase
{
	FSmartName Name;
	int32 CurveTypeFlags = 0;
	void SetName(const FSmartName& InName) { Name = InName; }
};

struct FFloatCurve : FAnimCurveBase
{
	FRichCurve FloatCurve;
	float Evaluate(float CurrentTime) const { return FloatCurve.Eval(CurrentTime); }
};

struct FRawCurveTracks
{
	TArray<FFloatCurve> FloatCurves;

	// Adds an empty float curve; false when one with that id exists or the type
	// is not a float curve (the only kind these sequences carry).
	bool AddCurveData(const FSmartName& NewCurve, int32 CurveFlags = AACF_DefaultCurve, ERawCurveTrackTypes CurveType = RCT_Float);
	FAnimCurveBase* GetCurveData(SmartName::UID_Type Uid, ERawCurveTrackTypes SupportedCurveType = RCT_Float);
};
