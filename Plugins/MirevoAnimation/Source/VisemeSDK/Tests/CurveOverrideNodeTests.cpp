// The curve-override node: masked curves move toward the override pose by
// alpha, everything else passes through; and the node inside an anim
// instance's content graph, driving the sampled curves of a playing sequence.
#include "AnimNode_ModifyCurveExtended.h"

#include "AnimSequenceFactory.h"
#include "Animation/AnimInstance.h"
#include "Content/VeskContent.h"
#include "FaceFixture.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "UObject/GarbageCollection.h"
#include "VisemeSDKResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace
{
	// A pose with fixed curve values, bones and one attribute.
	struct FFixedPoseNode : FAnimNode_Base
	{
		// Names here must already be registered on the skeleton, because the evaluation looks each
		// one up by its UID.
		TMap<FName, float> Curves;
		float BoneX = 0.f;
		float Attribute = 0.f;
		virtual void Evaluate_AnyThread(FPoseContext& Output) override
		{
			// The reset comes first: it gives the pose the skeleton's bones, which the loop below
			// then moves.
			Output.ResetToRefPose();
			const FSmartNameMapping* Names = Output.AnimInstanceProxy->GetSkeleton()->GetSmartNameContainer(USkeleton::AnimCurveMappingName);
			for (const TPair<FName, float>& Curve : Curves)
			{
				Output.Curve.Set(Names->FindUID(Curve.Key), Curve.Value);
			}
			for (FTransform& Bone : Output.Pose.Bones)
			{
				Bone.SetTranslation(FVector(BoneX, 0, 0));
			}
			Output.CustomAttributes.Values.Add(TEXT("Attr"), Attribute);
		}
	};

	class CurveOverrideNode : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Skeleton = NewObject<USkeleton>();
			// The fixture holds a plain pointer that the garbage collector does not see, so the
			// skeleton is rooted until TearDown.
			Skeleton->AddToRoot();
			Skeleton->GetMutableReferenceSkeleton().AddBone(TEXT("root"), INDEX_NONE, FTransform::Identity());
			// The names cover the ways a prefix can match or miss: two spellings of the same
			// prefix, another control, the prefix inside a longer name, and a curve that Override
			// leaves out.
			for (const TCHAR* Name : {TEXT("CTRL_mouth_A"), TEXT("ctrl_MOUTH_B"), TEXT("CTRL_brow_raise"), TEXT("Other_CTRL_mouth"), TEXT("CTRL_mouth_NotInOverride")})
			{
				FSmartName Ignored;
				Skeleton->AddSmartNameAndModify(USkeleton::AnimCurveMappingName, Name, Ignored);
			}
			Proxy = FAnimInstanceProxy(nullptr, Skeleton);
			Source.Curves = {{TEXT("CTRL_mouth_A"), 0.2f}, {TEXT("ctrl_MOUTH_B"), 0.4f}, {TEXT("CTRL_brow_raise"), 0.6f}, {TEXT("Other_CTRL_mouth"), 0.8f},
				{TEXT("CTRL_mouth_NotInOverride"), 0.5f}};
			Source.BoneX = 3.f;
			Source.Attribute = 7.f;
			// Wherever both poses carry a curve the values differ, so a curve that moved by
			// mistake shows: CTRL_brow_raise would leave 0.6 for 0.1.
			Override.Curves = {{TEXT("CTRL_mouth_A"), 1.0f}, {TEXT("ctrl_MOUTH_B"), 0.0f}, {TEXT("CTRL_brow_raise"), 0.1f}, {TEXT("Other_CTRL_mouth"), 0.1f}};
			Override.BoneX = 9.f;
			Override.Attribute = 1.f;
			// The links point at the fixture's own nodes, so a test can swap one input with
			// another SetLinkNode and leave the other as it is.
			Node.SourcePose.SetLinkNode(&Source);
			Node.CurveOverridePose.SetLinkNode(&Override);
		}
		void TearDown() override { Skeleton->RemoveFromRoot(); }

		float Curve(const FPoseContext& Pose, const TCHAR* Name) const
		{
			return Pose.Curve.Get(Skeleton->GetSmartNameContainer(USkeleton::AnimCurveMappingName)->FindUID(Name));
		}

		USkeleton* Skeleton = nullptr;
		FAnimInstanceProxy Proxy;
		FFixedPoseNode Source;
		FFixedPoseNode Override;
		FAnimNode_ModifyCurveExtended Node;
	};
}

TEST_F(CurveOverrideNode, MaskedCurvesMoveTowardTheOverrideByAlphaOthersPassThrough)
{
	struct FCase
	{
		float Alpha;
		float Factor; // how far a masked curve moves
	};
	// Alpha outside 0 to 1 is clamped: -1 acts as 0 and 2 as 1. NaN must count as 0, or it would
	// spread into the masked curves.
	const FCase Cases[] = {{1.f, 1.f}, {0.f, 0.f}, {-1.f, 0.f}, {2.f, 1.f}, {0.25f, 0.25f}, {std::numeric_limits<float>::quiet_NaN(), 0.f}};
	// Both masks pick the same three curves. The second differs in case and ends in the
	// underscore, so one set of expectations serves both.
	for (const TCHAR* Mask : {TEXT("CTRL_mouth"), TEXT("ctrl_mouth_")})
	{
		for (const FCase& Case : Cases)
		{
			// The same expectations run for twelve combinations, and the trace tells which one
			// failed.
			SCOPED_TRACE(testing::Message() << "mask " << TCHAR_TO_UTF8(Mask) << " alpha " << Case.Alpha);
			Node.CurveMask = Mask;
			Node.Alpha = Case.Alpha;
			// A new context for each round keeps values of the round before out of the result.
			FPoseContext Output(&Proxy);
			Node.Evaluate_AnyThread(Output);
			EXPECT_FLOAT_EQ(Curve(Output, TEXT("CTRL_mouth_A")), 0.2f + (1.0f - 0.2f) * Case.Factor);
			// The mask's letters are compared without case.
			EXPECT_FLOAT_EQ(Curve(Output, TEXT("ctrl_MOUTH_B")), 0.4f + (0.0f - 0.4f) * Case.Factor);
			// A masked curve the override does not carry goes toward 0.
			EXPECT_FLOAT_EQ(Curve(Output, TEXT("CTRL_mouth_NotInOverride")), 0.5f * (1.f - Case.Factor));
			// Unmasked curves, and one that holds the mask only inside its name, keep the source value.
			EXPECT_FLOAT_EQ(Curve(Output, TEXT("CTRL_brow_raise")), 0.6f);
			EXPECT_FLOAT_EQ(Curve(Output, TEXT("Other_CTRL_mouth")), 0.8f);
			// Bones and attributes are the source's.
			ASSERT_EQ(Output.Pose.Bones.Num(), 1);
			// 3 is the source's BoneX. A node that blended whole poses would move it toward the
			// override's 9.
			EXPECT_DOUBLE_EQ(Output.Pose.Bones[0].GetTranslation().X, 3.0);
			EXPECT_FLOAT_EQ(Output.CustomAttributes.Values.FindRef(TEXT("Attr")), 7.f);
		}
	}
}

// Alpha stays at 1, so a wrongly matched curve would jump all the way: ctrl_MOUTH_B would read 0
// and not 0.4. An empty mask thus selects nothing, although an empty text is a prefix of any name.
TEST_F(CurveOverrideNode, EmptyMaskAndCurvesWithoutASlotLeaveTheSourceAlone)
{
	Node.CurveMask.Empty();
	Node.Alpha = 1.f;
	FPoseContext Output(&Proxy);
	Node.Evaluate_AnyThread(Output);
	EXPECT_FLOAT_EQ(Curve(Output, TEXT("CTRL_mouth_A")), 0.2f);
	EXPECT_FLOAT_EQ(Curve(Output, TEXT("ctrl_MOUTH_B")), 0.4f);

	// A curve the output has no slot for is not written (and stays unset).
	struct FNoSlotSource : FFixedPoseNode
	{
		SmartName::UID_Type Disabled = 0;
		virtual void Evaluate_AnyThread(FPoseContext& Output) override
		{
			// The base class sets the curves first and the slot is taken away afterwards, so just
			// this one curve is missing from an otherwise full source pose.
			FFixedPoseNode::Evaluate_AnyThread(Output);
			Output.Curve.VeskDisableSlot(Disabled);
		}
	} NoSlot;
	NoSlot.Curves = Source.Curves;
	NoSlot.Disabled = Skeleton->GetSmartNameContainer(USkeleton::AnimCurveMappingName)->FindUID(TEXT("CTRL_mouth_A"));
	// NoSlot is a local object, so the node may be evaluated with this link just while the test
	// body runs.
	Node.SourcePose.SetLinkNode(&NoSlot);
	Node.CurveMask = TEXT("CTRL_mouth");
	FPoseContext Second(&Proxy);
	Node.Evaluate_AnyThread(Second);
	// Alpha is still 1 and the override holds 1.0 for this curve, so the node has a value to write
	// but must not bring the slot back.
	EXPECT_FALSE(Second.Curve.IsValid(NoSlot.Disabled));
	// The other masked curve still goes all the way to the override's 0, so a missing slot does
	// not stop the rest of the blend.
	EXPECT_FLOAT_EQ(Curve(Second, TEXT("ctrl_MOUTH_B")), 0.f);
}

// ---------------------------------------------------------------------------
// Inside an anim instance: the graph of an anim Blueprint in content.

namespace
{
	// Parent class of the Blueprint written by the test below. The graph's Bind entries read these
	// members by name on update, so the test steers the nodes by setting plain fields.
	class UCurveOverrideTestAnim : public UAnimInstance
	{
		VESK_CLASS(UCurveOverrideTestAnim, UAnimInstance)
	public:
		UAnimSequence* Speech = nullptr;
		bool bSpeaking = false;
		float MouthAlpha = 1.f;
	};
}

IMPLEMENT_VESK_CLASS(UCurveOverrideTestAnim, "/Script/VisemeSDKTests")
{
	// The names listed here must match the Bind values in the test's JSON: Speech feeds Sequence,
	// bSpeaking feeds bPlay and MouthAlpha feeds Alpha.
	VESK_PROPERTY(Speech);
	VESK_PROPERTY(bSpeaking);
	VESK_PROPERTY(MouthAlpha);
}

TEST(CurveOverrideNodeInGraph, TheFaceGraphBlendsTheSpeechSequencesMouthCurvesByTheBoundAlpha)
{
	// mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
	// not a pointer to a literal.
	char Template[] = "/tmp/vesk-curve-node-XXXXXX";
	ASSERT_NE(mkdtemp(Template), nullptr);
	const FString Dir = FString(UTF8_TO_TCHAR(Template)) + TEXT("/");
	std::filesystem::create_directories(std::string(Template) + "/Content/MetaHuman");
	std::filesystem::copy_file(FaceFixture::SkeletonFile(), std::string(Template) + "/Content/MetaHuman/Face_Skeleton.json");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(
		TEXT("{\"Type\":\"Blueprint\",\"ParentClass\":\"/Script/VisemeSDKTests.CurveOverrideTestAnim\",\"AnimGraph\":{")
		TEXT("\"Skeleton\":\"/Game/MetaHuman/Face_Skeleton\",")
		TEXT("\"Root\":{\"Node\":\"AnimNode_ModifyCurveExtended\",\"CurveMask\":\"CTRL_expressions_mouth\",\"Bind\":{\"Alpha\":\"MouthAlpha\"},")
		TEXT("\"CurveOverridePose\":{\"Node\":\"AnimNode_SequencePlayer\",\"Bind\":{\"Sequence\":\"Speech\",\"bPlay\":\"bSpeaking\"}}}}}"),
		*(Dir + TEXT("Content/Anim/ABP_Mouth.json"))));
	// The project folder is switched before content is installed and loaded, so that the /Game
	// paths below resolve to the files just written.
	FPaths::SetProjectDirForTesting(Dir);
	FVeskContent::Install();
	(void)FAnimNode_ModifyCurveExtended::StaticStruct();
	// The _C suffix names the class generated from the Blueprint, not the Blueprint asset.
	UClass* Class = LoadClass<UAnimInstance>(nullptr, TEXT("/Game/Anim/ABP_Mouth.ABP_Mouth_C"));
	ASSERT_NE(Class, nullptr);

	USkeleton* Skeleton = LoadObject<USkeleton>(nullptr, TEXT("/Game/MetaHuman/Face_Skeleton"));
	ASSERT_NE(Skeleton, nullptr);
	UPoseAsset* Poses = FaceFixture::LoadPoseAsset();
	FVisemeSDKATLResponse Response;
	Response.ParseContentString(UTF8_TO_TCHAR(FaceFixture::MakeResponse().ToJson().c_str()));
	ASSERT_TRUE(Response.bSuccess);
	FString Error;
	UAnimSequence* Speech = FAnimSequenceFactory::CreateAnimSequence(Skeleton, 0, FATLMappingsInfo(Poses, nullptr, false), &Response, Error, nullptr, FString());
	ASSERT_NE(Speech, nullptr);

	UCurveOverrideTestAnim* Anim = NewObject<UCurveOverrideTestAnim>(GetTransientPackage(), Class);
	Anim->AddToRoot();
	Anim->Speech = Speech;
	// With bSpeaking false the player must not report a sequence, even though one is already
	// bound.
	Anim->VeskUpdate(0.f);
	EXPECT_EQ(Anim->VeskGetPlayingSequence(), nullptr);

	Anim->bSpeaking = true;
	// Alpha changes between updates of the same running instance, so the binding has to be read
	// again on each update and not just at the start.
	for (const float Alpha : {1.f, 0.5f, 0.f})
	{
		Anim->MouthAlpha = Alpha;
		Anim->VeskUpdate(1.f / 30.f);
		EXPECT_EQ(Anim->VeskGetPlayingSequence(), Speech);
		// The time is read after the update, so the expected values are sampled at the very moment
		// the instance evaluated.
		const float Time = Anim->VeskGetPlayTime();
		int32 Mouth = 0;
		for (const TPair<FName, float>& Sampled : Speech->EvaluateCurves(Time))
		{
			const FString Name = Sampled.Key.ToString();
			if (Name.StartsWith(TEXT("CTRL_expressions_mouth")))
			{
				++Mouth;
				// The source pose is unlinked: its curves are 0.
				EXPECT_NEAR(Anim->GetCurveValue(Sampled.Key), Sampled.Value * Alpha, 1e-6) << TCHAR_TO_UTF8(*Name);
			}
			else
			{
				// An unmasked curve is absent from the instance's values, which is stricter than
				// being 0: the override must not add curves outside the mask.
				EXPECT_EQ(Anim->VeskGetCurveValues().Find(Sampled.Key), nullptr) << TCHAR_TO_UTF8(*Name);
			}
		}
		// Guards against a loop that passes because it met no mouth curves.
		EXPECT_GT(Mouth, 3);
	}
	// Both roots are dropped before the collection, since a rooted object would survive it.
	Anim->RemoveFromRoot();
	Poses->RemoveFromRoot();
	CollectGarbage();
	std::filesystem::remove_all(Template);
}
