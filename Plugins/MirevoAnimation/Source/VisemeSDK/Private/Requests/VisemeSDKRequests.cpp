/*
 * Builds the JSON attribute objects that describe animation, chat and speech requests. Each
 * FillAttributes adds its object to a map supplied by the caller, under the key from
 * GetAttributesKey. The combo request builds no object of its own: it passes the same map through
 * the requests its mode calls for.
 */
#include "VisemeSDKRequests.h"

#include "Dom/JsonValue.h"

// Creates a fresh object on each call from the current Input, so later changes to Input do not
// reach an object already added to a map.
TSharedRef<FJsonObject> FVisemeSDKATLRequest::MakeAtlObject() const
{
	TSharedRef<FJsonObject> Atl = MakeShared<FJsonObject>();
	Atl->SetStringField(TEXT("platform"), TEXT("unreal"));
	Atl->SetStringField(TEXT("rigVersion"), Input.RigVersion);
	Atl->SetStringField(TEXT("rigType"), Input.MappingsInfo.IsSetUpForMetahumans() ? TEXT("metahuman") : TEXT("custom"));
	Atl->SetStringField(TEXT("engine"), Input.Engine);
	Atl->SetStringField(TEXT("answerFormat"), TEXT("json-anim"));
	Atl->SetStringField(TEXT("explicitEmotion"), VisemeSDKText::EmotionText(Input.ExplicitEmotion));
	// The eye and neck settings are nested objects, and both are written even when the mode is
	// none.
	TSharedPtr<FJsonObject> Eye = MakeShared<FJsonObject>();
	Eye->SetStringField(TEXT("eyeMovementMode"), Input.EyeMovementModeMocap ? TEXT("mocap") : TEXT("none"));
	Atl->SetObjectField(TEXT("eyeMovementParameters"), Eye);
	TSharedPtr<FJsonObject> Neck = MakeShared<FJsonObject>();
	Neck->SetStringField(TEXT("neckMovementMode"), Input.NeckMovementModeMocap ? TEXT("mocap") : TEXT("none"));
	Atl->SetObjectField(TEXT("neckMovementParameters"), Neck);
	return Atl;
}

void FVisemeSDKATLRequest::FillAttributes(TMap<FString, TSharedPtr<FJsonObject>>& Attributes)
{
	Attributes.Add(GetAttributesKey(), MakeAtlObject());
}

void FVisemeSDKChatRequest::FillAttributes(TMap<FString, TSharedPtr<FJsonObject>>& Attributes)
{
	TSharedPtr<FJsonObject> Chat = MakeShared<FJsonObject>();
	Chat->SetStringField(TEXT("engine"), Engine);
	// JSON numbers are held as doubles here, which represent whole numbers exactly up to 2^53.
	Chat->SetNumberField(TEXT("chatID"), double(ChatID));
	Chat->SetStringField(TEXT("languageCode"), VisemeSDKText::LanguageCode(Language));
	TArray<TSharedPtr<FJsonValue>> Lines;
	for (const FString& Line : History)
	{
		Lines.Add(MakeShared<FJsonValueString>(Line));
	}
	// The lines keep the order of History, and an empty history still produces the field, as an
	// empty array.
	Chat->SetArrayField(TEXT("history"), Lines);
	Attributes.Add(GetAttributesKey(), Chat);
}

void FVisemeSDKTTSRequest::FillAttributes(TMap<FString, TSharedPtr<FJsonObject>>& Attributes)
{
	TSharedPtr<FJsonObject> Tts = MakeShared<FJsonObject>();
	Tts->SetStringField(TEXT("ttsEngine"), TTSEngine);
	Tts->SetStringField(TEXT("voiceID"), VoiceID);
	Tts->SetStringField(TEXT("text"), Text);
	Tts->SetStringField(TEXT("textType"), TextType);
	Attributes.Add(GetAttributesKey(), Tts);
}

void FVisemeSDKComboRequest::FillAttributes(TMap<FString, TSharedPtr<FJsonObject>>& Attributes)
{
	// The mode decides which parts contribute; ETTS_ATL, for example, adds speech and animation
	// but no chat. The parts need distinct keys, since adding a key twice to a TMap replaces the
	// earlier object. An unlisted mode leaves the map unchanged.
	switch (ComboMode)
	{
	case EComboMode::ECHAT_TTS_ATL:
		ChatRequest.FillAttributes(Attributes);
		TTSRequest.FillAttributes(Attributes);
		ATLRequest.FillAttributes(Attributes);
		break;
	case EComboMode::ETTS_ATL:
		TTSRequest.FillAttributes(Attributes);
		ATLRequest.FillAttributes(Attributes);
		break;
	case EComboMode::ECHAT_TTS:
		ChatRequest.FillAttributes(Attributes);
		TTSRequest.FillAttributes(Attributes);
		break;
	default:
		break;
	}
}
