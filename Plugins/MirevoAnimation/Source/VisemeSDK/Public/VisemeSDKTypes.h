// The vendor module's reflected types: emotions, chat languages and combined
// modes, the inputs and outputs of its requests, the stream buffer of a
// streamed lip-sync request, and its log categories.
#pragma once

#include "Animation/AnimSequence.h"
#include "AnimSequenceFactory.h"
#include "Curves/RichCurve.h"
#include "Sound/SoundWave.h"
#include "UObject/Object.h"
#include "UObject/ScriptDelegates.h"

DECLARE_LOG_CATEGORY_EXTERN(LogVisemeSDKAPIManager, Warning, All);
DECLARE_LOG_CATEGORY_EXTERN(LogVisemeSDKRequests, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogVisemeSDKRequestsManager, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogVisemeSDKATLAction, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogVisemeSDKATLStreamAction, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogVisemeSDKComboAction, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogVisemeSDKTTSAction, Log, All);

// The emotion the service gives the face; sent lower case without the "E".
UENUM(BlueprintType)
enum class EExplicitEmotion : uint8
{
	EAngry,
	ECalm,
	ECurious,
	EDisgust,
	EDoubt,
	EDreamy,
	EEmbarrassment,
	EFear,
	EFlirt,
	EHappy,
	EPlayful,
	EPositive,
	EResentment,
	EShame,
	ESorrow,
	EStrict,
	ESupplication,
	ESurprise,
	EWrath,
};
VESK_ENUM(EExplicitEmotion, EAngry, ECalm, ECurious, EDisgust, EDoubt, EDreamy, EEmbarrassment, EFear, EFlirt, EHappy, EPlayful, EPositive,
	EResentment, EShame, ESorrow, EStrict, ESupplication, ESurprise, EWrath)

// The language of a chat; sent as "en_US" from the letters after "CL".
UENUM(BlueprintType)
enum class EChatLanguage : uint8
{
	CLdeDE,
	CLenAU,
	CLenCA,
	CLenGB,
	CLenIN,
	CLenUS,
	CLfrCA,
	CLfrFR,
	CLitIT,
	CLjaJP,
	CLesES,
	CLesMX,
	CLkoKR,
	CLptBR,
};
VESK_ENUM(EChatLanguage, CLdeDE, CLenAU, CLenCA, CLenGB, CLenIN, CLenUS, CLfrCA, CLfrFR, CLitIT, CLjaJP, CLesES, CLesMX, CLkoKR, CLptBR)

// The steps one combined request runs.
UENUM(BlueprintType)
enum class EComboMode : uint8
{
	ECHAT_TTS_ATL, // chat answer, its speech, and the speech's face animation
	ETTS_ATL,      // speech of the given text and its animation
	ECHAT_TTS,     // chat answer and its speech
};
VESK_ENUM(EComboMode, ECHAT_TTS_ATL, ETTS_ATL, ECHAT_TTS)

namespace VisemeSDKText
{
	// "calm" for ECalm; empty for a value that is no enumerator.
	FString EmotionText(EExplicitEmotion Emotion);
	// "en_US" for CLenUS; "_" alone for a value that is no enumerator.
	FString LanguageCode(EChatLanguage Language);
	// What an error text or a log line may show of a reply body: its first 256 characters.
	FString BodyExcerpt(const FString& Body);
}

USTRUCT(BlueprintType)
struct FVisemeSDKATLInput
{
	VESK_STRUCT(FVisemeSDKATLInput)

	UPROPERTY(EditAnywhere, BlueprintReadWrite) USkeleton* Skeleton = nullptr;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) ERichCurveInterpMode BlendShapeCurveInterpMode = RCIM_Linear;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FATLMappingsInfo MappingsInfo;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) USoundWave* Sound = nullptr;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString RigVersion = TEXT("shapes_2.0");
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Engine = TEXT("latest");
	UPROPERTY(EditAnywhere, BlueprintReadWrite) EExplicitEmotion ExplicitEmotion = EExplicitEmotion::ECalm;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) bool EyeMovementModeMocap = false;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) bool NeckMovementModeMocap = false;
};

USTRUCT(BlueprintType)
struct FVisemeSDKTTSInput
{
	VESK_STRUCT(FVisemeSDKTTSInput)

	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Text;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString TTSEngine = TEXT("latest");
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString VoiceID = TEXT("default");
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString TextType = TEXT("application/text");
};

USTRUCT(BlueprintType)
struct FVisemeSDKChatInput
{
	VESK_STRUCT(FVisemeSDKChatInput)

	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Text;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) EChatLanguage Language = EChatLanguage::CLenUS;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Engine = TEXT("latest");
};

USTRUCT(BlueprintType)
struct FVisemeSDKComboInput
{
	VESK_STRUCT(FVisemeSDKComboInput)

	UPROPERTY(EditAnywhere, BlueprintReadWrite) EComboMode ComboMode = EComboMode::ECHAT_TTS_ATL;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FVisemeSDKTTSInput TTSInput;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FVisemeSDKATLInput ATLInput;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FVisemeSDKChatInput ChatInput;
};

USTRUCT(BlueprintType)
struct FVisemeSDKATLOutput
{
	VESK_STRUCT(FVisemeSDKATLOutput)

	UPROPERTY(BlueprintReadOnly) UAnimSequence* Animation = nullptr;
};

USTRUCT(BlueprintType)
struct FVisemeSDKTTSOutput
{
	VESK_STRUCT(FVisemeSDKTTSOutput)

	UPROPERTY(BlueprintReadOnly) USoundWave* Sound = nullptr;
};

USTRUCT(BlueprintType)
struct FVisemeSDKChatOutput
{
	VESK_STRUCT(FVisemeSDKChatOutput)

	UPROPERTY(BlueprintReadOnly) FString Text;
};

USTRUCT(BlueprintType)
struct FVisemeSDKComboOutput
{
	VESK_STRUCT(FVisemeSDKComboOutput)

	UPROPERTY(BlueprintReadOnly) FVisemeSDKTTSOutput TTSOutput;
	UPROPERTY(BlueprintReadOnly) FVisemeSDKATLOutput ATLOutput;
	UPROPERTY(BlueprintReadOnly) FVisemeSDKChatOutput ChatOutput;
};

class UATLStreamBuffer;

DECLARE_DYNAMIC_MULTICAST_DELEGATE(FOnATLStreamBufferFilled);
DECLARE_DYNAMIC_MULTICAST_DELEGATE_FourParams(FBaseStreamActionOutputPin, UAnimSequence*, OutAnimation, UATLStreamBuffer*, Buffer, bool, bSuccess,
	FString, Error);
DECLARE_DYNAMIC_MULTICAST_DELEGATE(FOnRequestCompleted);

// The animations of one streamed lip-sync request, one per received chunk.
UCLASS(BlueprintType)
class UATLStreamBuffer : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UATLStreamBuffer, UObject)

public:
	// Raised when the buffer holds ExpectedChunkCount entries.
	UPROPERTY(BlueprintAssignable) FOnATLStreamBufferFilled OnFilled;

	// Null for a negative index or one past the end.
	UFUNCTION(BlueprintCallable) UAnimSequence* GetChunk(int32 Index) const;
	// Appends (also a null entry) and raises OnFilled when the count is reached.
	void AddChunk(UAnimSequence* Animation);
	// Empties the buffer; the expected count and length stay.
	void ClearChunks();

	int32 ExpectedChunkCount = 1;
	// Chunk animations in arrival order; an entry is null when its chunk gave none.
	UPROPERTY(BlueprintReadOnly) TArray<UAnimSequence*> Buffer;
	// Seconds of the source sound, set by the stream action when it sends.
	UPROPERTY(BlueprintReadOnly) float ExpectedLength = 0.f;
};
