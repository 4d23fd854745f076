// The vendor factory on the face fixture: curves equal the expected weights at
// every frame time, the cubic segments between them, sticky lips, bone tracks
// ending on the reference pose, and the packed data decoding back; the three
// mapping modes; and every malformed input giving a clean null or a skipped
// value with a Warning.
#include "AnimSequenceFactory.h"

#include "ATLSequenceBuilder.h"
#include "FaceFixture.h"
#include "Logging/LogCapture.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/WeakObjectPtr.h"
#include "VisemeSDKBoneCompressionCodec.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
	class VisemeSDKFactory : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Skeleton = FaceFixture::LoadSkeleton();
			Poses = FaceFixture::LoadPoseAsset();
			ASSERT_NE(Skeleton, nullptr);
			ASSERT_NE(Poses, nullptr);
			BoneMap = NewObject<UVisemeSDKBoneMappingAsset>();
			BoneMap->AddToRoot();
			BoneMap->BoneMappings.Add(TEXT("HEAD01_BIND"), TEXT("neck_01"));
			BoneMap->BoneMappings.Add(TEXT("r_eye_bind"), TEXT("FACIAL_R_Eye"));
			BoneMap->BoneMappings.Add(TEXT("l_eye_bind"), TEXT("FACIAL_L_Eye"));
			BoneMap->BoneMappings.Add(TEXT("tail_bind"), TEXT(""));
		}
		void TearDown() override
		{
			Skeleton->RemoveFromRoot();
			Poses->RemoveFromRoot();
			BoneMap->RemoveFromRoot();
			CollectGarbage();
		}

		UAnimSequence* Build(const std::string& Json, const FATLMappingsInfo& Mappings, int32 Interp = 2, UObject* Outer = nullptr, const FString& Name = FString())
		{
			Response = FVisemeSDKATLResponse();
			Response.ParseContentString(FString(UTF8_TO_TCHAR(Json.c_str())));
			FString Error = TEXT("untouched");
			UAnimSequence* Sequence = FAnimSequenceFactory::CreateAnimSequence(Skeleton, Interp, Mappings, &Response, Error, Outer, Name);
			EXPECT_EQ(Error, FString(TEXT("untouched")));
			return Sequence;
		}

		USkeleton* Skeleton = nullptr;
		UPoseAsset* Poses = nullptr;
		UVisemeSDKBoneMappingAsset* BoneMap = nullptr;
		FVisemeSDKATLResponse Response;
	};
}

TEST_F(VisemeSDKFactory, CurvesStickyLipsBonesAndPackedDataMatchTheWeights)
{
	const FaceFixture::FResponse Fixture = FaceFixture::MakeResponse();
	UAnimSequence* Sequence = Build(Fixture.ToJson(), FATLMappingsInfo(Poses, BoneMap, true));
	ASSERT_NE(Sequence, nullptr);
	const int32 N = 5;
	const float Dt = 1.0f / 30.f;
	EXPECT_FLOAT_EQ(Sequence->GetPlayLength(), float(double(N) * double(Dt)));
	EXPECT_EQ(Sequence->GetSkeleton(), Skeleton);
	EXPECT_EQ(Sequence->GetOuter(), GetTransientPackage());

	// Every expected curve, at every frame time and a quarter of the way to the next frame.
	const auto Expected = FaceFixture::ExpectedCurves(Fixture, true);
	const std::set<std::string> Curves = FaceFixture::CurveNames(Expected);
	ASSERT_EQ(Sequence->CompressedData.CompressedCurveNames.Num(), int32(Curves.size()));
	for (const std::string& Curve : Curves)
	{
		const FName Name(UTF8_TO_TCHAR(Curve.c_str()));
		const std::vector<float> Values = FaceFixture::CurveValues(Expected, Curve);
		for (int32 I = 0; I < N; ++I)
		{
			EXPECT_NEAR(Sequence->EvaluateCurveData(Name, float(double(I) * double(Dt)), -1.f), Values[I], 1e-6) << Curve << " frame " << I;
			if (I + 1 < N)
			{
				EXPECT_NEAR(Sequence->EvaluateCurveData(Name, float((I + 0.25) * double(Dt)), -1.f), FaceFixture::CubicBetween(Values, I, Dt, 0.25f), 1e-5)
					<< Curve << " after frame " << I;
			}
		}
	}
	// Hand-checked points: frame 0 jaw 0.8; pucker feeds the funnel 0.3 on top
	// of the funnel itself (0.6 + 0.27 in frame 1); sticky lips M = 0.5 then 1.
	EXPECT_NEAR(Sequence->EvaluateCurveData(FName(TEXT("CTRL_expressions_jawOpen")), 0.f), 0.8f, 1e-6);
	EXPECT_NEAR(Sequence->EvaluateCurveData(FName(TEXT("CTRL_expressions_mouthFunnelUL")), float(double(Dt))), 0.87f, 1e-6);
	EXPECT_NEAR(Sequence->EvaluateCurveData(FName(TEXT("CTRL_expressions_mouthStickyDC")), 0.f), 0.165f, 1e-6);
	EXPECT_NEAR(Sequence->EvaluateCurveData(FName(TEXT("CTRL_expressions_mouthLipsStickyLPh1")), float(double(Dt))), 0.6f, 1e-6);
	EXPECT_NEAR(Sequence->EvaluateCurveData(FName(TEXT("CTRL_expressions_mouthLipsTogetherUL")), float(2 * double(Dt))), 0.f, 1e-6);
	EXPECT_NEAR(Sequence->EvaluateCurveData(FName(TEXT("CTRL_expressions_jawOpen")), float(3 * double(Dt))), 1.f, 1e-6); // 120 % capped
	EXPECT_NEAR(Sequence->EvaluateCurveData(FName(TEXT("CTRL_expressions_eyeBlinkL")), float(4 * double(Dt))), 0.f, 1e-6); // -20 % floored

	// Bones: three tracks (the unknown bone has none), N + 1 keys, the last the reference pose.
	const auto* Codec = Cast<UVisemeSDKBoneCompressionCodec>(Sequence->CompressedData.BoneCompressionCodec);
	ASSERT_NE(Codec, nullptr);
	ASSERT_EQ(Codec->RawTracks.Num(), 3);
	EXPECT_EQ(Codec->NumberOfKeys, N + 1);
	ASSERT_NE(Sequence->BoneCompressionSettings, nullptr);
	EXPECT_EQ(Sequence->BoneCompressionSettings->Codecs[0], Codec);
	const FReferenceSkeleton& Ref = Skeleton->GetReferenceSkeleton();
	const int32 Bones[] = {Ref.FindBoneIndex(FName(TEXT("neck_01"))), Ref.FindBoneIndex(FName(TEXT("FACIAL_R_Eye"))), Ref.FindBoneIndex(FName(TEXT("FACIAL_L_Eye")))};
	for (int32 T = 0; T < 3; ++T)
	{
		EXPECT_EQ(Sequence->CompressedData.CompressedTrackToSkeletonMapTable[T].BoneTreeIndex, Bones[T]);
		EXPECT_EQ(Codec->RawTracks[T].RotKeys.Num(), N + 1);
		EXPECT_EQ(Codec->RawTracks[T].PosKeys.Num(), N + 1);
		EXPECT_TRUE(FQuat(Codec->RawTracks[T].RotKeys.Last()).Equals(Ref.GetRefBonePose()[Bones[T]].GetRotation(), 1e-6));
	}
	for (int32 I = 0; I <= N; ++I)
	{
		TArray<FTransform> Pose;
		ASSERT_TRUE(Sequence->GetBonePose(float(double(I) * double(Dt)), Pose));
		for (int32 T = 0; T < 3; ++T)
		{
			const FTransform& RefPose = Ref.GetRefBonePose()[Bones[T]];
			const FQuat Wanted = I < N ? RefPose.GetRotation() * FQuat::MakeFromEuler(FVector(Fixture.Euler[I][T][0], Fixture.Euler[I][T][1], Fixture.Euler[I][T][2]))
									   : RefPose.GetRotation();
			EXPECT_TRUE(Pose[Bones[T]].GetRotation().Equals(Wanted.GetNormalized(), 1e-5)) << "track " << T << " frame " << I;
			EXPECT_TRUE(Pose[Bones[T]].GetTranslation().Equals(RefPose.GetTranslation(), 1e-5));
		}
	}
}

TEST_F(VisemeSDKFactory, MappingModes)
{
	const std::string Json = R"({"version":"1","platform":"p","fps":10,"blendShapesNames":["MouthPucker","CTRL_expressions_jawOpen","EyeBlinkLeft"],
		"frames":[{"blendshapes":[80,35,60]}]})";
	auto At0 = [](UAnimSequence* S, const TCHAR* Curve) { return S->EvaluateCurveData(FName(Curve), 0.f, -1.f); };

	// Pose mode: the pucker pose's 1.0 and 0.3 curves get 0.8 and 0.24; a name that is a curve drives itself.
	UAnimSequence* Pose = Build(Json, FATLMappingsInfo(Poses, nullptr, false));
	ASSERT_NE(Pose, nullptr);
	EXPECT_NEAR(At0(Pose, TEXT("CTRL_expressions_mouthLipsPurseUL")), 0.8f, 1e-6);
	EXPECT_NEAR(At0(Pose, TEXT("CTRL_expressions_mouthFunnelUL")), 0.24f, 1e-6);
	EXPECT_NEAR(At0(Pose, TEXT("CTRL_expressions_jawOpen")), 0.35f, 1e-6);
	EXPECT_NEAR(At0(Pose, TEXT("CTRL_expressions_eyeBlinkL")), 0.6f, 1e-6);
	EXPECT_EQ(At0(Pose, TEXT("CTRL_expressions_mouthStickyDC")), -1.f); // no sticky lips without the switch

	// No-asset mode: every name drives its own curve, if the skeleton has it.
	UAnimSequence* Plain = Build(Json, FATLMappingsInfo(nullptr, nullptr, false));
	ASSERT_NE(Plain, nullptr);
	EXPECT_NEAR(At0(Plain, TEXT("CTRL_expressions_jawOpen")), 0.35f, 1e-6);
	EXPECT_NEAR(At0(Plain, TEXT("MouthPucker")), 0.8f, 1e-6);
	EXPECT_EQ(At0(Plain, TEXT("CTRL_expressions_mouthLipsPurseUL")), -1.f);

	// Mappings mode: renamed shapes drive the mapped curve with weight 1, the
	// pose asset is ignored, keys ignore case, empty values keep the name.
	UVisemeSDKMappingsAsset* Mappings = NewObject<UVisemeSDKMappingsAsset>();
	Mappings->BlendShapeMappings.Add(TEXT("mouthpucker"), TEXT("CTRL_expressions_mouthFunnelDL"));
	Mappings->BlendShapeMappings.Add(TEXT("EyeBlinkLeft"), TEXT(""));
	FATLMappingsInfo WithMappings(Poses, nullptr, false);
	struct FAccess : FATLMappingsInfo
	{
		static void Set(FATLMappingsInfo& Info, UVisemeSDKMappingsAsset* Asset) { static_cast<FAccess&>(Info).MappingsAsset = Asset; }
	};
	FAccess::Set(WithMappings, Mappings);
	UAnimSequence* Mapped = Build(Json, WithMappings);
	ASSERT_NE(Mapped, nullptr);
	EXPECT_NEAR(At0(Mapped, TEXT("CTRL_expressions_mouthFunnelDL")), 0.8f, 1e-6);
	EXPECT_EQ(At0(Mapped, TEXT("CTRL_expressions_mouthLipsPurseUL")), -1.f);
	EXPECT_NEAR(At0(Mapped, TEXT("EyeBlinkLeft")), 0.6f, 1e-6);

	// Two shapes on one curve add up and cap at 1; a negative one cannot go below 0.
	UAnimSequence* Sum = Build(R"({"version":"1","platform":"p","fps":10,"blendShapesNames":["MouthFunnel","MouthPucker","JawOpen"],
		"frames":[{"blendshapes":[90,50,-40]}]})", FATLMappingsInfo(Poses, nullptr, false));
	ASSERT_NE(Sum, nullptr);
	EXPECT_NEAR(At0(Sum, TEXT("CTRL_expressions_mouthFunnelUR")), 1.f, 1e-6);
	EXPECT_NEAR(At0(Sum, TEXT("CTRL_expressions_jawOpen")), 0.f, 1e-6);
}

TEST_F(VisemeSDKFactory, MalformedInputGivesNullOrSkipsWithAWarning)
{
	FVeskLogCapture Log;
	const FName Category(TEXT("LogVisemeSDKAnimSequenceFactory"));
	const struct
	{
		const char* Json;
		bool bSequence;
		const TCHAR* Warning;
	} Cases[] = {
		{R"({"version":"1","platform":"p","fps":0,"blendShapesNames":["JawOpen"],"frames":[{"blendshapes":[50]}]})", false, TEXT("not positive")},
		{R"({"version":"1","platform":"p","fps":-5,"blendShapesNames":["JawOpen"],"frames":[{"blendshapes":[50]}]})", false, TEXT("not positive")},
		{R"({"version":"1","platform":"p","blendShapesNames":["JawOpen"],"frames":[{"blendshapes":[50]}]})", false, TEXT("not positive")},
		{R"({"version":"1","platform":"p","fps":30,"blendShapesNames":["JawOpen"],"frames":[]})", false, TEXT("no frames")},
		{R"(not json)", false, TEXT("not positive")},
		// Frames shorter than the names: the missing values are skipped.
		{R"({"version":"1","platform":"p","fps":30,"blendShapesNames":["JawOpen","MouthClose"],"frames":[{"blendshapes":[50,10]},{"blendshapes":[20]},{}]})", true,
			TEXT("missing values are skipped")},
		// Sticky lips without "MouthClose": left out.
		{R"({"version":"1","platform":"p","fps":30,"blendShapesNames":["JawOpen"],"frames":[{"blendshapes":[50]}]})", true, TEXT("sticky-lips curves are left out")},
		// A bone entry without "eul": that frame keeps the previous bone keys.
		{R"({"version":"1","platform":"p","fps":30,"blendShapesNames":["JawOpen","MouthClose"],"bonesNames":["head01_bind","r_eye_bind"],
			"frames":[{"blendshapes":[50,10],"bones":[{"eul":[10,0,0]},{"eul":[0,20,0]}]},{"blendshapes":[50,10],"bones":[{"x":1},{"eul":[0,30,0]}]}]})",
			true, TEXT("keep the previous bone keys")},
	};
	for (const auto& Case : Cases)
	{
		Log.Clear();
		UAnimSequence* Sequence = Build(Case.Json, FATLMappingsInfo(Poses, BoneMap, true));
		EXPECT_EQ(Sequence != nullptr, Case.bSequence) << Case.Json;
		EXPECT_TRUE(Log.Contains(Case.Warning)) << Case.Json;
		EXPECT_GE(Log.Count(Category, ELogVerbosity::Warning), 1) << Case.Json;
	}

	// The short frame: JawOpen still keyed in frame 1; MouthClose's curve keeps only its real keys.
	UAnimSequence* Short = Build(Cases[5].Json, FATLMappingsInfo(Poses, BoneMap, true));
	ASSERT_NE(Short, nullptr);
	EXPECT_NEAR(Short->EvaluateCurveData(FName(TEXT("CTRL_expressions_jawOpen")), float(1.0 / double(1.0f / 30.f) * 0 + double(1.0f / 30.f))), 0.2f, 1e-6);

	// No bone lands on another bone's name: frame 1 of the eye track is its own 30 degrees, of the neck the previous key.
	UAnimSequence* Bones = Build(Cases[7].Json, FATLMappingsInfo(Poses, BoneMap, true));
	ASSERT_NE(Bones, nullptr);
	const auto* Codec = Cast<UVisemeSDKBoneCompressionCodec>(Bones->CompressedData.BoneCompressionCodec);
	ASSERT_EQ(Codec->RawTracks.Num(), 2);
	EXPECT_EQ(Codec->RawTracks[0].RotKeys[1], Codec->RawTracks[0].RotKeys[0]);
	EXPECT_EQ(Codec->RawTracks[1].RotKeys[1], Codec->RawTracks[1].RotKeys[0]);

	// No skeleton, and a skeleton without curve names.
	Log.Clear();
	FString Error;
	Response = FVisemeSDKATLResponse();
	Response.ParseContentString(UTF8_TO_TCHAR(FaceFixture::MakeResponse().ToJson().c_str()));
	EXPECT_EQ(FAnimSequenceFactory::CreateAnimSequence(nullptr, 2, FATLMappingsInfo(), &Response, Error, nullptr, FString()), nullptr);
	EXPECT_TRUE(Log.Contains(TEXT("Can't create AnimSequence cause no skeleton was provided")));
	USkeleton* Bare = NewObject<USkeleton>();
	ASSERT_TRUE(Bare->LoadFromJson(TEXT("{\"Type\":\"Skeleton\",\"Bones\":[{\"Name\":\"neck_01\"}]}"), Error));
	EXPECT_EQ(FAnimSequenceFactory::CreateAnimSequence(Bare, 2, FATLMappingsInfo(), &Response, Error, nullptr, FString()), nullptr);
	Bare->MarkAsGarbage();
	EXPECT_EQ(FAnimSequenceFactory::CreateAnimSequence(Bare, 2, FATLMappingsInfo(), &Response, Error, nullptr, FString()), nullptr);
}

TEST_F(VisemeSDKFactory, FirstUnknownBlendShapeWarnsOncePerFrame)
{
	FVeskLogCapture Log;
	UAnimSequence* Sequence = Build(R"({"version":"1","platform":"p","fps":30,"blendShapesNames":["Nope","AlsoNope"],
		"frames":[{"blendshapes":[1,2]},{"blendshapes":[1,2]},{"blendshapes":[1,2]}]})", FATLMappingsInfo(nullptr, nullptr, false));
	ASSERT_NE(Sequence, nullptr);
	int32 Lines = 0;
	for (const FVeskLogLine& Line : Log.Lines())
	{
		Lines += Line.Message == FString(TEXT("Blendshape Nope not found in provided skeleton!")) ? 1 : 0;
		EXPECT_EQ(Line.Message.Find(TEXT("AlsoNope")), INDEX_NONE);
	}
	EXPECT_EQ(Lines, 3);
	EXPECT_EQ(Sequence->CompressedData.CompressedCurveNames.Num(), 0);
}

TEST_F(VisemeSDKFactory, LengthKeysSamplingOuterAndInterpolation)
{
	FaceFixture::FResponse Thirty = FaceFixture::MakeResponse();
	Thirty.Weights.resize(30, {50, 20, 10, 0, 0, 0, 0});
	Thirty.Euler.resize(30, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
	UPackage* Package = CreatePackage(TEXT("/Game/FaceTests"));
	UAnimSequence* Sequence = Build(Thirty.ToJson(), FATLMappingsInfo(Poses, BoneMap, true), 1, Package, TEXT("Sentence_7"));
	ASSERT_NE(Sequence, nullptr);
	EXPECT_EQ(Sequence->GetPlayLength(), 1.0f);
	EXPECT_EQ(Sequence->GetOuter(), Package);
	EXPECT_EQ(Sequence->GetName(), FString(TEXT("Sentence_7")));
	const auto* Codec = Cast<UVisemeSDKBoneCompressionCodec>(Sequence->CompressedData.BoneCompressionCodec);
	EXPECT_EQ(Codec->NumberOfKeys, 31);
	EXPECT_EQ(Sequence->CompressedData.CompressedDataStructure->CompressedNumberOfKeys, 31);

	// p = 0.5 lands exactly on key 15; p = 1 is the closing key.
	const URawTrackBoneCompressionCodec::FKeySample Half = URawTrackBoneCompressionCodec::SampleKeys(0.5f, 31, EAnimInterpolationType::Linear);
	EXPECT_EQ(Half.Index0, 15);
	EXPECT_EQ(Half.Index1, 16);
	EXPECT_EQ(Half.Alpha, 0.f);
	const auto Step = URawTrackBoneCompressionCodec::SampleKeys(0.52f, 31, EAnimInterpolationType::Step);
	EXPECT_EQ(Step.Index0, 15);
	EXPECT_EQ(Step.Alpha, 0.f);
	EXPECT_EQ(URawTrackBoneCompressionCodec::SampleKeys(1.f, 31, EAnimInterpolationType::Linear).Index0, 30);
	EXPECT_EQ(URawTrackBoneCompressionCodec::SampleKeys(0.7f, 1, EAnimInterpolationType::Linear).Index0, 0);

	// Constant interpolation: the value holds until the next key.
	const FName Jaw(TEXT("CTRL_expressions_jawOpen"));
	EXPECT_NEAR(Sequence->EvaluateCurveData(Jaw, 0.02f), 0.8f, 1e-6);

	// The curve stream starts with one 12-byte descriptor per curve; the first key data follows them.
	const TArray<uint8>& Stream = Sequence->CompressedData.CompressedCurveByteStream;
	const int32 NumCurves = Sequence->CompressedData.CompressedCurveNames.Num();
	int32 FirstOffset = 0;
	std::memcpy(&FirstOffset, Stream.GetData() + 8, 4);
	EXPECT_EQ(FirstOffset, 12 * NumCurves);
	EXPECT_EQ(Sequence->CompressedData.CurveCompressionCodec, FAnimationUtils::GetDefaultAnimationCurveCompressionSettings()->Codec);

	// The client's form: name, outer, path.
	UAnimSequence* ClientForm = FAnimSequenceFactory::CreateAnimSequence(Skeleton, 2, FATLMappingsInfo(Poses, nullptr, true), &Response, TEXT("Named"), nullptr, TEXT(""));
	ASSERT_NE(ClientForm, nullptr);
	EXPECT_EQ(ClientForm->GetName(), FString(TEXT("Named")));

	// An outer that is not a package, and an empty name.
	UAnimSequence* Other = Build(Thirty.ToJson(), FATLMappingsInfo(Poses, BoneMap, true), 2, Skeleton, FString());
	ASSERT_NE(Other, nullptr);
	EXPECT_EQ(Other->GetOuter(), GetTransientPackage());
	EXPECT_FALSE(Other->GetName().IsEmpty());
}

TEST_F(VisemeSDKFactory, SequencesNobodyHoldsAreCollected)
{
	UAnimSequence* Kept = Build(FaceFixture::MakeResponse().ToJson(), FATLMappingsInfo(Poses, BoneMap, true));
	UAnimSequence* Dropped = Build(FaceFixture::MakeResponse().ToJson(), FATLMappingsInfo(Poses, BoneMap, true));
	ASSERT_TRUE(Kept && Dropped);
	EXPECT_FALSE(Kept->HasAnyFlags(RF_Standalone));
	Kept->AddToRoot();
	TWeakObjectPtr<UAnimSequence> WeakDropped(Dropped);
	TWeakObjectPtr<UAnimBoneCompressionCodec> WeakCodec(Dropped->CompressedData.BoneCompressionCodec);
	CollectGarbage();
	EXPECT_FALSE(WeakDropped.IsValid());
	EXPECT_FALSE(WeakCodec.IsValid());
	// What the kept one uses survives with it and still plays.
	TArray<FTransform> Pose;
	EXPECT_TRUE(Kept->GetBonePose(0.05f, Pose));
	EXPECT_NEAR(Kept->EvaluateCurveData(FName(TEXT("CTRL_expressions_jawOpen")), 0.f), 0.8f, 1e-6);
	Kept->RemoveFromRoot();
	CollectGarbage();
}

TEST_F(VisemeSDKFactory, TwoServiceBonesOnOneSkeletonBoneAreRefusedSoEveryTrackKeepsNPlusOneKeys)
{
	UVisemeSDKBoneMappingAsset* Twice = NewObject<UVisemeSDKBoneMappingAsset>();
	Twice->BoneMappings.Add(TEXT("head01_bind"), TEXT("neck_01"));
	Twice->BoneMappings.Add(TEXT("r_eye_bind"), TEXT("FACIAL_R_Eye"));
	Twice->BoneMappings.Add(TEXT("l_eye_bind"), TEXT("FACIAL_R_Eye"));
	FVeskLogCapture Capture;
	UAnimSequence* Sequence = Build(FaceFixture::MakeResponse().ToJson(), FATLMappingsInfo(Poses, Twice, false));
	ASSERT_NE(Sequence, nullptr);
	const auto* Codec = Cast<UVisemeSDKBoneCompressionCodec>(Sequence->CompressedData.BoneCompressionCodec);
	ASSERT_NE(Codec, nullptr);
	ASSERT_EQ(Codec->RawTracks.Num(), 2);
	for (const FRawAnimSequenceTrack& Track : Codec->RawTracks)
	{
		EXPECT_EQ(Track.RotKeys.Num(), 5 + 1);
		EXPECT_EQ(Track.PosKeys.Num(), 5 + 1);
	}
	EXPECT_TRUE(Capture.Contains(TEXT("Bone FACIAL_R_Eye is mapped from more than one service bone; l_eye_bind is not used.")));
}
