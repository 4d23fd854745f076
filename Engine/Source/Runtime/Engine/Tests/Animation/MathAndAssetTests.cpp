// The engine's rotation conventions, and skeletons and pose assets read from
// content JSON (the repository's face assets and malformed files).
#include "Animation/PoseAsset.h"
#include "Animation/Skeleton.h"
#include "Content/VeskContent.h"
#include "Math/Transform.h"
#include "Misc/Paths.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

TEST(AnimMath, RotationConventions)
{
	// Yaw turns X towards Y, pitch turns X up towards Z, roll turns Y towards -Z.
	EXPECT_TRUE(FRotator(0, 90, 0).Quaternion().RotateVector(FVector(1, 0, 0)).Equals(FVector(0, 1, 0)));
	// FRotator takes pitch, yaw, roll, so the 90 stands first here and second in the yaw check
	// above.
	EXPECT_TRUE(FRotator(90, 0, 0).Quaternion().RotateVector(FVector(1, 0, 0)).Equals(FVector(0, 0, 1)));
	EXPECT_TRUE(FRotator(0, 0, 90).Quaternion().RotateVector(FVector(0, 1, 0)).Equals(FVector(0, 0, -1)));
	// Euler triples: X roll, Y pitch, Z yaw.
	EXPECT_TRUE(FQuat::MakeFromEuler(FVector(10, 20, 30)).Equals(FRotator(20, 30, 10).Quaternion(), 1e-12));
	// A * B applies B first.
	const FQuat A = FQuat::MakeFromEuler(FVector(0, 0, 90));
	const FQuat B = FQuat::MakeFromEuler(FVector(0, 90, 0));
	const FVector V(1, 0, 0);
	// B pitches X up to Z and A's yaw leaves Z alone, giving (0,0,1). In the other order A turns X
	// to Y, which B's pitch leaves alone, giving (0,1,0).
	EXPECT_TRUE((A * B).RotateVector(V).Equals(A.RotateVector(B.RotateVector(V))));
	EXPECT_FALSE((A * B).Equals(B * A));
	// Slerp: halfway is half the angle, normalized; the far sign takes the short way.
	const FQuat Half = FQuat::Slerp(FQuat::Identity(), A, 0.5);
	EXPECT_TRUE(Half.Equals(FQuat::MakeFromEuler(FVector(0, 0, 45)), 1e-9));
	// Negating all four components keeps the rotation but makes the dot product with identity
	// negative. Without a sign flip, halfway would be a yaw of -135 degrees instead of 45.
	EXPECT_TRUE(FQuat::Slerp(FQuat::Identity(), A * -1.0, 0.5).Equals(Half, 1e-9));
	// A zero quaternion has no length to divide by, so identity is the expected fallback.
	EXPECT_TRUE(FQuat(0, 0, 0, 0).GetNormalized().Equals(FQuat::Identity()));
}

TEST(AnimAssets, FaceContentLoads)
{
	FString Error;
	USkeleton* Skeleton = USkeleton::LoadFromFile(TEXT(VESK_REPO_DIR "/Content/MetaHuman/Face_Skeleton.json"), nullptr, NAME_None, Error);
	ASSERT_NE(Skeleton, nullptr) << TCHAR_TO_UTF8(*Error);
	const FReferenceSkeleton& Ref = Skeleton->GetReferenceSkeleton();
	EXPECT_NE(Ref.FindBoneIndex(FName(TEXT("neck_01"))), INDEX_NONE);
	// Two failed lookups would also compare equal; the check above rules that out.
	EXPECT_EQ(Ref.FindBoneIndex(FName(TEXT("NECK_01"))), Ref.FindBoneIndex(FName(TEXT("neck_01")))); // names ignore case
	EXPECT_EQ(Ref.FindBoneIndex(FName(TEXT("tail"))), INDEX_NONE);
	EXPECT_EQ(Ref.GetParentIndex(Ref.FindBoneIndex(FName(TEXT("FACIAL_L_Eye")))), Ref.FindBoneIndex(FName(TEXT("FACIAL_C_FacialRoot"))));
	const FSmartNameMapping* Curves = Skeleton->GetSmartNameContainer(USkeleton::AnimCurveMappingName);
	ASSERT_NE(Curves, nullptr);
	FSmartName Jaw;
	// The lookup uses another letter case on purpose: the DisplayName checked below must come back
	// in the asset's spelling, not the caller's.
	ASSERT_TRUE(Skeleton->GetSmartNameByName(USkeleton::AnimCurveMappingName, FName(TEXT("ctrl_expressions_JAWOPEN")), Jaw));
	EXPECT_EQ(Jaw.UID, 0);
	EXPECT_EQ(Jaw.DisplayName.ToString(), FString(TEXT("CTRL_expressions_jawOpen")));
	EXPECT_EQ(Curves->GetNumNames(), 53); // the face controls and the pose names

	UPoseAsset* Poses = UPoseAsset::LoadFromFile(TEXT(VESK_REPO_DIR "/Content/MetaHuman/Face_PoseAsset.json"), nullptr, NAME_None, Error);
	ASSERT_NE(Poses, nullptr) << TCHAR_TO_UTF8(*Error);
	EXPECT_EQ(Poses->GetNumCurves(), 39);
	const int32 Pucker = Poses->GetPoseIndexByName(FName(TEXT("MouthPucker")));
	ASSERT_NE(Pucker, INDEX_NONE);
	TArray<float> Values;
	ASSERT_TRUE(Poses->GetCurveValues(Pucker, Values));
	// The value's position is found through the curve's name, so the check does not depend on the
	// order of curves in the asset.
	EXPECT_FLOAT_EQ(Values[Poses->GetCurveFNames().IndexOfByKey(FName(TEXT("CTRL_expressions_mouthFunnelUL")))], 0.3f);
	// An index past the last pose must be reported as false, not read.
	EXPECT_FALSE(Poses->GetCurveValues(99, Values));
}

TEST(AnimAssets, MalformedContentIsRefused)
{
	// Each text breaks one rule, in order: not JSON, wrong Type, no Bones, a bone without a name,
	// an unknown parent, names equal but for case, a rotation of three numbers, a string in Scale,
	// and Curves that is an object.
	const TCHAR* Skeletons[] = {
		TEXT("not json"),
		TEXT("{\"Type\":\"PoseAsset\",\"Bones\":[]}"),
		TEXT("{\"Type\":\"Skeleton\"}"),
		TEXT("{\"Type\":\"Skeleton\",\"Bones\":[{\"Parent\":\"x\"}]}"),
		TEXT("{\"Type\":\"Skeleton\",\"Bones\":[{\"Name\":\"a\",\"Parent\":\"b\"}]}"),
		TEXT("{\"Type\":\"Skeleton\",\"Bones\":[{\"Name\":\"a\"},{\"Name\":\"A\"}]}"),
		TEXT("{\"Type\":\"Skeleton\",\"Bones\":[{\"Name\":\"a\",\"Rotation\":[0,0,1]}]}"),
		TEXT("{\"Type\":\"Skeleton\",\"Bones\":[{\"Name\":\"a\",\"Scale\":[1,\"1\",1]}]}"),
		TEXT("{\"Type\":\"Skeleton\",\"Bones\":[],\"Curves\":{}}"),
	};
	for (const TCHAR* Text : Skeletons)
	{
		// A new object for each text keeps the bone count below from depending on an earlier case.
		USkeleton* Skeleton = NewObject<USkeleton>();
		FString Error;
		EXPECT_FALSE(Skeleton->LoadFromJson(Text, Error)) << TCHAR_TO_UTF8(Text);
		EXPECT_FALSE(Error.IsEmpty());
		// A refusal must leave nothing half loaded: with bones "a" and "A" the first is valid by
		// itself, yet the count stays 0.
		EXPECT_EQ(Skeleton->GetReferenceSkeleton().GetNum(), 0);
	}
	// No "Curves": a skeleton without a curve container.
	USkeleton* Bare = NewObject<USkeleton>();
	FString Error;
	ASSERT_TRUE(Bare->LoadFromJson(TEXT("{\"Type\":\"Skeleton\",\"Bones\":[{\"Name\":\"a\"}]}"), Error));
	EXPECT_EQ(Bare->GetSmartNameContainer(USkeleton::AnimCurveMappingName), nullptr);

	// In order: the root is an array, Poses is absent, two values stand for one curve, a pose has
	// no name, and a value is a boolean.
	const TCHAR* PoseAssets[] = {
		TEXT("[]"),
		TEXT("{\"Type\":\"PoseAsset\",\"Curves\":[\"a\"]}"),
		TEXT("{\"Type\":\"PoseAsset\",\"Curves\":[\"a\"],\"Poses\":[{\"Name\":\"p\",\"Values\":[1,2]}]}"),
		TEXT("{\"Type\":\"PoseAsset\",\"Curves\":[\"a\"],\"Poses\":[{\"Values\":[1]}]}"),
		TEXT("{\"Type\":\"PoseAsset\",\"Curves\":[\"a\"],\"Poses\":[{\"Name\":\"p\",\"Values\":[true]}]}"),
	};
	for (const TCHAR* Text : PoseAssets)
	{
		UPoseAsset* Poses = NewObject<UPoseAsset>();
		EXPECT_FALSE(Poses->LoadFromJson(Text, Error)) << TCHAR_TO_UTF8(Text);
		EXPECT_EQ(Poses->GetNumPoses(), 0);
	}
	EXPECT_EQ(USkeleton::LoadFromFile(TEXT("/nonexistent/Face.json"), nullptr, NAME_None, Error), nullptr);
}

TEST(AnimAssets, ContentFindsFaceAssetsByPath)
{
	// The /Game paths below stand for files in the project's Content folder, so the project
	// directory is pointed at the repository before anything is loaded.
	FPaths::SetProjectDirForTesting(TEXT(VESK_REPO_DIR "/"));
	FVeskContent::Install();
	UPoseAsset* Poses = LoadObject<UPoseAsset>(nullptr, TEXT("/Game/MetaHuman/Face_PoseAsset.Face_PoseAsset"));
	ASSERT_NE(Poses, nullptr);
	EXPECT_EQ(Poses->GetNumPoses(), 14);
	ASSERT_NE(Poses->GetSkeleton(), nullptr);
	// Pointer equality shows that the skeleton the pose asset refers to and the one loaded by path
	// are one object, even though this path omits the ".Face_Skeleton" suffix.
	EXPECT_EQ(Poses->GetSkeleton(), LoadObject<USkeleton>(nullptr, TEXT("/Game/MetaHuman/Face_Skeleton")));
	EXPECT_NE(Poses->GetSkeleton()->GetReferenceSkeleton().FindBoneIndex(FName(TEXT("FACIAL_L_Eye"))), INDEX_NONE);
	EXPECT_EQ(LoadObject<USkeleton>(nullptr, TEXT("/Game/MetaHuman/Face_PoseAsset")), nullptr); // not a skeleton
}
