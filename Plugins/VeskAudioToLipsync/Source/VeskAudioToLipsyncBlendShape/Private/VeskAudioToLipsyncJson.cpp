/*
 * Converts between the lip-sync service's JSON and the plugin's structures. ATLRequestToJson
 * writes the upload's description, with the VeskATLText helpers shaping its ids, numbers and
 * names. JsonToATLResponse first tries a strict single-pass scan and, if that refuses the text,
 * reads it as a JSON document that tolerates missing or odd values. Both ways must give the same
 * result for a reply the scan accepts, so a change to one belongs in the other too.
 * JsonToGuestToken takes the token out of its own small reply.
 */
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
	// 32 upper-case hexadecimal digits without dashes, with leading zeros kept so that the length
	// never varies.
	FString GuidText(const FGuid& Guid)
	{
		return FString::Printf(TEXT("%08X%08X%08X%08X"), Guid.A, Guid.B, Guid.C, Guid.D);
	}

	FString LatencyText(double Latency)
	{
		double Value = Latency;
		// Negative zero compares equal to 0.0, so it enters here too and is not written as "-0.0".
		if (Value == 0.0)
		{
			Value = 0.0; // drops the sign of a negative zero
		}
		// The largest double printed with %f has 309 digits before the point, so 400 characters
		// hold every value.
		char Buffer[400];
		std::snprintf(Buffer, sizeof(Buffer), "%f", Value);
		std::string Text(Buffer);
		const size_t Point = Text.find('.');
		if (Point != std::string::npos)
		{
			size_t End = Text.size();
			// Cuts trailing zeros but leaves one digit after the point: "0.250000" becomes "0.25"
			// and "3.000000" becomes "3.0".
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
		// A value whose name lacks the prefix, or has nothing after it, gives an empty text.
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
	// The size and the latency go out as texts, while prev_audio_length is passed to the writer as
	// it is.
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
	// A missing value, or one that cannot be read as a number, counts as 0.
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

	// Returns null when the member is missing or no array. The pointer leads into the object's own
	// data, so it is good only while the object lives.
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
			// Everything is read into locals first, so a scan that stops halfway has not touched
			// Out.
			FReplyRoot Root;
			TArray<FVeskFaceFrames> Frames;
			if (!ReadReply(Root, [&] { return ReadFrames(Frames); }))
			{
				return false;
			}
			// Appended, as the document reading appends.
			const auto MoveAppend = [](auto& Into, auto& From) {
				Into.Reserve(Into.Num() + From.Num());
				for (auto& Element : From)
				{
					Into.Add(MoveTemp(Element));
				}
			};
			MoveAppend(Out.Frames, Frames);
			MoveAppend(Out.BlendShapesNames, Root.BlendShapesNames);
			MoveAppend(Out.BonesNames, Root.BonesNames);
			// Missing members read as the document reading reads them: empty, 0.
			Out.Version = MoveTemp(Root.Version);
			// Cuts off the fraction, so 29.97 becomes 29, just as ReadDocument does.
			Out.FPS = FMath::TruncToInt(Root.Fps);
			Out.Platform = MoveTemp(Root.Platform);
			return true;
		}

	private:
		// Every bone must have an "eul" of at least three numbers (its first
		// three are kept): the document reading drops or mends the others.
		bool ReadBones(TArray<FVeskATLBones>& Out)
		{
			// One buffer serves all bones and is emptied for each, which saves an allocation per
			// bone.
			TArray<double> Euler;
			return ReadArray([&] {
				Euler.Reset();
				uint32 Seen = 0;
				// A bone without "eul" leaves the buffer empty and fails the count as well.
				// Returning false ends the whole scan, and the reply goes to ReadDocument.
				if (!ReadObject([&](const FString& Key) { return Is(Key, TEXT("eul"), 1, Seen) ? ReadNumbers<double>(Euler) : Skip(); }) ||
					Euler.Num() < 3)
				{
					return false;
				}
				FVeskATLBones& Bone = Out[Out.AddDefaulted()];
				// Every bone gets this same text; the real names arrive separately in BonesNames.
				Bone.BoneName = TEXT("eul");
				Bone.BoneValue = FVector(Euler[0], Euler[1], Euler[2]);
				return true;
			});
		}

		bool ReadFrames(TArray<FVeskFaceFrames>& Out)
		{
			return ReadArray([&] {
				// The reference stays good because Out does not grow again until this frame has
				// been read.
				FVeskFaceFrames& Frame = Out[Out.AddDefaulted()];
				uint32 Seen = 0;
				return ReadObject([&](const FString& Key) {
					if (Is(Key, TEXT("blendshapes"), 1, Seen))
					{
						return ReadNumbers<double>(Frame.Blendshapes);
					}
					if (Is(Key, TEXT("bones"), 2, Seen))
					{
						return ReadBones(Frame.Bones);
					}
					return Skip();
				});
			});
		}
	};
}

// False means that the response is unchanged and the text still has to go through ReadDocument.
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
	// Text that does not parse to an object leaves the response as it was.
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(InJson), Root) || !Root.IsValid())
	{
		return;
	}

	if (const TArray<TSharedPtr<FJsonValue>>* Frames = ArrayMember(*Root, TEXT("frames")))
	{
		for (const TSharedPtr<FJsonValue>& FrameValue : *Frames)
		{
			// Added before the value is checked, so a frame that is no object still takes its
			// place as an empty one and later frames keep their position in time.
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
					// An unreadable weight becomes 0 and is not skipped, otherwise every weight
					// after it would move to the wrong name.
					Frame.Blendshapes.Add(NumberOrZero(Weight));
				}
			}
			if (const TArray<TSharedPtr<FJsonValue>>* Bones = ArrayMember(**FrameObject, TEXT("bones")))
			{
				for (const TSharedPtr<FJsonValue>& BoneValue : *Bones)
				{
					const TSharedPtr<FJsonObject>* BoneObject = nullptr;
					// A bone without "eul" is left out entirely, unlike one whose "eul" is too
					// short, which is added with its default value.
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
			// A name that is no text is kept as an empty entry, so the others stay lined up with
			// the weights.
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

	// These three are overwritten even when missing from the reply, whereas the arrays above are
	// appended to.
	OutResponse.Version = TextOrEmpty(Root->TryGetField(TEXT("version")));
	OutResponse.FPS = FMath::TruncToInt(NumberOrZero(Root->TryGetField(TEXT("fps"))));
	OutResponse.Platform = TextOrEmpty(Root->TryGetField(TEXT("platform")));
}

// OutToken changes only when the reply holds a readable "token"; RequestGuestToken relies on this
// to see an empty token as failure.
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
