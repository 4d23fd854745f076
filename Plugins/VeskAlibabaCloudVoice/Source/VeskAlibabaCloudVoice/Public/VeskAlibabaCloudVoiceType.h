// The speech client's records, enumerations and request stage names.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "HAL/Event.h"
#include "Misc/Guid.h"
#include "Templates/SharedPointer.h"
#include "UObject/Class.h"
#include "UObject/ObjectMacros.h"
#include "UObject/ScriptDelegates.h"

// Holds the plain data that the speech flows pass to one another: settings going in, one context
// per request while it runs, and events coming out. A caller fills FNlsInfo, the manager ties it
// to a heap-made FNlsParamCallBack, and answers return as FNlsEvent through a delegate. The REST
// records mirror the JSON bodies and are turned to and from text by the functions at the end. Many
// fields start at -1 or at a failure value, so an unfilled record does not look like a success.
DECLARE_LOG_CATEGORY_EXTERN(VeskAlibabaCloudVoiceLog, Log, All);

// A forward declaration is enough for the shared pointer in FNlsParamCallBack, because a
// TSharedPtr takes its deleter where the object is created. It also keeps the HTTP headers out of
// everything that includes these types.
class FVeskAlibabaCloudVoiceHttp;

namespace VeskNlsStage
{
	// These are objects with constructors, defined in a source file, so a static initialiser in
	// another source file must not read them: the order between the two is not fixed.
	extern const FString OneSentenceSpeechSynthesis;
	extern const FString RequestMergeStage;
	extern const FString RequestAudioAddress;
	extern const FString RequestDownloadAudio;
}

UENUM()
enum class ENlsEventType : uint8
{
	// Zero is the failure value and also the default of FNlsEvent::MsgType, so an event whose type
	// was never set reads as a failed task.
	TaskFailed = 0,
	RecognitionStarted = 1,
	RecognitionCompleted = 2,
	RecognitionResultChanged = 3,
	WakeWordVerificationCompleted = 4,
	TranscriptionStarted = 5,
	SentenceBegin = 6,
	TranscriptionResultChanged = 7,
	SentenceEnd = 8,
	SentenceSemantics = 9,
	TranscriptionCompleted = 10,
	SynthesisStarted = 11,
	SynthesisCompleted = 12,
	Binary = 13,
	MetaInfo = 14,
	DialogResultGenerated = 15,
	Close = 16,
	Message = 17,
};
// The enumerators are named here a second time, so one that is added, removed or renamed above has
// to be changed in this list as well.
VESK_ENUM(ENlsEventType, TaskFailed, RecognitionStarted, RecognitionCompleted, RecognitionResultChanged, WakeWordVerificationCompleted, TranscriptionStarted, SentenceBegin, TranscriptionResultChanged, SentenceEnd, SentenceSemantics, TranscriptionCompleted, SynthesisStarted, SynthesisCompleted, Binary, MetaInfo, DialogResultGenerated, Close, Message)

UENUM()
enum class ENlsAudioEncodingFormat : uint8
{
	PCM = 0,
	OPUS = 1,
};
VESK_ENUM(ENlsAudioEncodingFormat, PCM, OPUS)

UENUM()
enum class ENlsParamCallBackType : uint8
{
	// The starting state of a context. If no callback changes it before a bounded wait ends, it
	// still says time-out, so nothing has to record the time-out itself. The SDK flows wait once
	// for the start and once for the close, which is why an ordinary success and a closed channel
	// have separate values.
	CALLBACK_TIMEOUT = 0,
	CALLBACK_SUCCESS = 1,
	CALLBACK_CHANNEL_CLOSED_SUCCESS = 2,
	CALLBACK_FAIL = 3,
};
VESK_ENUM(ENlsParamCallBackType, CALLBACK_TIMEOUT, CALLBACK_SUCCESS, CALLBACK_CHANNEL_CLOSED_SUCCESS, CALLBACK_FAIL)

UENUM()
enum class EAlibabaCloudVoiceFunctionProtocol : uint8
{
	NLS_VESK_SPEECH_RECOGNITION = 0,
	NLS_SPEECH_RECOGNITION = 1,
	// Marks the end of the list: its value, 2, equals the number of protocols before it. Keep it
	// last when adding one.
	NLS_MAX = 2,
};
VESK_ENUM(EAlibabaCloudVoiceFunctionProtocol, NLS_VESK_SPEECH_RECOGNITION, NLS_SPEECH_RECOGNITION, NLS_MAX)

UENUM()
enum class EAlibabaCloudVoiceHTTPVerbType : uint8
{
	ALIBABACLOUD_POST = 0,
	ALIBABACLOUD_PUT = 1,
	ALIBABACLOUD_GET = 2,
	ALIBABACLOUD_DELETE = 3,
};
VESK_ENUM(EAlibabaCloudVoiceHTTPVerbType, ALIBABACLOUD_POST, ALIBABACLOUD_PUT, ALIBABACLOUD_GET, ALIBABACLOUD_DELETE)

UENUM()
enum class EAlibabaCloudVoiceProtocol : uint8
{
	ACV_SUCCESS = 0,
	ACV_VOICE_CONTENT_IS_EMPTY = 1,
};
VESK_ENUM(EAlibabaCloudVoiceProtocol, ACV_SUCCESS, ACV_VOICE_CONTENT_IS_EMPTY)

UENUM()
enum class ESoundHandleType : uint8
{
	// These are consecutive numbers, not bit flags, so they cannot be combined: SOUND_SYNC |
	// SOUND_NODEFAULT is 1 | 2 = 3, which is SOUND_LOOP.
	SOUND_ASYNC = 0,
	SOUND_SYNC = 1,
	SOUND_NODEFAULT = 2,
	SOUND_LOOP = 3,
};
VESK_ENUM(ESoundHandleType, SOUND_ASYNC, SOUND_SYNC, SOUND_NODEFAULT, SOUND_LOOP)

// "Unknown" for Message (17) and every number past it.
FString GetNlsEventTypeName(uint8 Type);
// "POST", "PUT", "GET", "DELETE"; any other number "POST".
FString GetHttpVerbName(EAlibabaCloudVoiceHTTPVerbType Verb);

// The values here matter beyond construction: when the settings file lacks a key, LoadConfig
// writes the field's current value into it, and later runs read that value back.
USTRUCT(BlueprintType)
struct FNlsLogConfig
{
	VESK_STRUCT(FNlsLogConfig)
	FNlsLogConfig();

	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString NlsPath;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 LogFileSize = 400;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 LogFileNum = 50;
};

USTRUCT(BlueprintType)
struct FNlsUserInfo
{
	VESK_STRUCT(FNlsUserInfo)
	FNlsUserInfo();

	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Token;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString AppKey;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString ID;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Secret;
	// Seconds since 1970, compared with NowSeconds. IsExpire counts a token as expired when fewer
	// than 10 seconds remain: with 1000 here, it is still good at 990 and expired at 991. The
	// default 0 therefore reads as expired and leads to a new token.
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 ExpireTime = 0;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString URL;
};

// One record serves recognition, transcription and synthesis, so a given flow need not use all of
// it. The background bodies take it by value, and a caller's later edits do not reach a request
// already running.
USTRUCT(BlueprintType)
struct FNlsInfo
{
	VESK_STRUCT(FNlsInfo)
	UPROPERTY(EditAnywhere, BlueprintReadWrite) ENlsAudioEncodingFormat EncodingFormat = ENlsAudioEncodingFormat::PCM;
	// Also sets the pace of sending: 16-bit mono at 16000 samples is 32000 bytes a second, so 3200
	// bytes last 100 ms.
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 SampleRate = 16000;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) bool bIntermediateResult = true;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) bool bPunctuationPrediction = true;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) bool bInverseTextNormalization = true;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 MaxSentenceSilence = 800;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) bool bEnableVoiceDetection = false;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 MaxStartSilence = 800;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 MaxEndSilence = 800;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString CustomizationId;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString VocabularyId;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString PayloadParam;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString OutputFormat = TEXT("UTF-8");
	UPROPERTY(EditAnywhere, BlueprintReadWrite) bool bAutomaticallyPlaySound = true;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Teller = TEXT("xiaoyun");
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 VolumeValue = 50;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 SpeechRate = 0;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 PitchRate = 0;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) bool bEnableSubtitle = true;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) bool bQueuePlay = false;
	// With -1 the helper program path takes the next number from the manager's own counter;
	// another value is used as the key itself. Its results come back with that key in
	// FNlsEvent::Index, which lets a caller match answers to texts.
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 Index = -1;

	// "opus" for OPUS, "pcm" for everything else.
	FString GetFormatName() const;
};

USTRUCT(BlueprintType)
struct FNlsEvent
{
	VESK_STRUCT(FNlsEvent)
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 StatusCode = -1;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Msg;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) ENlsEventType MsgType = ENlsEventType::TaskFailed;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString TaskId;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Result;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString DisplayText;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString SpokenText;
	// From here on -1 means that no value was given, since 0 can be a real index or time.
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 SentenceTimeOutStatus = -1;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 SentenceIndex = -1;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 SentenceTime = -1;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 SentenceBeginTime = -1;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) double SentenceConfidence = -1.0;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 Index = -1;
	// Text, while Data holds raw bytes. The form VeskPlaySoundByAudio accepts is the Base64 of a
	// path's UTF-8 bytes: "/a" is 2F 61 and becomes "L2E=".
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Audio;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) TArray<uint8> Data;
};

// The manager takes this native form, which can bind lambdas and plain C++ methods. The dynamic
// form below binds reflected functions by name, as Blueprint needs, so the library has to wrap one
// in the other.
DECLARE_DELEGATE_OneParam(FNlsNativeCallbackDelegate, const FNlsEvent&);
DECLARE_DYNAMIC_DELEGATE_OneParam(FNlsCallbackDelegate, const FNlsEvent&, NlsMyEvent);

// The context of one request; made on the heap per request, never copied,
// since it owns its wait event.
USTRUCT(BlueprintType)
struct FNlsParamCallBack
{
	VESK_STRUCT(FNlsParamCallBack)
	FNlsParamCallBack();
	// The SDK callbacks receive this context as a raw pointer and do not free it, so it must stay
	// alive until the last callback of its request has returned.
	~FNlsParamCallBack();
	FNlsParamCallBack(const FNlsParamCallBack&) = delete;
	FNlsParamCallBack& operator=(const FNlsParamCallBack&) = delete;

	UPROPERTY(EditAnywhere, BlueprintReadWrite) ENlsParamCallBackType Type = ENlsParamCallBackType::CALLBACK_TIMEOUT;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FGuid ID;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FNlsInfo Info;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) bool bEnableGlobalConfig = false;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) TArray<uint8> BinaryData;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString AudioFullFile;
	// Separate from the field of the same name in Info, as is bQueuePlay below: setting one does
	// not change the other.
	UPROPERTY(EditAnywhere, BlueprintReadWrite) bool bAutomaticallyPlaySound = true;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 Handle = -1;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) bool bQueuePlay = false;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 SueueSoundID = -1;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 Index = -1;

	FEvent* WaitEvent = nullptr;
	// Keeps the transport alive for as long as the context. It takes one request at a time, so
	// each step of a long-text task has to wait for the one before it to complete.
	TSharedPtr<FVeskAlibabaCloudVoiceHttp, ESPMode::ThreadSafe> HttpObject;
	FNlsNativeCallbackDelegate NativeCallback;
};

USTRUCT(BlueprintType)
struct FRecordingConfig
{
	VESK_STRUCT(FRecordingConfig)
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 SampleRate = 16000;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 Channels = 1;
	// With the defaults above, one second of recording is 16000 * 1 * 16 / 8 = 32000 bytes.
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 BitsPerSample = 16;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 BufferSize = 10240;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 ExtractDataTime = 200;
};

// REST records.

USTRUCT(BlueprintType)
struct FSpeechSynthesizerTTSRequest
{
	VESK_STRUCT(FSpeechSynthesizerTTSRequest)
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Voice = TEXT("xiaoyun");
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 SampleRate = 16000;
	// FNlsInfo::GetFormatName gives only "opus" or "pcm", so "wav" stays only where the format is
	// not taken from there.
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Format = TEXT("wav");
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Text;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 Volume = 50;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 SpeechRate = 0;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 PitchRate = 0;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) bool bEnableSubtitle = true;
};

// A flat record, with the app key beside the inherited voice settings, where
// FSpeechSynthesizerParam nests them. The inherited Text and the Content here are separate fields;
// filling one leaves the other empty.
USTRUCT(BlueprintType)
struct FVeskSpeechSynthesizerTTSParam : public FSpeechSynthesizerTTSRequest
{
	VESK_STRUCT(FVeskSpeechSynthesizerTTSParam, FSpeechSynthesizerTTSRequest)
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Appkey;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Content;
};

USTRUCT(BlueprintType)
struct FSpeechSynthesizerPayload
{
	VESK_STRUCT(FSpeechSynthesizerPayload)
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FSpeechSynthesizerTTSRequest TTSRequest;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) bool bEnableNotify = false;
};

USTRUCT(BlueprintType)
struct FSpeechSynthesizerContext
{
	VESK_STRUCT(FSpeechSynthesizerContext)
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString DeviceID;
};

USTRUCT(BlueprintType)
struct FSpeechSynthesizerHeard
{
	VESK_STRUCT(FSpeechSynthesizerHeard)
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Appkey;
	// A credential: pass it through MaskCredential before it goes into a log line.
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Token;
};

USTRUCT(BlueprintType)
struct FSpeechSynthesizerParam
{
	VESK_STRUCT(FSpeechSynthesizerParam)
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FSpeechSynthesizerPayload Payload;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FSpeechSynthesizerContext Context;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FSpeechSynthesizerHeard Heard;
};

USTRUCT(BlueprintType)
struct FSpeechSynthesizerSentences
{
	VESK_STRUCT(FSpeechSynthesizerSentences)
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString Text;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 BeginTime = 0;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 EndTime = 0;
};

USTRUCT(BlueprintType)
struct FSpeechSynthesizerDataResponded
{
	VESK_STRUCT(FSpeechSynthesizerDataResponded)
	UPROPERTY(EditAnywhere, BlueprintReadWrite) TArray<FSpeechSynthesizerSentences> Sentences;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString TaskId;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString AudioAddress;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString NotifyCustom;
};

// Use a fresh record for each answer. The parser leaves it unchanged when the text is no JSON
// object, so a new one then keeps its -1 codes, while a reused one would still show the previous
// answer.
USTRUCT(BlueprintType)
struct FSpeechSynthesizerResponded
{
	VESK_STRUCT(FSpeechSynthesizerResponded)
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 Status = -1;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) int32 ErrorCode = -1;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString ErrorMessage;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString RequestID;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FString URL;
	UPROPERTY(EditAnywhere, BlueprintReadWrite) FSpeechSynthesizerDataResponded Data;
};

// JSON bodies of the REST requests (condensed, keys in the service's order) and the long-text answer.
FString VeskSpeechSynthesizerTTSParamToJson(const FVeskSpeechSynthesizerTTSParam& Param);
FString SpeechSynthesizerParamToJson(const FSpeechSynthesizerParam& Param);
// A text that is no JSON object leaves Out unchanged.
void JsonToSpeechSynthesizerResponded(const FString& Json, FSpeechSynthesizerResponded& Out);

// Fixed service addresses: the compiled-in local cloud on 127.0.0.1 unless the
// environment names another (VESK_NLS_REST_URL: scheme, host and port of the REST gateway).
FString GetNlsRestBaseURL();
// What a log line shows of a credential: its length only.
FString MaskCredential(const FString& Credential);
