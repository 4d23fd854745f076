// The speech client's records, enumerations and request stage names.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "HAL/Event.h"
#include "Misc/Guid.h"
#include "Templates/SharedPointer.h"
#include "UObject/ObjectMacros.h"
#include "UObject/ScriptDelegates.h"

DECLARE_LOG_CATEGORY_EXTERN(VeskAlibabaCloudVoiceLog, Log, All);

class FVeskAlibabaCloudVoiceHttp;

namespace VeskNlsStage
{
	extern const FString OneSentenceSpeechSynthesis;
	extern const FString RequestMergeStage;
	extern const FString RequestAudioAddress;
	extern const FString RequestDownloadAudio;
}

UENUM()
enum class ENlsEventType : uint8
{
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

UENUM()
enum class ENlsAudioEncodingFormat : uint8
{
	PCM = 0,
	OPUS = 1,
};

UENUM()
enum class ENlsParamCallBackType : uint8
{
	CALLBACK_TIMEOUT = 0,
	CALLBACK_SUCCESS = 1,
	CALLBACK_CHANNEL_CLOSED_SUCCESS = 2,
	CALLBACK_FAIL = 3,
};

UENUM()
enum class EAlibabaCloudVoiceFunctionProtocol : uint8
{
	NLS_VESK_SPEECH_RECOGNITION = 0,
	NLS_SPEECH_RECOGNITION = 1,
	NLS_MAX = 2,
};

UENUM()
enum class EAlibabaCloudVoiceHTTPVerbType : uint8
{
	ALIBABACLOUD_POST = 0,
	ALIBABACLOUD_PUT = 1,
	ALIBABACLOUD_GET = 2,
	ALIBABACLOUD_DELETE = 3,
};

UENUM()
enum class EAlibabaCloudVoiceProtocol : uint8
{
	ACV_SUCCESS = 0,
	ACV_VOICE_CONTENT_IS_EMPTY = 1,
};

UENUM()
enum class ESoundHandleType : uint8
{
	SOUND_ASYNC = 0,
	SOUND_SYNC = 1,
	SOUND_NODEFAULT = 2,
	SOUND_LOOP = 3,
};

// "Unknown" for Message (17) and every number past it.
FString GetNlsEventTypeName(uint8 Type);
// "POST", "PUT", "GET", "DELETE"; any other number "POST".
FString GetHttpVerbName(EAlibabaCloudVoiceHTTPVerbType Verb);

USTRUCT()
struct FNlsLogConfig
{
	FNlsLogConfig();

	UPROPERTY() FString NlsPath;
	UPROPERTY() int32 LogFileSize = 400;
	UPROPERTY() int32 LogFileNum = 50;
};

USTRUCT()
struct FNlsUserInfo
{
	FNlsUserInfo();

	UPROPERTY() FString Token;
	UPROPERTY() FString AppKey;
	UPROPERTY() FString ID;
	UPROPERTY() FString Secret;
	UPROPERTY() int32 ExpireTime = 0;
	UPROPERTY() FString URL;
};

USTRUCT()
struct FNlsInfo
{
	UPROPERTY() ENlsAudioEncodingFormat EncodingFormat = ENlsAudioEncodingFormat::PCM;
	UPROPERTY() int32 SampleRate = 16000;
	UPROPERTY() bool bIntermediateResult = true;
	UPROPERTY() bool bPunctuationPrediction = true;
	UPROPERTY() bool bInverseTextNormalization = true;
	UPROPERTY() int32 MaxSentenceSilence = 800;
	UPROPERTY() bool bEnableVoiceDetection = false;
	UPROPERTY() int32 MaxStartSilence = 800;
	UPROPERTY() int32 MaxEndSilence = 800;
	UPROPERTY() FString CustomizationId;
	UPROPERTY() FString VocabularyId;
	UPROPERTY() FString PayloadParam;
	UPROPERTY() FString OutputFormat = TEXT("UTF-8");
	UPROPERTY() bool bAutomaticallyPlaySound = true;
	UPROPERTY() FString Teller = TEXT("xiaoyun");
	UPROPERTY() int32 VolumeValue = 50;
	UPROPERTY() int32 SpeechRate = 0;
	UPROPERTY() int32 PitchRate = 0;
	UPROPERTY() bool bEnableSubtitle = true;
	UPROPERTY() bool bQueuePlay = false;
	UPROPERTY() int32 Index = -1;

	// "opus" for OPUS, "pcm" for everything else.
	FString GetFormatName() const;
};

USTRUCT()
struct FNlsEvent
{
	UPROPERTY() int32 StatusCode = -1;
	UPROPERTY() FString Msg;
	UPROPERTY() ENlsEventType MsgType = ENlsEventType::TaskFailed;
	UPROPERTY() FString TaskId;
	UPROPERTY() FString Result;
	UPROPERTY() FString DisplayText;
	UPROPERTY() FString SpokenText;
	UPROPERTY() int32 SentenceTimeOutStatus = -1;
	UPROPERTY() int32 SentenceIndex = -1;
	UPROPERTY() int32 SentenceTime = -1;
	UPROPERTY() int32 SentenceBeginTime = -1;
	UPROPERTY() double SentenceConfidence = -1.0;
	UPROPERTY() int32 Index = -1;
	UPROPERTY() FString Audio;
	UPROPERTY() TArray<uint8> Data;
};

DECLARE_DELEGATE_OneParam(FNlsNativeCallbackDelegate, const FNlsEvent&);
DECLARE_DYNAMIC_DELEGATE_OneParam(FNlsCallbackDelegate, const FNlsEvent&, NlsMyEvent);

// The context of one request; made on the heap per request, never copied,
// since it owns its wait event.
USTRUCT()
struct FNlsParamCallBack
{
	FNlsParamCallBack();
	~FNlsParamCallBack();
	FNlsParamCallBack(const FNlsParamCallBack&) = delete;
	FNlsParamCallBack& operator=(const FNlsParamCallBack&) = delete;

	UPROPERTY() ENlsParamCallBackType Type = ENlsParamCallBackType::CALLBACK_TIMEOUT;
	UPROPERTY() FGuid ID;
	UPROPERTY() FNlsInfo Info;
	UPROPERTY() bool bEnableGlobalConfig = false;
	UPROPERTY() TArray<uint8> BinaryData;
	UPROPERTY() FString AudioFullFile;
	UPROPERTY() bool bAutomaticallyPlaySound = true;
	UPROPERTY() int32 Handle = -1;
	UPROPERTY() bool bQueuePlay = false;
	UPROPERTY() int32 SueueSoundID = -1;
	UPROPERTY() int32 Index = -1;

	FEvent* WaitEvent = nullptr;
	TSharedPtr<FVeskAlibabaCloudVoiceHttp, ESPMode::ThreadSafe> HttpObject;
	FNlsNativeCallbackDelegate NativeCallback;
};

USTRUCT()
struct FRecordingConfig
{
	UPROPERTY() int32 SampleRate = 16000;
	UPROPERTY() int32 Channels = 1;
	UPROPERTY() int32 BitsPerSample = 16;
	UPROPERTY() int32 BufferSize = 10240;
	UPROPERTY() int32 ExtractDataTime = 200;
};

// REST records.

USTRUCT()
struct FSpeechSynthesizerTTSRequest
{
	UPROPERTY() FString Voice = TEXT("xiaoyun");
	UPROPERTY() int32 SampleRate = 16000;
	UPROPERTY() FString Format = TEXT("wav");
	UPROPERTY() FString Text;
	UPROPERTY() int32 Volume = 50;
	UPROPERTY() int32 SpeechRate = 0;
	UPROPERTY() int32 PitchRate = 0;
	UPROPERTY() bool bEnableSubtitle = true;
};

USTRUCT()
struct FVeskSpeechSynthesizerTTSParam : public FSpeechSynthesizerTTSRequest
{
	UPROPERTY() FString Appkey;
	UPROPERTY() FString Content;
};

USTRUCT()
struct FSpeechSynthesizerPayload
{
	UPROPERTY() FSpeechSynthesizerTTSRequest TTSRequest;
	UPROPERTY() bool bEnableNotify = false;
};

USTRUCT()
struct FSpeechSynthesizerContext
{
	UPROPERTY() FString DeviceID;
};

USTRUCT()
struct FSpeechSynthesizerHeard
{
	UPROPERTY() FString Appkey;
	UPROPERTY() FString Token;
};

USTRUCT()
struct FSpeechSynthesizerParam
{
	UPROPERTY() FSpeechSynthesizerPayload Payload;
	UPROPERTY() FSpeechSynthesizerContext Context;
	UPROPERTY() FSpeechSynthesizerHeard Heard;
};

USTRUCT()
struct FSpeechSynthesizerSentences
{
	UPROPERTY() FString Text;
	UPROPERTY() int32 BeginTime = 0;
	UPROPERTY() int32 EndTime = 0;
};

USTRUCT()
struct FSpeechSynthesizerDataResponded
{
	UPROPERTY() TArray<FSpeechSynthesizerSentences> Sentences;
	UPROPERTY() FString TaskId;
	UPROPERTY() FString AudioAddress;
	UPROPERTY() FString NotifyCustom;
};

USTRUCT()
struct FSpeechSynthesizerResponded
{
	UPROPERTY() int32 Status = -1;
	UPROPERTY() int32 ErrorCode = -1;
	UPROPERTY() FString ErrorMessage;
	UPROPERTY() FString RequestID;
	UPROPERTY() FString URL;
	UPROPERTY() FSpeechSynthesizerDataResponded Data;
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
