/*
 * Turns the JSON bodies of lip-sync, token and chat replies into the fields of their response
 * objects. A lip-sync body goes through the one-pass reader or, when that gives up, through the
 * document reading, and both fill the same fields. The token and chat replies share a helper that
 * fetches a single text member. The reading itself reports no errors: each ParseContentString
 * judges the filled fields afterwards and, when they will not do, clears bSuccess and puts an
 * excerpt of the body into Error. A good body does not set bSuccess, so its earlier value stands.
 */
#include "VisemeSDKResponse.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "VisemeSDKFrameReader.h"
#include "VisemeSDKTypes.h"

#include <cmath>

namespace
{
	// Null for a missing value or one that is no array. The result points into the document, so it
	// is good only while the document's root is held.
	const TArray<TSharedPtr<FJsonValue>>* TryArray(const TSharedPtr<FJsonValue>& Value)
	{
		const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
		return Value.IsValid() && Value->TryGetArray(Array) ? Array : nullptr;
	}

	// Numbers only; anything else counts as absent.
	bool TryNumber(const TSharedPtr<FJsonValue>& Value, double& Out)
	{
		// The type is compared first because TryGetNumber may also convert text such as "30". On
		// failure Out keeps its value, so callers preset the default they want.
		return Value.IsValid() && Value->Type == EJson::Number && Value->TryGetNumber(Out);
	}
}

// Members are read independently: a missing one leaves its field as it was and does not stop the
// others. Text that does not parse changes nothing, and the caller's acceptance check deals with
// the gaps.
void VisemeSDKFrameReader::ReadDocument(const FString& Content, FVisemeSDKATLResponse& Out)
{
	FString& Version = Out.Version;
	FString& Platform = Out.Platform;
	int32& FPS = Out.FPS;
	TArray<FString>& BlendShapesNames = Out.BlendShapesNames;
	TArray<FString>& BonesNames = Out.BonesNames;
	TArray<FVisemeSDKATLFrame>& Frames = Out.Frames;
	TSharedPtr<FJsonObject> Root;
	if (FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Content), Root) && Root.IsValid())
	{
		Root->TryGetStringField(TEXT("version"), Version);
		Root->TryGetStringField(TEXT("platform"), Platform);
		double Fps = 0.0;
		// For example, 29.97 gives floor(30.47) = 30, and 0.4 gives floor(0.9) = 0, which the
		// acceptance check later refuses.
		if (TryNumber(Root->TryGetField(TEXT("fps")), Fps))
		{
			// Halves away from zero; out-of-range values saturate instead of overflowing.
			FPS = FMath::TruncToInt(Fps < 0.0 ? -std::floor(-Fps + 0.5) : std::floor(Fps + 0.5));
		}
		Root->TryGetStringArrayField(TEXT("blendShapesNames"), BlendShapesNames);
		Root->TryGetStringArrayField(TEXT("bonesNames"), BonesNames);

		if (const TArray<TSharedPtr<FJsonValue>>* FrameValues = TryArray(Root->TryGetField(TEXT("frames"))))
		{
			// Frames are appended to those already in Out, not put in their place.
			Frames.Reserve(Frames.Num() + FrameValues->Num());
			for (const TSharedPtr<FJsonValue>& FrameValue : *FrameValues)
			{
				FVisemeSDKATLFrame Frame;
				const TSharedPtr<FJsonObject>* FrameObject = nullptr;
				// A frame element that is not an object still counts as an (empty) frame.
				if (FrameValue.IsValid() && FrameValue->TryGetObject(FrameObject))
				{
					TryNumber((*FrameObject)->TryGetField(TEXT("timesec")), Frame.Time);
					if (const TArray<TSharedPtr<FJsonValue>>* Weights = TryArray((*FrameObject)->TryGetField(TEXT("blendshapes"))))
					{
						Frame.Blendshapes.Reserve(Weights->Num());
						for (const TSharedPtr<FJsonValue>& Weight : *Weights)
						{
							// An element that is no number becomes 0 but keeps its place, so later
							// weights still line up with BlendShapesNames: 10, null, 30 is stored
							// as 10, 0, 30.
							double Number = 0.0;
							TryNumber(Weight, Number);
							Frame.Blendshapes.Add(float(Number));
						}
					}
					if (const TArray<TSharedPtr<FJsonValue>>* Bones = TryArray((*FrameObject)->TryGetField(TEXT("bones"))))
					{
						for (const TSharedPtr<FJsonValue>& Bone : *Bones)
						{
							const TSharedPtr<FJsonObject>* BoneObject = nullptr;
							if (!Bone.IsValid() || !Bone->TryGetObject(BoneObject))
							{
								continue;
							}
							const TArray<TSharedPtr<FJsonValue>>* Euler = TryArray((*BoneObject)->TryGetField(TEXT("eul")));
							// Unlike a weight, a bone without at least three angles adds nothing,
							// which leaves the frame with fewer bones than names. Within the
							// three, a value that is no number counts as 0, and entries past the
							// third are ignored.
							if (Euler && Euler->Num() >= 3)
							{
								double X = 0.0, Y = 0.0, Z = 0.0;
								TryNumber((*Euler)[0], X);
								TryNumber((*Euler)[1], Y);
								TryNumber((*Euler)[2], Z);
								Frame.Bones.Add(FVector(X, Y, Z));
							}
						}
					}
				}
				Frames.Add(MoveTemp(Frame));
			}
		}
	}
}

void FVisemeSDKATLResponse::ParseContentString(FString Content)
{
	// The usual reply is read in one pass; the document reading takes the rest.
	if (!VisemeSDKFrameReader::TryRead(Content, *this))
	{
		VisemeSDKFrameReader::ReadDocument(Content, *this);
	}

	// The test for at least one frame has to come before Frames[0] is read. Only that first frame
	// is measured against the names: with 50 names it needs 50 weights, while later frames may
	// differ. Bone names and bone values are not required.
	const bool bAccepted = !Version.IsEmpty() && !Platform.IsEmpty() && FPS > 0 && BlendShapesNames.Num() > 0 && Frames.Num() > 0 &&
		Frames[0].Blendshapes.Num() == BlendShapesNames.Num();
	if (!bAccepted)
	{
		bSuccess = false;
		Error = FString::Printf(TEXT("Invalid ATL response json: %s"), *VisemeSDKText::BodyExcerpt(Content));
	}
}

namespace
{
	// One text member of a JSON object; empty when the text is no object or lacks it.
	FString ReadTextMember(FString Content, const TCHAR* Member)
	{
		FString Value;
		TSharedPtr<FJsonObject> Root;
		if (FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(MoveTemp(Content)), Root) && Root.IsValid())
		{
			// Text only: a number or a boolean is no token and no reply.
			const TSharedPtr<FJsonValue> Field = Root->TryGetField(Member);
			if (Field.IsValid() && Field->Type == EJson::String)
			{
				Value = Field->AsString();
			}
		}
		return Value;
	}
}

void FVisemeSDKTokenResponse::ParseContentString(FString Content)
{
	// Content is passed as a copy, which the helper consumes, so the full body is still here for
	// the error excerpt.
	Token = ReadTextMember(Content, TEXT("token"));
	if (Token.IsEmpty())
	{
		bSuccess = false;
		Error = FString::Printf(TEXT("Invalid API token response json: %s"), *VisemeSDKText::BodyExcerpt(Content));
	}
}

void FVisemeSDKChatResponse::ParseContentString(FString Content)
{
	Reply = ReadTextMember(Content, TEXT("reply"));
	// A missing reply, one that is not text and an empty string all arrive here as empty and fail
	// alike.
	if (Reply.IsEmpty())
	{
		bSuccess = false;
		Error = FString::Printf(TEXT("Invalid Chat response json: %s"), *VisemeSDKText::BodyExcerpt(Content));
	}
}
