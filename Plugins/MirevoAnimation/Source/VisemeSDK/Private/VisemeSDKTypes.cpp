#include "VisemeSDKTypes.h"

#include "UObject/Class.h"
#include "VisemeSDKVoices.h"

DEFINE_LOG_CATEGORY(LogVisemeSDKAPIManager);
DEFINE_LOG_CATEGORY(LogVisemeSDKRequests);
DEFINE_LOG_CATEGORY(LogVisemeSDKRequestsManager);
DEFINE_LOG_CATEGORY(LogVisemeSDKATLAction);
DEFINE_LOG_CATEGORY(LogVisemeSDKATLStreamAction);
DEFINE_LOG_CATEGORY(LogVisemeSDKComboAction);
DEFINE_LOG_CATEGORY(LogVisemeSDKTTSAction);

namespace VisemeSDKText
{
	FString EmotionText(EExplicitEmotion Emotion)
	{
		// The enumerator name after its type qualifier and its leading "E"; the
		// reflection's closing "_MAX" entry is no emotion.
		if (VeskEnumToName(Emotion).empty())
		{
			return FString();
		}
		const FString Qualified = StaticEnum<EExplicitEmotion>()->GetNameByValue(int64(Emotion)).ToString();
		const FString Prefix = TEXT("EExplicitEmotion::E");
		if (Qualified.Len() <= Prefix.Len() || !Qualified.StartsWith(Prefix))
		{
			return FString();
		}
		return Qualified.RightChop(Prefix.Len()).ToLower();
	}

	FString LanguageCode(EChatLanguage Language)
	{
		// "CLenUS": language at positions 2-3, region at 4-5.
		const FString Name = VeskEnumToName(Language).empty() ? FString() : StaticEnum<EChatLanguage>()->GetNameStringByValue(int64(Language));
		return Name.Mid(2, 2) + TEXT("_") + Name.Mid(4, 2);
	}

	FString BodyExcerpt(const FString& Body)
	{
		constexpr int32 MaxCharacters = 256;
		return Body.Len() <= MaxCharacters ? Body : Body.Left(MaxCharacters);
	}
}

// The curve interpolation mode carries no reflection of its own in this
// engine, so it stays out of the input's field table.
IMPLEMENT_VESK_STRUCT(FVisemeSDKATLInput, "/Script/VisemeSDK")
{
	VESK_PROPERTY(Skeleton);
	VESK_PROPERTY(MappingsInfo);
	VESK_PROPERTY(Sound);
	VESK_PROPERTY(RigVersion);
	VESK_PROPERTY(Engine);
	VESK_PROPERTY(ExplicitEmotion);
	VESK_PROPERTY(EyeMovementModeMocap);
	VESK_PROPERTY(NeckMovementModeMocap);
}

IMPLEMENT_VESK_STRUCT(FVisemeSDKTTSInput, "/Script/VisemeSDK")
{
	VESK_PROPERTY(Text);
	VESK_PROPERTY(TTSEngine);
	VESK_PROPERTY(VoiceID);
	VESK_PROPERTY(TextType);
}

IMPLEMENT_VESK_STRUCT(FVisemeSDKChatInput, "/Script/VisemeSDK")
{
	VESK_PROPERTY(Text);
	VESK_PROPERTY(Language);
	VESK_PROPERTY(Engine);
}

IMPLEMENT_VESK_STRUCT(FVisemeSDKComboInput, "/Script/VisemeSDK")
{
	VESK_PROPERTY(ComboMode);
	VESK_PROPERTY(TTSInput);
	VESK_PROPERTY(ATLInput);
	VESK_PROPERTY(ChatInput);
}

IMPLEMENT_VESK_STRUCT(FVisemeSDKATLOutput, "/Script/VisemeSDK")
{
	VESK_PROPERTY(Animation);
}

IMPLEMENT_VESK_STRUCT(FVisemeSDKTTSOutput, "/Script/VisemeSDK")
{
	VESK_PROPERTY(Sound);
}

IMPLEMENT_VESK_STRUCT(FVisemeSDKChatOutput, "/Script/VisemeSDK")
{
	VESK_PROPERTY(Text);
}

IMPLEMENT_VESK_STRUCT(FVisemeSDKComboOutput, "/Script/VisemeSDK")
{
	VESK_PROPERTY(TTSOutput);
	VESK_PROPERTY(ATLOutput);
	VESK_PROPERTY(ChatOutput);
}

IMPLEMENT_VESK_CLASS(UATLStreamBuffer, "/Script/VisemeSDK")
{
	// Delegate properties carry no field kind here; bindings are held by the delegate itself.
	VESK_PROPERTY(Buffer);
	VESK_PROPERTY(ExpectedLength);
	VESK_FUNCTION(GetChunk);
}

UAnimSequence* UATLStreamBuffer::GetChunk(int32 Index) const
{
	return Buffer.IsValidIndex(Index) ? Buffer[Index] : nullptr;
}

void UATLStreamBuffer::AddChunk(UAnimSequence* Animation)
{
	Buffer.Add(Animation);
	if (Buffer.Num() == ExpectedChunkCount && OnFilled.IsBound())
	{
		OnFilled.Broadcast();
	}
}

void UATLStreamBuffer::ClearChunks()
{
	Buffer.Empty();
}
