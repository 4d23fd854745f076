// The lip-sync module's own builder on the face fixture, and the client's
// choice between the vendor factory and it.
#include "ATLAnimBoneCompressibleCodec.h"
#include "AnimSequenceFactory.h"
#include "FaceFixture.h"
#include "Logging/LogCapture.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "VeskAudioToLipsyncJson.h"
#include "VeskAudioToLipsyncSubsystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
	// Gives each test a freshly loaded skeleton and pose asset, and an Info that points at both
	// with cubic interpolation. GoogleTest builds a new fixture object per test, so a test may
	// change Info without affecting the others.
	class VeskFallbackBuilder : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Skeleton = FaceFixture::LoadSkeleton();
			Poses = FaceFixture::LoadPoseAsset();
			ASSERT_TRUE(Skeleton && Poses);
			Info.Skeleton = Skeleton;
			Info.PoseAsset = Poses;
			Info.InterpMode = RCIM_Cubic;
		}
		void TearDown() override
		{
			// Unrooting has to come before the collection: rooted objects survive it and would
			// pile up from test to test.
			Skeleton->RemoveFromRoot();
			Poses->RemoveFromRoot();
			CollectGarbage();
		}

		// The client's road for one sentence: the vendor factory first, this builder only when it yields nothing.
		UAnimSequence* ClientRoad(const FString& Json, bool& bUsedFallback)
		{
			TSharedPtr<FVisemeSDKATLResponse> Response = MakeShared<FVisemeSDKATLResponse>();
			Response->ParseContentString(Json);
			FString Error;
			UAnimSequence* Sequence = FAnimSequenceFactory::CreateAnimSequence(Skeleton, 2, FATLMappingsInfo(Poses, nullptr, true), Response.Get(), Error, nullptr, FString());
			// The flag says that the factory yielded nothing, not that the fallback succeeded; for
			// an unusable text it is true and the returned sequence is still null.
			bUsedFallback = Sequence == nullptr;
			return Sequence ? Sequence : CreateAnimSequenceFromJson(Json, Info);
		}

		USkeleton* Skeleton = nullptr;
		UPoseAsset* Poses = nullptr;
		FVeskATLAnimInfo Info;
	};

	// What a sequence plays: its length, curve names and packed curve bytes,
	// bone tracks with every key by its bits; "none" for no sequence.
	std::string Describe(const UAnimSequence* Sequence)
	{
		if (Sequence == nullptr)
		{
			return "none";
		}
		std::string Out;
		char Bits[32];
		// Writes the float's bit pattern in hex, so that two descriptions match only if the values
		// are identical, with no tolerance: 1.0f becomes "3f800000,". Even 0 and -0 differ.
		const auto AddBits = [&](float Value) {
			uint32 Raw = 0;
			std::memcpy(&Raw, &Value, sizeof(Raw));
			std::snprintf(Bits, sizeof(Bits), "%x,", Raw);
			Out += Bits;
		};
		AddBits(Sequence->GetPlayLength());
		const FCompressedAnimSequence& Data = Sequence->CompressedData;
		for (const FSmartName& Curve : Data.CompressedCurveNames)
		{
			Out += TCHAR_TO_UTF8(*Curve.DisplayName.ToString());
			Out += ",";
		}
		// Each byte takes exactly two digits, so the packed stream needs no separators to be
		// compared byte by byte.
		for (const uint8 Byte : Data.CompressedCurveByteStream)
		{
			std::snprintf(Bits, sizeof(Bits), "%02x", Byte);
			Out += Bits;
		}
		for (const FTrackToSkeletonMap& Track : Data.CompressedTrackToSkeletonMapTable)
		{
			Out += "|";
			Out += std::to_string(Track.BoneTreeIndex);
			Out += ":";
		}
		// Keys are readable only from this module's codec. For a sequence with another codec the
		// cast gives null, and the text ends after the bone indices.
		if (const auto* Codec = Cast<UATLAnimBoneCompressibleCodec>(Data.BoneCompressionCodec))
		{
			for (const FRawAnimSequenceTrack& Track : Codec->RawTracks)
			{
				Out += "|";
				for (const FVector3f& Key : Track.PosKeys)
				{
					AddBits(Key.X), AddBits(Key.Y), AddBits(Key.Z);
				}
				for (const FQuat4f& Key : Track.RotKeys)
				{
					AddBits(Key.X), AddBits(Key.Y), AddBits(Key.Z), AddBits(Key.W);
				}
				for (const FVector3f& Key : Track.ScaleKeys)
				{
					AddBits(Key.X), AddBits(Key.Y), AddBits(Key.Z);
				}
			}
		}
		return Out;
	}
}

// Whichever reading takes a reply (the one-pass scan of the usual reply or
// the document reading of any other text), the builder makes the same
// sequence as from the document reading alone: the same curves, keys and
// bone tracks, or nothing for both.
TEST_F(VeskFallbackBuilder, TheSequenceIsTheSameWhicheverReadingTakesTheReply)
{
	const std::string Face = FaceFixture::MakeResponse().ToJson();
	// An object left open on purpose: it ends in a comma, and each case that uses it appends its
	// own frames and the closing brace, or leaves them out to make a malformed text.
	const std::string Head = R"({"version":"1.0","platform":"unreal","fps":30,"blendShapesNames":["JawOpen","MouthClose"],"bonesNames":["head01_bind","r_eye_bind"],)";
	const struct
	{
		std::string Text;
		// The two flags are independent. A reply with fps 0 is scanned but not built, while one
		// with a string among its weights is left by the scan and still built from the document
		// reading.
		bool bScanned;
		bool bBuilt;
	} Cases[] = {
		{Face, true, true},
		{Head + R"("frames":[{"blendshapes":[50,10],"bones":[{"eul":[5,0,0]},{"eul":[0,5,0]}]},{"blendshapes":[40.25,-3],"bones":[{"eul":[1,2,3,4]},{"EUL":[0,7,0]}]}]})", true, true},
		// Short frames, a weight above 100, a fps to truncate, an unknown shape and bone.
		{R"({"fps":29.9,"blendShapesNames":["JawOpen","NoSuchShape"],"bonesNames":["tail_bind","HEAD01_BIND"],"frames":[{"blendshapes":[150]},{"blendshapes":[1,2],"bones":[{"eul":[1,1,1]}]}]})", true, true},
		// Refused by the builder either way.
		{R"({"fps":0,"blendShapesNames":["JawOpen"],"frames":[{"blendshapes":[50]}]})", true, false},
		{R"({"fps":30,"blendShapesNames":[],"frames":[{"blendshapes":[50]}]})", true, false},
		// Left to the document reading: values it converts or drops, members twice, malformed texts.
		{Head + R"("frames":[{"blendshapes":[50,"10"],"bones":[{"x":[1]},{"eul":[0,7,0]}]},7]})", false, true},
		{Head + R"("frames":[{"blendshapes":[50,10],"bones":[{"eul":[1,2]}]}]})", false, true},
		{Head + R"("fps":60,"frames":[{"blendshapes":[50,10]}]})", false, true},
		{Head + R"("frames":[{"blendshapes":[50,10]}]} trailing)", false, false},
		{Head + R"("frames":[{"blendshapes":[50,10]})", false, false},
		{"garbage", false, false},
		{"", false, false},
	};
	for (const auto& Case : Cases)
	{
		const FString Text(UTF8_TO_TCHAR(Case.Text.c_str()));
		FVeskATLResponse Scanned;
		// Pins down which reading takes the text. Without it the comparison below could pass with
		// the scan refusing everything and the document reading doing all the work.
		EXPECT_EQ(VeskATLReply::TryScan(Text, Scanned), Case.bScanned) << Case.Text;
		FVeskATLResponse Document;
		VeskATLReply::ReadDocument(Text, Document);
		// The document is read once and built in each mode, with the same Info on both sides, so a
		// difference can come only from the reading.
		for (const ERichCurveInterpMode Mode : {RCIM_Cubic, RCIM_Linear, RCIM_Constant})
		{
			Info.InterpMode = Mode;
			const std::string Built = Describe(CreateAnimSequenceFromJson(Text, Info));
			EXPECT_EQ(Built, Describe(Document.BuildAnimSequence(Info))) << Case.Text << " mode " << int(Mode);
			// Two refusals also compare equal, since both describe as "none"; this line settles
			// whether a sequence had to come out at all.
			EXPECT_EQ(Built != "none", Case.bBuilt) << Case.Text;
			// Only the text descriptions are kept, so the sequences of this round can be collected
			// before the next mode.
			CollectGarbage();
		}
	}
}

TEST_F(VeskFallbackBuilder, CurvesAndBonesMatchTheWeights)
{
	const FaceFixture::FResponse Fixture = FaceFixture::MakeResponse();
	UAnimSequence* Sequence = CreateAnimSequenceFromJson(UTF8_TO_TCHAR(Fixture.ToJson().c_str()), Info);
	ASSERT_NE(Sequence, nullptr);
	const float Dt = 1.0f / 30.f;
	const auto Expected = FaceFixture::ExpectedCurves(Fixture, false);
	const std::set<std::string> Curves = FaceFixture::CurveNames(Expected);
	// The equal count rules out extra curves; the loop below then checks each expected name.
	ASSERT_EQ(Sequence->CompressedData.CompressedCurveNames.Num(), int32(Curves.size()));
	for (const std::string& Curve : Curves)
	{
		const std::vector<float> Values = FaceFixture::CurveValues(Expected, Curve);
		const FName Name(UTF8_TO_TCHAR(Curve.c_str()));
		for (int32 I = 0; I < 5; ++I)
		{
			// The default of -1 lies outside the expected weights, so a missing curve cannot pass
			// for one that is 0. Frame 4, the last one sampled, is at 4/30 s, about 0.133 s.
			EXPECT_NEAR(Sequence->EvaluateCurveData(Name, float(double(I) * double(Dt)), -1.f), Values[I], 1e-6) << Curve << " frame " << I;
			if (I < 4)
			{
				// Halfway between two frames the value must follow the cubic set in SetUp; for I =
				// 0 that is 0.5/30 s, about 0.0167 s. Frame 4 is left out because no sampled frame
				// follows it.
				EXPECT_NEAR(Sequence->EvaluateCurveData(Name, float((I + 0.5) * double(Dt)), -1.f), FaceFixture::CubicBetween(Values, I, Dt, 0.5f), 1e-5);
			}
		}
	}
	// No sticky lips here; the fixed bone table names three face bones (not the tail).
	EXPECT_EQ(Sequence->EvaluateCurveData(FName(TEXT("CTRL_expressions_mouthStickyDC")), 0.f, -1.f), -1.f);
	const auto* Codec = Cast<UATLAnimBoneCompressibleCodec>(Sequence->CompressedData.BoneCompressionCodec);
	ASSERT_NE(Codec, nullptr);
	ASSERT_EQ(Codec->RawTracks.Num(), 3);
	const FReferenceSkeleton& Ref = Skeleton->GetReferenceSkeleton();
	// The reply's head01_bind must arrive at neck_01 through the table, and as the first track.
	EXPECT_EQ(Sequence->CompressedData.CompressedTrackToSkeletonMapTable[0].BoneTreeIndex, Ref.FindBoneIndex(FName(TEXT("neck_01"))));
	TArray<FTransform> Pose;
	ASSERT_TRUE(Sequence->GetBonePose(Sequence->GetPlayLength(), Pose));
	for (int32 Bone = 0; Bone < Ref.GetNum(); ++Bone)
	{
		EXPECT_TRUE(Pose[Bone].GetRotation().Equals(Ref.GetRefBonePose()[Bone].GetRotation(), 1e-6)) << Bone; // ends on the reference pose
	}
	ASSERT_TRUE(Sequence->GetBonePose(2 * Dt, Pose));
	const int32 Eye = Ref.FindBoneIndex(FName(TEXT("FACIAL_R_Eye")));
	// The service's angles turn the bone on top of its reference rotation instead of replacing it.
	// The factor order matters: the reference stands on the left, so the 5 degrees apply in the
	// bone's own frame.
	EXPECT_TRUE(Pose[Eye].GetRotation().Equals((Ref.GetRefBonePose()[Eye].GetRotation() * FQuat::MakeFromEuler(FVector(0, 5, 0))).GetNormalized(), 1e-5));
}

TEST_F(VeskFallbackBuilder, BoneTableIgnoresCaseAndOuterAndModes)
{
	Info.InterpMode = RCIM_Constant;
	Info.Parent = Skeleton; // not a package
	UAnimSequence* Sequence = CreateAnimSequenceFromJson(TEXT(R"({"fps":10,"blendShapesNames":["JawOpen"],"bonesNames":["HEAD01_BIND"],
		"frames":[{"blendshapes":[30],"bones":[{"eul":[0,0,10]}]},{"blendshapes":[90],"bones":[{"eul":[0,0,20]}]}]})"), Info);
	ASSERT_NE(Sequence, nullptr);
	// A parent that is not a package is not used as the outer; the sequence goes into the
	// transient package instead.
	EXPECT_EQ(Sequence->GetOuter(), GetTransientPackage());
	// Two frames at 10 fps last 2/10 s: the last frame is held for its full duration.
	EXPECT_FLOAT_EQ(Sequence->GetPlayLength(), 0.2f);
	// At 0.09 s the first frame still holds in constant mode, so 30 gives 0.3. Linear
	// interpolation would already be at 0.84 on the way to 0.9.
	EXPECT_NEAR(Sequence->EvaluateCurveData(FName(TEXT("CTRL_expressions_jawOpen")), 0.09f), 0.3f, 1e-6);
	const auto* Codec = Cast<UATLAnimBoneCompressibleCodec>(Sequence->CompressedData.BoneCompressionCodec);
	ASSERT_EQ(Codec->RawTracks.Num(), 1);
	EXPECT_EQ(Sequence->CompressedData.CompressedTrackToSkeletonMapTable[0].BoneTreeIndex, Skeleton->GetReferenceSkeleton().FindBoneIndex(FName(TEXT("neck_01"))));
	// Two frames make three rotation keys; the extra one closes the track at the sequence's end.
	EXPECT_EQ(Codec->RawTracks[0].RotKeys.Num(), 3);
}

TEST_F(VeskFallbackBuilder, RefusalsAndMends)
{
	FVeskLogCapture Log;
	const FName Category(TEXT("VeskAudioToLipsyncLog"));
	const struct
	{
		// A reply without fps is expected to behave like one with fps 0, and both give the same
		// warning as a negative rate.
		const TCHAR* Json;
		const TCHAR* Warning; // nullptr: refused without a line
	} Cases[] = {
		{TEXT(R"({"fps":0,"blendShapesNames":["JawOpen"],"frames":[{"blendshapes":[50]}]})"), TEXT("not positive")},
		{TEXT(R"({"blendShapesNames":["JawOpen"],"frames":[{"blendshapes":[50]}]})"), TEXT("not positive")},
		{TEXT(R"({"fps":-1,"blendShapesNames":["JawOpen"],"frames":[{"blendshapes":[50]}]})"), TEXT("not positive")},
		{TEXT(R"({"fps":30,"blendShapesNames":["JawOpen"],"frames":[]})"), TEXT("no frames")},
		{TEXT(R"({"fps":30,"blendShapesNames":[],"frames":[{"blendshapes":[50]}]})"), nullptr},
		{TEXT("garbage"), nullptr},
	};
	for (const auto& Case : Cases)
	{
		// Cleared for each case, so that the counts below belong to this text alone.
		Log.Clear();
		EXPECT_EQ(CreateAnimSequenceFromJson(Case.Json, Info), nullptr) << TCHAR_TO_UTF8(Case.Json);
		if (Case.Warning)
		{
			EXPECT_TRUE(Log.Contains(Case.Warning)) << TCHAR_TO_UTF8(Case.Json);
			EXPECT_EQ(Log.Count(Category, ELogVerbosity::Warning), 1);
		}
		else
		{
			// Counted without a verbosity, so a refusal without a warning must leave no line of
			// any level in this category.
			EXPECT_EQ(Log.Count(Category), 0);
		}
	}

	// Short frames and bone entries without "eul" (which the reader drops, so
	// positions would shift): values skipped, bones keep their previous keys.
	Log.Clear();
	// The second frame has one weight for two shapes. Its first bone entry is dropped, which
	// leaves [0,7,0] alone at position 0, where the neck's value belongs. Since the count no
	// longer matches the two bone names, neither bone may take a key from this frame.
	UAnimSequence* Sequence = CreateAnimSequenceFromJson(TEXT(R"({"fps":30,"blendShapesNames":["JawOpen","EyeBlinkLeft"],"bonesNames":["head01_bind","r_eye_bind"],
		"frames":[{"blendshapes":[50,10],"bones":[{"eul":[5,0,0]},{"eul":[0,5,0]}]},{"blendshapes":[40],"bones":[{"x":[1]},{"eul":[0,7,0]}]}]})"), Info);
	ASSERT_NE(Sequence, nullptr);
	EXPECT_TRUE(Log.Contains(TEXT("missing values are skipped")));
	EXPECT_TRUE(Log.Contains(TEXT("keep the previous bone keys")));
	const auto* Codec = Cast<UATLAnimBoneCompressibleCodec>(Sequence->CompressedData.BoneCompressionCodec);
	// The frame with the dropped entry costs no track: both bones keep theirs.
	ASSERT_EQ(Codec->RawTracks.Num(), 2);
	EXPECT_EQ(Codec->RawTracks[1].RotKeys[1], Codec->RawTracks[1].RotKeys[0]); // not the neck's value
	// The weight that is present in the short frame still counts: 40 at 1/30 s gives 0.4.
	EXPECT_NEAR(Sequence->EvaluateCurveData(FName(TEXT("CTRL_expressions_jawOpen")), float(double(1.0f / 30.f))), 0.4f, 1e-6);

	// Without skeleton: null, no line. Without pose asset: the loading hint.
	Log.Clear();
	FVeskATLAnimInfo NoSkeleton = Info;
	NoSkeleton.Skeleton = nullptr;
	EXPECT_EQ(CreateAnimSequenceFromJson(UTF8_TO_TCHAR(FaceFixture::MakeResponse().ToJson().c_str()), NoSkeleton), nullptr);
	EXPECT_EQ(Log.Count(Category), 0);
	FVeskATLAnimInfo NoPose = Info;
	NoPose.PoseAsset = nullptr;
	EXPECT_EQ(CreateAnimSequenceFromJson(UTF8_TO_TCHAR(FaceFixture::MakeResponse().ToJson().c_str()), NoPose), nullptr);
	EXPECT_TRUE(Log.Contains(TEXT("PoseAsset needs to be loaded.")));
	// The missing pose asset is an error, reported exactly once, while the missing skeleton above
	// stays silent.
	EXPECT_EQ(Log.Count(Category, ELogVerbosity::Error), 1);
}

TEST_F(VeskFallbackBuilder, ClientChoosesTheFactoryAndFallsBackOnlyWhenItYieldsNothing)
{
	// Starts with the opposite of the expected value, so the check below passes only if ClientRoad
	// has set it.
	bool bFallback = true;
	UAnimSequence* Good = ClientRoad(UTF8_TO_TCHAR(FaceFixture::MakeResponse().ToJson().c_str()), bFallback);
	ASSERT_NE(Good, nullptr);
	EXPECT_FALSE(bFallback);
	// The -1 default would come back if the curve were absent, so any other value proves that it
	// exists. The fallback builder leaves this curve out, which tells the two results apart.
	EXPECT_NE(Good->EvaluateCurveData(FName(TEXT("CTRL_expressions_mouthStickyDC")), 0.f, -1.f), -1.f); // the factory's sticky lips
	// The codec class is a second mark of origin: the fallback builder would have set this
	// module's own codec.
	EXPECT_NE(Cast<UVisemeSDKBoneCompressionCodec>(Good->CompressedData.BoneCompressionCodec), nullptr);

	// Files neither builder can use: both refuse, nothing crashes.
	for (const TCHAR* Bad : {TEXT(""), TEXT("{}"), TEXT("{\"fps\":0}"), TEXT("{\"fps\":30,\"frames\":[],\"blendShapesNames\":[\"JawOpen\"]}")})
	{
		// In the last text the rate and the shape name are usable and only the frames are missing,
		// which is enough for both builders to refuse.
		EXPECT_EQ(ClientRoad(Bad, bFallback), nullptr) << TCHAR_TO_UTF8(Bad);
		// Shows that the fallback was really tried and refused too, after the factory had yielded
		// nothing.
		EXPECT_TRUE(bFallback);
	}
}
