/*
 * Keeps a skeleton's bones and its curve names, loads both from JSON, and manages raw float
 * curves. Bones are stored parent first, so a parent's index is lower than its child's. Each curve
 * name gets a UID equal to its position in the mapping, and poses and curve tracks use that UID
 * instead of the name. Loading clears the skeleton, builds the bones in a local copy and stores
 * them at the end, so a failed load leaves it empty.
 */
#include "Animation/Skeleton.h"

#include "Animation/AnimCurveTypes.h"
#include "Content/VeskContent.h"
#include "Dom/JsonObject.h"
#include "Misc/FileHelper.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "UObject/UObjectGlobals.h"

// Key of the container that receives the "Curves" list in LoadFromJsonObject and that pose curves
// take their slot count from.
const FName USkeleton::AnimCurveMappingName(TEXT("AnimationCurves"));

IMPLEMENT_VESK_CLASS(USkeleton, "/Script/Engine") {}

SmartName::UID_Type FSmartNameMapping::AddName(const FName& Name)
{
	// A known name returns its existing UID, so adding twice is harmless.
	if (const SmartName::UID_Type* Found = NameToUID.Find(Name))
	{
		return *Found;
	}
	// MaxUID means "not found" and must not be handed out as a real UID.
	check(Names.Num() < SmartName::MaxUID);
	// The UID is the index the name is about to take: with 3 names stored, the next gets 3. Names
	// are only appended here, so earlier UIDs keep their meaning.
	const SmartName::UID_Type UID = SmartName::UID_Type(Names.Num());
	Names.Add(Name);
	NameToUID.Add(Name, UID);
	return UID;
}

bool FSmartNameMapping::FindSmartName(const FName& Name, FSmartName& OutName) const
{
	const SmartName::UID_Type UID = FindUID(Name);
	if (UID == SmartName::MaxUID)
	{
		return false;
	}
	// The stored name is returned, not the caller's, since names that compare equal can differ in
	// letter case. OutName is untouched when the lookup fails.
	OutName = FSmartName(Names[UID], UID);
	return true;
}

SmartName::UID_Type FSmartNameMapping::FindUID(const FName& Name) const
{
	const SmartName::UID_Type* Found = Name.IsNone() ? nullptr : NameToUID.Find(Name);
	return Found ? *Found : SmartName::MaxUID;
}

FName FSmartNameMapping::GetName(SmartName::UID_Type UID) const
{
	// Out-of-range UIDs, including MaxUID, give the None name.
	return UID < Names.Num() ? Names[UID] : FName();
}

int32 FReferenceSkeleton::FindBoneIndex(const FName& BoneName) const
{
	const int32* Found = BoneName.IsNone() ? nullptr : NameToIndex.Find(BoneName);
	return Found ? *Found : INDEX_NONE;
}

bool FReferenceSkeleton::AddBone(const FName& BoneName, int32 ParentIndex, const FTransform& LocalPose)
{
	// INDEX_NONE marks a root, and any other parent must already be present: with 3 bones stored,
	// valid parents run from -1 to 2. This keeps the parent-first order and rules out cycles.
	if (BoneName.IsNone() || NameToIndex.Contains(BoneName) || ParentIndex < INDEX_NONE || ParentIndex >= RefBoneInfo.Num())
	{
		return false;
	}
	// The index is taken before RefBoneInfo grows. The map, the infos and the poses must gain
	// their entry together, as one index serves all of them.
	NameToIndex.Add(BoneName, RefBoneInfo.Num());
	RefBoneInfo.Add(FMeshBoneInfo{BoneName, ParentIndex});
	RefBonePose.Add(LocalPose);
	return true;
}

const FSmartNameMapping* USkeleton::GetSmartNameContainer(const FName& ContainerName) const
{
	return SmartNames.Find(ContainerName);
}

bool USkeleton::GetSmartNameByName(const FName& ContainerName, const FName& InName, FSmartName& OutSmartName) const
{
	const FSmartNameMapping* Mapping = GetSmartNameContainer(ContainerName);
	return Mapping && Mapping->FindSmartName(InName, OutSmartName);
}

// Returns true only when the name was new. For a name that already exists it returns false but
// still fills NewName, so false alone does not mean NewName is unusable.
bool USkeleton::AddSmartNameAndModify(const FName& ContainerName, const FName& NewDisplayName, FSmartName& NewName)
{
	if (NewDisplayName.IsNone())
	{
		return false;
	}
	FSmartNameMapping& Mapping = SmartNames.FindOrAdd(ContainerName);
	// Has to be asked before AddName, after which the name would exist in either case.
	const bool bNew = !Mapping.Exists(NewDisplayName);
	NewName = FSmartName(NewDisplayName, Mapping.AddName(NewDisplayName));
	// Replaces the caller's spelling with the one stored when the name was first added.
	NewName.DisplayName = Mapping.GetName(NewName.UID);
	return bNew;
}

namespace
{
	// On failure Out may already hold some of the numbers, so callers must discard it.
	bool ReadNumbers(const FJsonObject& Object, const TCHAR* Field, int32 Count, double* Out, FString& OutError)
	{
		if (!Object.HasField(Field))
		{
			return true; // the default stays
		}
		const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
		if (!Object.TryGetArrayField(Field, Array) || Array->Num() != Count)
		{
			OutError = FString::Printf(TEXT("\"%s\" must be an array of %d numbers"), Field, Count);
			return false;
		}
		for (int32 i = 0; i < Count; ++i)
		{
			// Numbers written as strings are refused by the type test, even where TryGetNumber
			// could convert them.
			if (!(*Array)[i].IsValid() || (*Array)[i]->Type != EJson::Number || !(*Array)[i]->TryGetNumber(Out[i]))
			{
				OutError = FString::Printf(TEXT("\"%s\" must be an array of %d numbers"), Field, Count);
				return false;
			}
		}
		return true;
	}

	// Content finds skeletons by path: "/Game/MetaHuman/Face_Skeleton".
	const bool GSkeletonLoaderRegistered = [] {
		// Registered through a static initializer. As the failure path returns null, the half-made
		// skeleton loses RF_Standalone so that it can be collected.
		FVeskContent::RegisterAssetLoader(TEXT("Skeleton"), [](const FVeskAssetLoadContext& Context) -> UObject* {
			USkeleton* Skeleton = NewObject<USkeleton>(Context.Package, FName(Context.ObjectName), RF_Public | RF_Standalone);
			FString Error;
			if (!Skeleton->LoadFromJsonObject(*Context.Json, Error))
			{
				UE_LOG(LogCore, Warning, TEXT("Skeleton %s: %s"), *Context.PackagePath, *Error);
				Skeleton->ClearFlags(RF_Standalone);
				Skeleton->MarkAsGarbage();
				return nullptr;
			}
			return Skeleton;
		});
		return true;
	}();
}

bool USkeleton::LoadFromJson(const FString& JsonText, FString& OutError)
{
	TSharedPtr<FJsonObject> Root;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(JsonText), Root) || !Root.IsValid())
	{
		// Resets here too, because LoadFromJsonObject, which normally clears the old data, is not
		// reached.
		ReferenceSkeleton = FReferenceSkeleton();
		SmartNames.Reset();
		OutError = TEXT("not a JSON object");
		return false;
	}
	return LoadFromJsonObject(*Root, OutError);
}

bool USkeleton::LoadFromJsonObject(const FJsonObject& RootObject, FString& OutError)
{
	ReferenceSkeleton = FReferenceSkeleton();
	SmartNames.Reset();
	const FJsonObject* Root = &RootObject;
	FString Type;
	if (!Root->TryGetStringField(TEXT("Type"), Type) || !Type.Equals(TEXT("Skeleton"), ESearchCase::CaseSensitive))
	{
		OutError = TEXT("\"Type\" must be \"Skeleton\"");
		return false;
	}
	const TArray<TSharedPtr<FJsonValue>>* Bones = nullptr;
	if (!Root->TryGetArrayField(TEXT("Bones"), Bones))
	{
		OutError = TEXT("\"Bones\" must be an array");
		return false;
	}
	FReferenceSkeleton Loaded;
	for (const TSharedPtr<FJsonValue>& BoneValue : *Bones)
	{
		const TSharedPtr<FJsonObject>* Bone = nullptr;
		FString Name;
		if (!BoneValue.IsValid() || !BoneValue->TryGetObject(Bone) || !(*Bone)->TryGetStringField(TEXT("Name"), Name) || Name.IsEmpty())
		{
			OutError = TEXT("every bone needs a \"Name\"");
			return false;
		}
		FString ParentName;
		int32 Parent = INDEX_NONE;
		if ((*Bone)->TryGetStringField(TEXT("Parent"), ParentName) && !ParentName.IsEmpty())
		{
			// The search covers only bones read so far, so a bone naming itself or a later bone as
			// parent is an error. A missing or empty "Parent" makes a root.
			Parent = Loaded.FindBoneIndex(FName(ParentName));
			if (Parent == INDEX_NONE)
			{
				OutError = FString::Printf(TEXT("bone %s: parent %s is not an earlier bone"), *Name, *ParentName);
				return false;
			}
		}
		// Defaults are the identity rotation in x, y, z, w order, no offset and unit scale, so a
		// bone giving only "Translation" is moved but neither turned nor scaled.
		double Rotation[4] = {0, 0, 0, 1};
		double Translation[3] = {0, 0, 0};
		double Scale[3] = {1, 1, 1};
		if (!ReadNumbers(**Bone, TEXT("Rotation"), 4, Rotation, OutError) || !ReadNumbers(**Bone, TEXT("Translation"), 3, Translation, OutError) ||
			!ReadNumbers(**Bone, TEXT("Scale"), 3, Scale, OutError))
		{
			// Printf builds the new string before the assignment, so OutError can serve as both
			// input and result.
			OutError = FString::Printf(TEXT("bone %s: %s"), *Name, *OutError);
			return false;
		}
		const FTransform Pose(FQuat(Rotation[0], Rotation[1], Rotation[2], Rotation[3]), FVector(Translation[0], Translation[1], Translation[2]),
			FVector(Scale[0], Scale[1], Scale[2]));
		if (!Loaded.AddBone(FName(Name), Parent, Pose))
		{
			OutError = FString::Printf(TEXT("bone %s is named twice"), *Name);
			return false;
		}
	}
	// Without "Curves" the skeleton has no curve container at all.
	if (Root->HasField(TEXT("Curves")))
	{
		TArray<FString> Curves;
		if (!Root->TryGetStringArrayField(TEXT("Curves"), Curves))
		{
			OutError = TEXT("\"Curves\" must be an array of names");
			return false;
		}
		// An empty list still creates the container. UIDs follow first appearance: ["A", "B", "A"]
		// gives A 0 and B 1, and empty strings use up no UID.
		FSmartNameMapping& Mapping = SmartNames.FindOrAdd(AnimCurveMappingName);
		for (const FString& Curve : Curves)
		{
			if (!Curve.IsEmpty())
			{
				Mapping.AddName(FName(Curve));
			}
		}
	}
	// Nothing can fail after the curve container is created, so bones and curves are committed
	// together.
	ReferenceSkeleton = MoveTemp(Loaded);
	return true;
}

USkeleton* USkeleton::LoadFromFile(const FString& FilePath, UObject* Outer, FName Name, FString& OutError)
{
	FString Text;
	if (!FFileHelper::LoadFileToString(Text, *FilePath))
	{
		OutError = FString::Printf(TEXT("cannot read %s"), *FilePath);
		return nullptr;
	}
	// The new skeleton is not rooted or flagged standalone, so the caller must keep a reference to
	// it.
	USkeleton* Skeleton = NewObject<USkeleton>(Outer ? Outer : GetTransientPackage(), Name);
	if (!Skeleton->LoadFromJson(Text, OutError))
	{
		Skeleton->MarkAsGarbage();
		return nullptr;
	}
	return Skeleton;
}

bool FRawCurveTracks::AddCurveData(const FSmartName& NewCurve, int32 CurveFlags, ERawCurveTrackTypes CurveType)
{
	// Only float curves are supported, and a UID may have just one, since GetCurveData would
	// return only the first match.
	if (CurveType != RCT_Float || !NewCurve.IsValid() || GetCurveData(NewCurve.UID, CurveType) != nullptr)
	{
		return false;
	}
	FFloatCurve& Curve = FloatCurves[FloatCurves.AddDefaulted()];
	Curve.Name = NewCurve;
	Curve.CurveTypeFlags = CurveFlags;
	return true;
}

FAnimCurveBase* FRawCurveTracks::GetCurveData(SmartName::UID_Type Uid, ERawCurveTrackTypes SupportedCurveType)
{
	if (SupportedCurveType != RCT_Float)
	{
		return nullptr;
	}
	for (FFloatCurve& Curve : FloatCurves)
	{
		if (Curve.Name.UID == Uid)
		{
			// This points into the FloatCurves array, so a later AddCurveData may move the storage
			// and leave the pointer dangling.
			return &Curve;
		}
	}
	return nullptr;
}
