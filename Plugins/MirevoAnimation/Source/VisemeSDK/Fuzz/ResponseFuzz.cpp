// Arbitrary text through every reader of lip-sync replies and blend-shape
// files (the vendor response object, the lip-sync module's response and token
// readers), then through both sequence builders and the sampling of what they
// built; and arbitrary bytes as a compressed curve stream. Nothing may crash.
#include "ATLAnimBoneCompressibleCodec.h"
#include "AnimSequenceFactory.h"
#include "Misc/FileHelper.h"
#include "UObject/GarbageCollection.h"
#include "VeskAudioToLipsyncJson.h"
#include "VeskAudioToLipsyncSubsystem.h"

#include <cstdlib>

namespace
{
	USkeleton* FuzzSkeleton()
	{
		static USkeleton* Skeleton = [] {
			USkeleton* Made = NewObject<USkeleton>();
			FString Error;
			Made->LoadFromJson(TEXT(R"({"Type":"Skeleton","Bones":[{"Name":"root"},{"Name":"neck_01","Parent":"root"},{"Name":"FACIAL_R_Eye","Parent":"neck_01"}],
				"Curves":["JawOpen","MouthClose","a","b","CTRL_expressions_jawOpen","CTRL_expressions_mouthStickyDC"]})"),
				Error);
			Made->AddToRoot();
			return Made;
		}();
		return Skeleton;
	}

	UPoseAsset* FuzzPoses()
	{
		static UPoseAsset* Poses = [] {
			UPoseAsset* Made = NewObject<UPoseAsset>();
			Made->SetPoses({FName(TEXT("CTRL_expressions_jawOpen")), FName(TEXT("b"))}, {FName(TEXT("JawOpen")), FName(TEXT("a"))}, {{1.f, 0.5f}, {0.f, -1.f}});
			Made->AddToRoot();
			return Made;
		}();
		return Poses;
	}

	void Play(UAnimSequence* Sequence)
	{
		if (Sequence == nullptr)
		{
			return;
		}
		if (!(Sequence->GetPlayLength() > 0.f))
		{
			std::abort(); // a sequence without length would keep the face speaking for ever
		}
		TArray<FTransform> Pose;
		for (float T : {0.f, Sequence->GetPlayLength() * 0.37f, Sequence->GetPlayLength(), Sequence->GetPlayLength() * 2.f})
		{
			Sequence->EvaluateCurves(T);
			Sequence->GetBonePose(T, Pose);
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8* Data, size_t Size)
{
	FString Text;
	FFileHelper::BufferToString(Text, Data, int32(Size));

	FVisemeSDKATLResponse Vendor;
	Vendor.ParseContentString(Text);
	if (Vendor.bSuccess && (Vendor.FPS <= 0 || Vendor.Frames.Num() == 0 || Vendor.BlendShapesNames.Num() == 0))
	{
		std::abort();
	}
	FString Error;
	Play(FAnimSequenceFactory::CreateAnimSequence(FuzzSkeleton(), int32(Size % 4), FATLMappingsInfo(FuzzPoses(), nullptr, (Size & 1) != 0), &Vendor, Error,
		nullptr, FString()));
	Play(FAnimSequenceFactory::CreateAnimSequence(FuzzSkeleton(), 2, FATLMappingsInfo(), &Vendor, Error, nullptr, FString()));

	FVeskATLResponse Response;
	JsonToATLResponse(Text, Response);
	FVeskATLAnimInfo Info;
	Info.Skeleton = FuzzSkeleton();
	Info.PoseAsset = FuzzPoses();
	Info.InterpMode = ERichCurveInterpMode(Size % 3);
	Play(CreateAnimSequenceFromJson(Text, Info));

	FString Token = TEXT("kept");
	JsonToGuestToken(Text, Token);

	// The bytes as a compressed curve stream of up to four curves.
	FCompressedAnimSequence Compressed;
	Compressed.CompressedCurveByteStream.Append(Data, int32(Size));
	const UAnimCurveCompressionCodec* Codec = FAnimationUtils::GetDefaultAnimationCurveCompressionSettings()->Codec;
	for (int32 Curve = -1; Curve < 4; ++Curve)
	{
		Codec->DecompressCurve(Compressed, Curve, float(Size % 7) * 0.1f);
	}

	CollectGarbage();
	return 0;
}
