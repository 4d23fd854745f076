#include "VeskAudioToLipsyncJson.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "UObject/Class.h"
#include "VeskJsonScanner.h"

#include <cstdio>

namespace VeskATLText
{
	FString GuidText(const FGuid& Guid)
	{
		return FString::Printf(TEXT("%08X%08X%08X%08X"), Guid.A, Guid.B, Guid.C, Guid.D);
	}

	FString LatencyText(double Latency)
	{
		double Value = Latency;
		if (Value == 0.0)
		{
			Value = 0.0; // drops the sign of a negative zero
		}
		char Buffer[400];
		std::snprintf(Buffer, sizeof(Buffer), "%f", Value);
		std::string Text(Buffer);
		const size_t Point = Text.find('.');
		if (Point != std::string::npos)
		{
			size_t End = Text.size();
			while (End > Point + 2 && Text[End - 1] == '0')
			{
				--End;
			}
			Text.resize(End);
		}
		return FString(Text.c_str());
	}

	FString EmotionText(EVeskExplicitEmotion Emotion)
	{
		// The qualified enumerator name with the type name, "::" and "SEE_" cut off.
		const FString Qualified = StaticEnum<EVeskExplicitEmotion>()->GetNameByValue(int64(Emotion)).ToString();
		const FString Prefix = TEXT("EVeskExplicitEmotion::SEE_");
		if (Qualified.Len() <= Prefix.Len() || !Qualified.StartsWith(Prefix))
		{
			return FString();
		}
		return Qualified.RightChop(Prefix.Len()).ToLower();
	}
}

void ATLRequestToJson(const FVeskATLRequest& InRequest, FString& OutJson)
{
	const FVeskATLInfo& Atl = InRequest.Data.Attributes.Atl;
	const FVeskIORequestMeta& Meta = InRequest.Meta;

	FString Json;
	TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Json);
	Writer->WriteObjectStart();
	Writer->WriteObjectStart(TEXT("data"));
	Writer->WriteValue(TEXT("id"), VeskATLText::GuidText(InRequest.Data.ID));
	Writer->WriteValue(TEXT("type"), InRequest.Data.Type);
	Writer->WriteObjectStart(TEXT("attributes"));
	Writer->WriteObjectStart(TEXT("atl"));
	Writer->WriteValue(TEXT("platform"), Atl.Platform);
	Writer->WriteValue(TEXT("rigVersion"), Atl.RigVersion);
	Writer->WriteValue(TEXT("rigType"), Atl.RigType == EVeskRigType::METAHUMAN ? TEXT("metahuman") : TEXT("custom"));
	Writer->WriteValue(TEXT("engine"), Atl.Engine);
	Writer->WriteValue(TEXT("answerFormat"), Atl.AnswerFormat);
	Writer->WriteValue(TEXT("explicitEmotion"), VeskATLText::EmotionText(Atl.ExplicitEmotion));
	Writer->WriteObjectStart(TEXT("eyeMovementParameters"));
	Writer->WriteValue(TEXT("eyeMovementMode"), Atl.EyeMovementParameters.bEyeMovementMode ? TEXT("mocap") : TEXT("none"));
	Writer->WriteObjectEnd();
	Writer->WriteObjectStart(TEXT("neckMovementParameters"));
	Writer->WriteValue(TEXT("neckMovementMode"), Atl.NeckMovementParameters.bNeckMovementMode ? TEXT("mocap") : TEXT("none"));
	Writer->WriteObjectEnd();
	Writer->WriteObjectEnd();
	Writer->WriteObjectEnd();
	Writer->WriteObjectEnd();
	Writer->WriteObjectStart(TEXT("meta"));
	Writer->WriteValue(TEXT("platform"), Meta.Platform);
	Writer->WriteValue(TEXT("platform_version"), Meta.PlatformVersion);
	Writer->WriteValue(TEXT("editor"), Meta.bEditor);
	Writer->WriteValue(TEXT("plugin_version"), Meta.PluginVersion);
	Writer->WriteValue(TEXT("OS"), Meta.OS);
	Writer->WriteValue(TEXT("local"), Meta.Local);
	Writer->WriteValue(TEXT("prev_type"), Meta.PrevType);
	Writer->WriteValue(TEXT("prev_size"), FString::FromInt(Meta.PrevSize));
	Writer->WriteValue(TEXT("latency"), VeskATLText::LatencyText(Meta.Latency));
	Writer->WriteValue(TEXT("prev_audio_length"), Meta.PrevAudioLength);
	Writer->WriteObjectEnd();
	Writer->WriteObjectEnd();
	Writer->Close();
	OutJson = MoveTemp(Json);
}

namespace
{
	double NumberOrZero(const TSharedPtr<FJsonValue>& Value)
	{
		double Number = 0.0;
		if (!Value.IsValid() || !Value->TryGetNumber(Number))
		{
			return 0.0;
		}
		return Number;
	}

	FString TextOrEmpty(const TSharedPtr<FJsonValue>& Value)
	{
		FString Text;
		if (Value.IsValid())
		{
			Value->TryGetString(Text);
		}
		return Text;
	}

	const TArray<TSharedPtr<FJsonValue>>* ArrayMember(const FJsonObject& Object, const TCHAR* Name)
	{
		const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
		const TSharedPtr<FJsonValue> Field = Object.TryGetField(Name);
		if (!Field.IsValid() || !Field->TryGetArray(Array))
		{
			return nullptr;
		}
		return Array;
	}
}

namespace
{
	// The usual reply read in one pass, into the response as the document
	// reading below fills it. Every value must be of the kind that reading
	// takes as it stands (texts for names, numbers for weights, an object
	// with an "eul" of at least three numbers for each bone), or the scan
	// stops and leaves the response as it was.
	class FReplyScanner : FVeskJsonScanner
	{
	public:
		FReplyScanner(const FString& Text) : FVeskJsonScanner(*Text, Text.Len()) {}

		bool Read(FVeskATLResponse& Out)
		{
			FString Version, Platform, Key;
			TArray<FString> BlendShapesNames, BonesNames;
			TArray<FVeskFaceFrames> Frames;
			double Fps = 0.0;
			uint32 Seen = 0;
			if (!Open(u'{'))
			{
				return false;
			}
			for (bool bMore = !Close(u'}'); bMore; bMore = Next(u'}'))
			{
				if (!ReadKey(Key))
				{
					return false;
				}
				bool bOk = true;
				if (Is(Key, TEXT("version"), 1, Seen))
				{
					bOk = ReadString(Version);
				}
				else if (Is(Key, TEXT("platform"), 2, Seen))
				{
					bOk = ReadString(Platform);
				}
				else if (Is(Key, TEXT("fps"), 4, Seen))
				{
					bOk = ReadNumber(Fps);
				}
				else if (Is(Key, TEXT("blendShapesNames"), 8, Seen))
				{
					bOk = ReadStrings(BlendShapesNames);
				}
				else if (Is(Key, TEXT("bonesNames"), 16, Seen))
				{
					bOk = ReadStrings(BonesNames);
				}
				else if (Is(Key, TEXT("frames"), 32, Seen))
				{
					bOk = ReadFrames(Frames);
				}
				else
				{
					bOk = Skip();
				}
				if (!bOk || HasFailed())
				{
					return false;
				}
			}
			if (HasFailed() || !AtEnd())
			{
				return false;
			}

			Out.Frames.Reserve(Out.Frames.Num() + Frames.Num());
			for (FVeskFaceFrames& Frame : Frames)
			{
				Out.Frames.Add(MoveTemp(Frame));
			}
			Out.BlendShapesNames.Reserve(Out.BlendShapesNames.Num() + BlendShapesNames.Num());
			for (FString& Name : BlendShapesNames)
			{
				Out.BlendShapesNames.Add(MoveTemp(Name));
			}
			Out.BonesNames.Reserve(Out.BonesNames.Num() + BonesNames.Num());
			for (FString& Name : BonesNames)
			{
				Out.BonesNames.Add(MoveTemp(Name));
			}
			Out.Version = MoveTemp(Version);
			Out.FPS = FMath::TruncToInt(Fps);
			Out.Platform = MoveTemp(Platform);
			return true;
		}

	private:
		bool ReadBones(TArray<FVeskATLBones>& Out)
		{
			if (!Open(u'['))
			{
				return false;
			}
			FString Key;
			TArray<double> Euler;
			for (bool bMore = !Close(u']'); bMore; bMore = Next(u']'))
			{
				if (!Open(u'{'))
				{
					return false;
				}
				Euler.Reset();
				uint32 Seen = 0;
				for (bool bMembers = !Close(u'}'); bMembers; bMembers = Next(u'}'))
				{
					if (!ReadKey(Key))
					{
						return false;
					}
					const bool bOk = Is(Key, TEXT("eul"), 1, Seen) ? ReadNumbers<double>(Euler) : Skip();
					if (!bOk || HasFailed())
					{
						return false;
					}
				}
				if (Euler.Num() < 3)
				{
					return false;
				}
				FVeskATLBones& Bone = Out[Out.AddDefaulted()];
				Bone.BoneName = TEXT("eul");
				Bone.BoneValue = FVector(Euler[0], Euler[1], Euler[2]);
			}
			return !HasFailed();
		}

		bool ReadFrames(TArray<FVeskFaceFrames>& Out)
		{
			if (!Open(u'['))
			{
				return false;
			}
			FString Key;
			for (bool bMore = !Close(u']'); bMore; bMore = Next(u']'))
			{
				FVeskFaceFrames& Frame = Out[Out.AddDefaulted()];
				if (!Open(u'{'))
				{
					return false;
				}
				uint32 Seen = 0;
				for (bool bMembers = !Close(u'}'); bMembers; bMembers = Next(u'}'))
				{
					if (!ReadKey(Key))
					{
						return false;
					}
					bool bOk = true;
					if (Is(Key, TEXT("blendshapes"), 1, Seen))
					{
						bOk = ReadNumbers<double>(Frame.Blendshapes);
					}
					else if (Is(Key, TEXT("bones"), 2, Seen))
					{
						bOk = ReadBones(Frame.Bones);
					}
					else
					{
						bOk = Skip();
					}
					if (!bOk || HasFailed())
					{
						return false;
					}
				}
			}
			return !HasFailed();
		}
	};
}

bool VeskATLReply::TryScan(const FString& InJson, FVeskATLResponse& OutResponse)
{
	return FReplyScanner(InJson).Read(OutResponse);
}

void JsonToATLResponse(const FString& InJson, FVeskATLResponse& OutResponse)
{
	// The usual reply is read in one pass; the document reading takes the rest.
	if (!VeskATLReply::TryScan(InJson, OutResponse))
	{
		VeskATLReply::ReadDocument(InJson, OutResponse);
	}
}

void VeskATLReply::ReadDocument(const FString& InJson, FVeskATLResponse& OutResponse)
{
	TSharedPtr<FJsonObject> Root;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(InJson), Root) || !Root.IsValid())
	{
		return;
	}

	if (const TArray<TSharedPtr<FJsonValue>>* Frames = ArrayMember(*Root, TEXT("frames")))
	{
		for (const TSharedPtr<FJsonValue>& FrameValue : *Frames)
		{
			FVeskFaceFrames& Frame = OutResponse.Frames[OutResponse.Frames.AddDefaulted()];
			const TSharedPtr<FJsonObject>* FrameObject = nullptr;
			if (!FrameValue.IsValid() || !FrameValue->TryGetObject(FrameObject))
			{
				continue;
			}
			if (const TArray<TSharedPtr<FJsonValue>>* Weights = ArrayMember(**FrameObject, TEXT("blendshapes")))
			{
				Frame.Blendshapes.Reserve(Weights->Num());
				for (const TSharedPtr<FJsonValue>& Weight : *Weights)
				{
					Frame.Blendshapes.Add(NumberOrZero(Weight));
				}
			}
			if (const TArray<TSharedPtr<FJsonValue>>* Bones = ArrayMember(**FrameObject, TEXT("bones")))
			{
				for (const TSharedPtr<FJsonValue>& BoneValue : *Bones)
				{
					const TSharedPtr<FJsonObject>* BoneObject = nullptr;
					if (!BoneValue.IsValid() || !BoneValue->TryGetObject(BoneObject) || !(*BoneObject)->HasField(TEXT("eul")))
					{
						continue;
					}
					FVeskATLBones& Bone = Frame.Bones[Frame.Bones.AddDefaulted()];
					Bone.BoneName = TEXT("eul");
					const TArray<TSharedPtr<FJsonValue>>* Euler = ArrayMember(**BoneObject, TEXT("eul"));
					if (Euler && Euler->Num() >= 3)
					{
						Bone.BoneValue = FVector(NumberOrZero((*Euler)[0]), NumberOrZero((*Euler)[1]), NumberOrZero((*Euler)[2]));
					}
					else
					{
						ensureMsgf(false, TEXT("A bone's \"eul\" holds fewer than three values"));
					}
				}
			}
		}
	}

	if (const TArray<TSharedPtr<FJsonValue>>* Names = ArrayMember(*Root, TEXT("blendShapesNames")))
	{
		for (const TSharedPtr<FJsonValue>& Name : *Names)
		{
			OutResponse.BlendShapesNames.Add(TextOrEmpty(Name));
		}
	}
	if (const TArray<TSharedPtr<FJsonValue>>* Names = ArrayMember(*Root, TEXT("bonesNames")))
	{
		for (const TSharedPtr<FJsonValue>& Name : *Names)
		{
			OutResponse.BonesNames.Add(TextOrEmpty(Name));
		}
	}

	OutResponse.Version = TextOrEmpty(Root->TryGetField(TEXT("version")));
	OutResponse.FPS = FMath::TruncToInt(NumberOrZero(Root->TryGetField(TEXT("fps"))));
	OutResponse.Platform = TextOrEmpty(Root->TryGetField(TEXT("platform")));
}

void JsonToGuestToken(const FString& InJson, FString& OutToken)
{
	TSharedPtr<FJsonObject> Root;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(InJson), Root) || !Root.IsValid())
	{
		return;
	}
	FString Token;
	const TSharedPtr<FJsonValue> Field = Root->TryGetField(TEXT("token"));
	if (Field.IsValid() && Field->TryGetString(Token))
	{
		OutToken = Token;
	}
}
