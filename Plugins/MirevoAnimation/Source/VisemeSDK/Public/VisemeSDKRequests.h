// Request parts: what each kind of vendor request puts under the envelope's
// "attributes" and which "type" it names. The requests manager only reads them
// while it builds a request.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "VisemeSDKTypes.h"

class FVisemeSDKRequestBase
{
public:
	virtual ~FVisemeSDKRequestBase() = default;
	// Adds this request kind's objects, each under its key, in a fixed order.
	virtual void FillAttributes(TMap<FString, TSharedPtr<FJsonObject>>& Attributes) {}
	// The envelope's "type".
	virtual FString GetRequestType() const { return FString(); }
	// The key of this request kind's own object.
	virtual FString GetAttributesKey() const { return FString(); }
};

// One lip-sync upload: "audioToLipSync", its "atl" object and the WAV bytes.
class FVisemeSDKATLRequest : public FVisemeSDKRequestBase
{
public:
	FVisemeSDKATLRequest() = default;
	explicit FVisemeSDKATLRequest(const FVisemeSDKATLInput& InInput) : Input(InInput) {}

	virtual void FillAttributes(TMap<FString, TSharedPtr<FJsonObject>>& Attributes) override;
	virtual FString GetRequestType() const override { return TEXT("audioToLipSync"); }
	virtual FString GetAttributesKey() const override { return TEXT("atl"); }

	// The "atl" object alone.
	TSharedRef<FJsonObject> MakeAtlObject() const;

	FVisemeSDKATLInput Input;
	// True when WavBytes could be taken from the input's sound.
	bool bAudioReady = true;
	// The whole WAV file uploaded as the audio part.
	TArray<uint8> WavBytes;
};

// One chat turn: "chat", with the history that ends with this turn's text.
class FVisemeSDKChatRequest : public FVisemeSDKRequestBase
{
public:
	FVisemeSDKChatRequest() = default;
	FVisemeSDKChatRequest(const FVisemeSDKChatInput& InInput, int32 InChatID, const TArray<FString>& InHistory)
		: Text(InInput.Text), Language(InInput.Language), Engine(InInput.Engine), ChatID(InChatID), History(InHistory)
	{
	}

	virtual void FillAttributes(TMap<FString, TSharedPtr<FJsonObject>>& Attributes) override;
	virtual FString GetRequestType() const override { return TEXT("chat"); }
	virtual FString GetAttributesKey() const override { return TEXT("chat"); }

	FString Text;
	EChatLanguage Language = EChatLanguage::CLenUS;
	FString Engine = TEXT("latest");
	// -1 until the chat is first reset.
	int32 ChatID = -1;
	TArray<FString> History;
};

// One text to speak: "textToSpeech" with its "tts" object.
class FVisemeSDKTTSRequest : public FVisemeSDKRequestBase
{
public:
	FVisemeSDKTTSRequest() = default;
	explicit FVisemeSDKTTSRequest(const FVisemeSDKTTSInput& InInput)
		: Text(InInput.Text), TTSEngine(InInput.TTSEngine), VoiceID(InInput.VoiceID), TextType(InInput.TextType)
	{
	}

	virtual void FillAttributes(TMap<FString, TSharedPtr<FJsonObject>>& Attributes) override;
	virtual FString GetRequestType() const override { return TEXT("textToSpeech"); }
	virtual FString GetAttributesKey() const override { return TEXT("tts"); }

	FString Text;
	FString TTSEngine = TEXT("latest");
	FString VoiceID = TEXT("default");
	FString TextType = TEXT("application/text");
};

// Chat, speech and lip-sync in one exchange: "combo", the nested parts' objects by mode.
class FVisemeSDKComboRequest : public FVisemeSDKRequestBase
{
public:
	FVisemeSDKComboRequest() = default;
	FVisemeSDKComboRequest(const FVisemeSDKComboInput& InInput, int32 InChatID, const TArray<FString>& InHistory)
		: ComboMode(InInput.ComboMode), TTSRequest(InInput.TTSInput), ATLRequest(InInput.ATLInput), ChatRequest(InInput.ChatInput, InChatID, InHistory)
	{
	}

	// ECHAT_TTS_ATL: chat, tts, atl; ETTS_ATL: tts, atl; ECHAT_TTS: chat, tts.
	virtual void FillAttributes(TMap<FString, TSharedPtr<FJsonObject>>& Attributes) override;
	virtual FString GetRequestType() const override { return TEXT("combo"); }
	virtual FString GetAttributesKey() const override { return TEXT("combo"); }

	EComboMode ComboMode = EComboMode::ECHAT_TTS_ATL;
	FVisemeSDKTTSRequest TTSRequest;
	// Carries no audio: the combined request has none.
	FVisemeSDKATLRequest ATLRequest;
	FVisemeSDKChatRequest ChatRequest;
};
