/*
 * Stores named poses as a table with one row per pose and one column per curve, and fills it from
 * JSON. The content loader and LoadFromFile both end up in LoadFromJsonObject, which validates
 * into local arrays and hands them to SetPoses as its last step. A load that fails therefore
 * leaves the table empty, not half filled. Only the content loader also resolves the skeleton.
 */
#include "Animation/PoseAsset.h"

#include "Animation/Skeleton.h"
#include "Content/VeskContent.h"
#include "Dom/JsonObject.h"
#include "Misc/FileHelper.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "UObject/UObjectGlobals.h"

IMPLEMENT_VESK_CLASS(UPoseAsset, "/Script/Engine")
{
	VESK_PROPERTY(Skeleton);
}

namespace
{
	// Content finds pose assets by path; the skeleton named by "Skeleton" is loaded with it.
	const bool GPoseAssetLoaderRegistered = [] {
		// The constant exists so that its initializer runs this registration during static
		// initialization, with no explicit call.
		FVeskContent::RegisterAssetLoader(TEXT("PoseAsset"), [](const FVeskAssetLoadContext& Context) -> UObject* {
			UPoseAsset* PoseAsset = NewObject<UPoseAsset>(Context.Package, FName(Context.ObjectName), RF_Public | RF_Standalone);
			FString Error;
			if (!PoseAsset->LoadFromJsonObject(*Context.Json, Error))
			{
				UE_LOG(LogCore, Warning, TEXT("Pose asset %s: %s"), *Context.PackagePath, *Error);
				// RF_Standalone would keep the object alive without references, so it is cleared
				// before the failed asset is given up to garbage collection.
				PoseAsset->ClearFlags(RF_Standalone);
				PoseAsset->MarkAsGarbage();
				return nullptr;
			}
			FString SkeletonPath;
			if (Context.Json->TryGetStringField(TEXT("Skeleton"), SkeletonPath) && !SkeletonPath.IsEmpty())
			{
				// A skeleton that cannot be loaded or has another class becomes null here, and the
				// pose asset is still returned.
				PoseAsset->SetSkeleton(Cast<USkeleton>(FVeskContent::LoadAsset(SkeletonPath, USkeleton::StaticClass())));
			}
			return PoseAsset;
		});
		return true;
	}();
}

int32 UPoseAsset::GetPoseIndexByName(const FName& PoseName) const
{
	// If two poses share a name, which loading permits, the first is found and the other can be
	// reached only by index.
	return PoseName.IsNone() ? INDEX_NONE : PoseNames.IndexOfByKey(PoseName);
}

bool UPoseAsset::GetCurveValues(int32 PoseIndex, TArray<float>& OutValues) const
{
	// On a bad index OutValues is left as it was. A returned row follows the order of CurveNames.
	if (!Values.IsValidIndex(PoseIndex))
	{
		return false;
	}
	OutValues = Values[PoseIndex];
	return true;
}

void UPoseAsset::SetPoses(const TArray<FName>& InCurveNames, const TArray<FName>& InPoseNames, const TArray<TArray<float>>& InValues)
{
	// The table must be rectangular: 2 poses over 3 curves means 2 rows of 3 values. Both checks
	// run before anything is assigned.
	check(InPoseNames.Num() == InValues.Num());
	for (const TArray<float>& Pose : InValues)
	{
		check(Pose.Num() == InCurveNames.Num());
	}
	CurveNames = InCurveNames;
	PoseNames = InPoseNames;
	Values = InValues;
}

bool UPoseAsset::LoadFromJson(const FString& JsonText, FString& OutError)
{
	TSharedPtr<FJsonObject> Root;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(JsonText), Root) || !Root.IsValid())
	{
		// Unreadable text clears the table as well, so poses from an earlier load do not survive a
		// failed one.
		SetPoses(TArray<FName>(), TArray<FName>(), TArray<TArray<float>>());
		OutError = TEXT("not a JSON object");
		return false;
	}
	return LoadFromJsonObject(*Root, OutError);
}

bool UPoseAsset::LoadFromJsonObject(const FJsonObject& RootObject, FString& OutError)
{
	// Cleared up front so that each early return below leaves an empty asset.
	SetPoses(TArray<FName>(), TArray<FName>(), TArray<TArray<float>>());
	const FJsonObject* Root = &RootObject;
	FString Type;
	if (!Root->TryGetStringField(TEXT("Type"), Type) || !Type.Equals(TEXT("PoseAsset"), ESearchCase::CaseSensitive))
	{
		OutError = TEXT("\"Type\" must be \"PoseAsset\"");
		return false;
	}
	TArray<FString> Curves;
	const TArray<TSharedPtr<FJsonValue>>* Poses = nullptr;
	if (!Root->TryGetStringArrayField(TEXT("Curves"), Curves) || !Root->TryGetArrayField(TEXT("Poses"), Poses))
	{
		OutError = TEXT("a pose asset needs \"Curves\" (names) and \"Poses\"");
		return false;
	}
	TArray<FName> CurveFNames;
	for (const FString& Curve : Curves)
	{
		CurveFNames.Add(FName(Curve));
	}
	TArray<FName> PoseFNames;
	TArray<TArray<float>> PoseValues;
	for (const TSharedPtr<FJsonValue>& PoseValue : *Poses)
	{
		const TSharedPtr<FJsonObject>* Pose = nullptr;
		FString Name;
		const TArray<TSharedPtr<FJsonValue>>* Numbers = nullptr;
		if (!PoseValue.IsValid() || !PoseValue->TryGetObject(Pose) || !(*Pose)->TryGetStringField(TEXT("Name"), Name) || Name.IsEmpty() ||
			!(*Pose)->TryGetArrayField(TEXT("Values"), Numbers))
		{
			OutError = TEXT("every pose needs a \"Name\" and \"Values\"");
			return false;
		}
		// Reported as an error here because SetPoses would treat the same mismatch as a failed
		// check.
		if (Numbers->Num() != CurveFNames.Num())
		{
			OutError = FString::Printf(TEXT("pose %s has %d values for %d curves"), *Name, Numbers->Num(), CurveFNames.Num());
			return false;
		}
		// The reference stays valid while the row is filled, since PoseValues does not grow again
		// until the next pose.
		TArray<float>& Row = PoseValues[PoseValues.AddDefaulted()];
		for (const TSharedPtr<FJsonValue>& Number : *Numbers)
		{
			double Value = 0.0;
			// The type is tested as well because TryGetNumber may also convert a string, and "0.5"
			// in quotes is to be refused.
			if (!Number.IsValid() || Number->Type != EJson::Number || !Number->TryGetNumber(Value))
			{
				OutError = FString::Printf(TEXT("pose %s: values must be numbers"), *Name);
				return false;
			}
			Row.Add(float(Value));
		}
		PoseFNames.Add(FName(Name));
	}
	SetPoses(CurveFNames, PoseFNames, PoseValues);
	return true;
}

// Does not read the "Skeleton" field, so a caller that needs a skeleton must set it. The object
// gets neither RF_Standalone nor a root, so the caller must also hold a reference to it.
UPoseAsset* UPoseAsset::LoadFromFile(const FString& FilePath, UObject* Outer, FName Name, FString& OutError)
{
	FString Text;
	if (!FFileHelper::LoadFileToString(Text, *FilePath))
	{
		OutError = FString::Printf(TEXT("cannot read %s"), *FilePath);
		return nullptr;
	}
	UPoseAsset* PoseAsset = NewObject<UPoseAsset>(Outer ? Outer : GetTransientPackage(), Name);
	if (!PoseAsset->LoadFromJson(Text, OutError))
	{
		PoseAsset->MarkAsGarbage();
		return nullptr;
	}
	return PoseAsset;
}
