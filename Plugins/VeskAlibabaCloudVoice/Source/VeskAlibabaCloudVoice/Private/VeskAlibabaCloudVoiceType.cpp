/*
 * Backs the speech plugin's record types: it registers their fields for scripts, supplies their
 * defaults and converts requests and replies to and from JSON. A synthesis request goes out
 * through one of two writers, which share the single-line JSON helper, and a reply comes back
 * through one parser that tolerates missing fields. The default service URL is built from a base
 * address that an environment variable can replace. The callback context also owns a pooled event,
 * taken when it is constructed and given back when it is destroyed.
 */
#include "VeskAlibabaCloudVoiceType.h"
#include "VeskAlibabaCloudVoiceHttp.h"

#include "Dom/JsonObject.h"
#include "HAL/PlatformProcess.h"
#include "Misc/Paths.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "UObject/Class.h"

#include <cstdlib>

DEFINE_LOG_CATEGORY(VeskAlibabaCloudVoiceLog);

namespace VeskNlsStage
{
	const FString OneSentenceSpeechSynthesis = TEXT("OneSentenceSpeechSynthesis");
	const FString RequestMergeStage = TEXT("RequestMergeStage");
	const FString RequestAudioAddress = TEXT("RequestAudioAddress");
	const FString RequestDownloadAudio = TEXT("RequestDownloadAudio");
}

namespace
{
	// The local cloud's speech REST service.
	const TCHAR* const DefaultNlsRestBaseURL = TEXT("http://127.0.0.1:18210");

	// Gives the object as JSON without line breaks or indentation. Serialize also closes the
	// writer, so Out is complete when it returns.
	FString WriteCondensed(const TSharedRef<FJsonObject>& Object)
	{
		FString Out;
		TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out);
		FJsonSerializer::Serialize(Object, Writer);
		return Out;
	}

	// Truncated toward zero; a number no int32 holds reads as 0, like a missing one.
	int32 ReadInt32(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		// Stays 0 when the key is missing or its value cannot be read as a number, which gives the
		// result for a missing field.
		double Number = 0.0;
		Object->TryGetNumberField(Key, Number);
		// Both bounds are exclusive because the cast drops the fraction: 2147483647.9 still fits
		// and gives 2147483647, while 2147483648.0 gives 0. Casting an out-of-range double would
		// be undefined behaviour, so the test has to come first. NaN fails both comparisons and
		// also gives 0.
		return Number > -2147483649.0 && Number < 2147483648.0 ? (int32)Number : 0;
	}

	// A missing key leaves the text empty, so callers cannot tell it from a field sent as an empty
	// string.
	FString ReadString(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		FString Text;
		Object->TryGetStringField(Key, Text);
		return Text;
	}
}

// Every field is editable and open to scripts, as content builds and reads these records.
namespace
{
	constexpr EPropertyFlags ScriptField = CPF_Edit | CPF_BlueprintVisible;
}

IMPLEMENT_VESK_STRUCT(FNlsLogConfig, "/Script/VeskAlibabaCloudVoice")
{
	VESK_PROPERTY(NlsPath, ScriptField);
	VESK_PROPERTY(LogFileSize, ScriptField);
	VESK_PROPERTY(LogFileNum, ScriptField);
}

IMPLEMENT_VESK_STRUCT(FNlsUserInfo, "/Script/VeskAlibabaCloudVoice")
{
	VESK_PROPERTY(Token, ScriptField);
	VESK_PROPERTY(AppKey, ScriptField);
	VESK_PROPERTY(ID, ScriptField);
	VESK_PROPERTY(Secret, ScriptField);
	VESK_PROPERTY(ExpireTime, ScriptField);
	VESK_PROPERTY(URL, ScriptField);
}

// The global configuration loads most of these fields from its file; bAutomaticallyPlaySound,
// bQueuePlay and Index are not among them and keep the values the code gives them.
IMPLEMENT_VESK_STRUCT(FNlsInfo, "/Script/VeskAlibabaCloudVoice")
{
	VESK_PROPERTY(EncodingFormat, ScriptField);
	VESK_PROPERTY(SampleRate, ScriptField);
	VESK_PROPERTY(bIntermediateResult, ScriptField);
	VESK_PROPERTY(bPunctuationPrediction, ScriptField);
	VESK_PROPERTY(bInverseTextNormalization, ScriptField);
	VESK_PROPERTY(MaxSentenceSilence, ScriptField);
	VESK_PROPERTY(bEnableVoiceDetection, ScriptField);
	VESK_PROPERTY(MaxStartSilence, ScriptField);
	VESK_PROPERTY(MaxEndSilence, ScriptField);
	VESK_PROPERTY(CustomizationId, ScriptField);
	VESK_PROPERTY(VocabularyId, ScriptField);
	VESK_PROPERTY(PayloadParam, ScriptField);
	VESK_PROPERTY(OutputFormat, ScriptField);
	VESK_PROPERTY(bAutomaticallyPlaySound, ScriptField);
	VESK_PROPERTY(Teller, ScriptField);
	VESK_PROPERTY(VolumeValue, ScriptField);
	VESK_PROPERTY(SpeechRate, ScriptField);
	VESK_PROPERTY(PitchRate, ScriptField);
	VESK_PROPERTY(bEnableSubtitle, ScriptField);
	VESK_PROPERTY(bQueuePlay, ScriptField);
	VESK_PROPERTY(Index, ScriptField);
}

IMPLEMENT_VESK_STRUCT(FNlsEvent, "/Script/VeskAlibabaCloudVoice")
{
	VESK_PROPERTY(StatusCode, ScriptField);
	VESK_PROPERTY(Msg, ScriptField);
	VESK_PROPERTY(MsgType, ScriptField);
	VESK_PROPERTY(TaskId, ScriptField);
	VESK_PROPERTY(Result, ScriptField);
	VESK_PROPERTY(DisplayText, ScriptField);
	VESK_PROPERTY(SpokenText, ScriptField);
	VESK_PROPERTY(SentenceTimeOutStatus, ScriptField);
	VESK_PROPERTY(SentenceIndex, ScriptField);
	VESK_PROPERTY(SentenceTime, ScriptField);
	VESK_PROPERTY(SentenceBeginTime, ScriptField);
	VESK_PROPERTY(SentenceConfidence, ScriptField);
	VESK_PROPERTY(Index, ScriptField);
	VESK_PROPERTY(Audio, ScriptField);
	VESK_PROPERTY(Data, ScriptField);
}

// The context that travels with a request and comes back to the SDK callbacks as user data. Its
// WaitEvent, HttpObject and NativeCallback members are deliberately absent from this list in
// effect: scripts do not see them, and only native code handles them.
IMPLEMENT_VESK_STRUCT(FNlsParamCallBack, "/Script/VeskAlibabaCloudVoice")
{
	VESK_PROPERTY(Type, ScriptField);
	VESK_PROPERTY(ID, ScriptField);
	VESK_PROPERTY(Info, ScriptField);
	VESK_PROPERTY(bEnableGlobalConfig, ScriptField);
	VESK_PROPERTY(BinaryData, ScriptField);
	VESK_PROPERTY(AudioFullFile, ScriptField);
	VESK_PROPERTY(bAutomaticallyPlaySound, ScriptField);
	VESK_PROPERTY(Handle, ScriptField);
	VESK_PROPERTY(bQueuePlay, ScriptField);
	VESK_PROPERTY(SueueSoundID, ScriptField);
	VESK_PROPERTY(Index, ScriptField);
}

IMPLEMENT_VESK_STRUCT(FRecordingConfig, "/Script/VeskAlibabaCloudVoice")
{
	VESK_PROPERTY(SampleRate, ScriptField);
	VESK_PROPERTY(Channels, ScriptField);
	VESK_PROPERTY(BitsPerSample, ScriptField);
	VESK_PROPERTY(BufferSize, ScriptField);
	VESK_PROPERTY(ExtractDataTime, ScriptField);
}

IMPLEMENT_VESK_STRUCT(FSpeechSynthesizerTTSRequest, "/Script/VeskAlibabaCloudVoice")
{
	VESK_PROPERTY(Voice, ScriptField);
	VESK_PROPERTY(SampleRate, ScriptField);
	VESK_PROPERTY(Format, ScriptField);
	VESK_PROPERTY(Text, ScriptField);
	VESK_PROPERTY(Volume, ScriptField);
	VESK_PROPERTY(SpeechRate, ScriptField);
	VESK_PROPERTY(PitchRate, ScriptField);
	VESK_PROPERTY(bEnableSubtitle, ScriptField);
}

// Lists just Appkey and Content, though VeskSpeechSynthesizerTTSParamToJson also reads the voice,
// format, sample rate, volume and rates from this type. The spoken text of the flat request is
// Content.
IMPLEMENT_VESK_STRUCT(FVeskSpeechSynthesizerTTSParam, "/Script/VeskAlibabaCloudVoice")
{
	VESK_PROPERTY(Appkey, ScriptField);
	VESK_PROPERTY(Content, ScriptField);
}

IMPLEMENT_VESK_STRUCT(FSpeechSynthesizerPayload, "/Script/VeskAlibabaCloudVoice")
{
	VESK_PROPERTY(TTSRequest, ScriptField);
	VESK_PROPERTY(bEnableNotify, ScriptField);
}

IMPLEMENT_VESK_STRUCT(FSpeechSynthesizerContext, "/Script/VeskAlibabaCloudVoice")
{
	VESK_PROPERTY(DeviceID, ScriptField);
}

IMPLEMENT_VESK_STRUCT(FSpeechSynthesizerHeard, "/Script/VeskAlibabaCloudVoice")
{
	VESK_PROPERTY(Appkey, ScriptField);
	VESK_PROPERTY(Token, ScriptField);
}

// Groups the three parts of the nested request. SpeechSynthesizerParamToJson writes the Heard
// member under the key "header", so the member name and the JSON key differ.
IMPLEMENT_VESK_STRUCT(FSpeechSynthesizerParam, "/Script/VeskAlibabaCloudVoice")
{
	VESK_PROPERTY(Payload, ScriptField);
	VESK_PROPERTY(Context, ScriptField);
	VESK_PROPERTY(Heard, ScriptField);
}

IMPLEMENT_VESK_STRUCT(FSpeechSynthesizerSentences, "/Script/VeskAlibabaCloudVoice")
{
	VESK_PROPERTY(Text, ScriptField);
	VESK_PROPERTY(BeginTime, ScriptField);
	VESK_PROPERTY(EndTime, ScriptField);
}

IMPLEMENT_VESK_STRUCT(FSpeechSynthesizerDataResponded, "/Script/VeskAlibabaCloudVoice")
{
	VESK_PROPERTY(Sentences, ScriptField);
	VESK_PROPERTY(TaskId, ScriptField);
	VESK_PROPERTY(AudioAddress, ScriptField);
	VESK_PROPERTY(NotifyCustom, ScriptField);
}

// Filled by JsonToSpeechSynthesizerResponded. Data stays as it was when the reply carries no
// "data" object, so a reader should not take its presence for granted.
IMPLEMENT_VESK_STRUCT(FSpeechSynthesizerResponded, "/Script/VeskAlibabaCloudVoice")
{
	VESK_PROPERTY(Status, ScriptField);
	VESK_PROPERTY(ErrorCode, ScriptField);
	VESK_PROPERTY(ErrorMessage, ScriptField);
	VESK_PROPERTY(RequestID, ScriptField);
	VESK_PROPERTY(URL, ScriptField);
	VESK_PROPERTY(Data, ScriptField);
}

// Looks the name up by position, so the order of the table must follow the numeric values of the
// event type. The 17 entries cover 0 to 16: 6 gives "SentenceBegin", 16 gives "Close", and 17 or
// more gives "Unknown".
FString GetNlsEventTypeName(uint8 Type)
{
	static const TCHAR* const Names[] = {TEXT("TaskFailed"), TEXT("RecognitionStarted"), TEXT("RecognitionCompleted"), TEXT("RecognitionResultChanged"),
		TEXT("WakeWordVerificationCompleted"), TEXT("TranscriptionStarted"), TEXT("SentenceBegin"), TEXT("TranscriptionResultChanged"), TEXT("SentenceEnd"),
		TEXT("SentenceSemantics"), TEXT("TranscriptionCompleted"), TEXT("SynthesisStarted"), TEXT("SynthesisCompleted"), TEXT("Binary"), TEXT("MetaInfo"),
		TEXT("DialogResultGenerated"), TEXT("Close")};
	// Type is unsigned, so this one comparison is enough to keep the index inside the table.
	return Type < UE_ARRAY_COUNT(Names) ? FString(Names[Type]) : FString(TEXT("Unknown"));
}

// A value outside the three named cases falls to the default and is sent as POST.
FString GetHttpVerbName(EAlibabaCloudVoiceHTTPVerbType Verb)
{
	switch (Verb)
	{
	case EAlibabaCloudVoiceHTTPVerbType::ALIBABACLOUD_PUT: return TEXT("PUT");
	case EAlibabaCloudVoiceHTTPVerbType::ALIBABACLOUD_GET: return TEXT("GET");
	case EAlibabaCloudVoiceHTTPVerbType::ALIBABACLOUD_DELETE: return TEXT("DELETE");
	default: return TEXT("POST");
	}
}

// Anything other than OPUS is reported as "pcm". That includes a number from the configuration
// file that matches no enumerator, as LoadConfig casts it without a range check.
FString FNlsInfo::GetFormatName() const
{
	return EncodingFormat == ENlsAudioEncodingFormat::OPUS ? TEXT("opus") : TEXT("pcm");
}

// The default log folder is made absolute, so it does not depend on the directory the process runs
// in. LoadConfig writes this value to the file when the key is missing there.
FNlsLogConfig::FNlsLogConfig()
	: NlsPath(FPaths::ConvertRelativePathToFull(FPaths::ProjectLogDir()))
{
}

// The base URL is looked up at each construction, so a changed environment override applies to
// records made afterwards. The base never ends in a slash, which is why the path here begins with
// one.
FNlsUserInfo::FNlsUserInfo()
	: URL(GetNlsRestBaseURL() + TEXT("/rest/v1/tts/async"))
{
}

// Each context gets its own ID, which the callbacks print so that log lines can be matched to a
// request. Passing false asks the pool for an auto-reset event, so one Trigger releases one wait
// and the event then resets itself.
FNlsParamCallBack::FNlsParamCallBack()
	: ID(FGuid::NewGuid())
	, WaitEvent(FPlatformProcess::GetSynchEventFromPool(false))
{
}

// The pool may hand the event to someone else once it is returned, so no callback may still be
// able to trigger it when the context is destroyed.
FNlsParamCallBack::~FNlsParamCallBack()
{
	FPlatformProcess::ReturnSynchEventToPool(WaitEvent);
	WaitEvent = nullptr;
	HttpObject.Reset();
	NativeCallback.Unbind();
}

// Builds the flat form of the request, with all keys at the top level. The app key is part of the
// body, but no token or subtitle flag is written.
FString VeskSpeechSynthesizerTTSParamToJson(const FVeskSpeechSynthesizerTTSParam& Param)
{
	TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetStringField(TEXT("appkey"), Param.Appkey);
	Object->SetStringField(TEXT("voice"), Param.Voice);
	Object->SetNumberField(TEXT("sample_rate"), Param.SampleRate);
	Object->SetStringField(TEXT("format"), Param.Format);
	Object->SetStringField(TEXT("text"), Param.Content);
	Object->SetNumberField(TEXT("volume"), Param.Volume);
	Object->SetNumberField(TEXT("speech_rate"), Param.SpeechRate);
	Object->SetNumberField(TEXT("pitch_rate"), Param.PitchRate);
	return WriteCondensed(Object);
}

// Builds the nested form: "payload" holds "tts_request" and "enable_notify", "context" holds
// "device_id", and "header" holds "appkey" and "token". Because the token is inside the body, the
// returned string is a credential and should not be logged as it is.
FString SpeechSynthesizerParamToJson(const FSpeechSynthesizerParam& Param)
{
	const FSpeechSynthesizerTTSRequest& TTS = Param.Payload.TTSRequest;
	TSharedRef<FJsonObject> Request = MakeShared<FJsonObject>();
	Request->SetStringField(TEXT("voice"), TTS.Voice);
	Request->SetNumberField(TEXT("sample_rate"), TTS.SampleRate);
	Request->SetStringField(TEXT("format"), TTS.Format);
	Request->SetStringField(TEXT("text"), TTS.Text);
	Request->SetBoolField(TEXT("enable_subtitle"), TTS.bEnableSubtitle);
	Request->SetNumberField(TEXT("volume"), TTS.Volume);
	Request->SetNumberField(TEXT("speech_rate"), TTS.SpeechRate);
	Request->SetNumberField(TEXT("pitch_rate"), TTS.PitchRate);
	TSharedRef<FJsonObject> Payload = MakeShared<FJsonObject>();
	Payload->SetObjectField(TEXT("tts_request"), Request);
	Payload->SetBoolField(TEXT("enable_notify"), Param.Payload.bEnableNotify);
	TSharedRef<FJsonObject> Context = MakeShared<FJsonObject>();
	Context->SetStringField(TEXT("device_id"), Param.Context.DeviceID);
	TSharedRef<FJsonObject> Header = MakeShared<FJsonObject>();
	Header->SetStringField(TEXT("appkey"), Param.Heard.Appkey);
	Header->SetStringField(TEXT("token"), Param.Heard.Token);
	TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetObjectField(TEXT("payload"), Payload);
	Body->SetObjectField(TEXT("context"), Context);
	Body->SetObjectField(TEXT("header"), Header);
	return WriteCondensed(Body);
}

// Text that does not parse as a JSON object leaves Out untouched. Otherwise the top-level fields
// are all overwritten, with 0 or an empty string where the reply lacks one. Sentences are appended
// to those already in Out, so pass a fresh record for each reply.
void JsonToSpeechSynthesizerResponded(const FString& Json, FSpeechSynthesizerResponded& Out)
{
	TSharedPtr<FJsonObject> Object;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Json), Object) || !Object.IsValid())
	{
		return;
	}
	Out.Status = ReadInt32(Object, TEXT("status"));
	Out.ErrorCode = ReadInt32(Object, TEXT("error_code"));
	Out.ErrorMessage = ReadString(Object, TEXT("error_message"));
	Out.RequestID = ReadString(Object, TEXT("request_id"));
	Out.URL = ReadString(Object, TEXT("url"));
	const TSharedPtr<FJsonObject>* Data = nullptr;
	// Data points at a value held by Object, so it is valid only while Object lives and is not
	// changed.
	if (Object->TryGetObjectField(TEXT("data"), Data) && Data && Data->IsValid())
	{
		Out.Data.TaskId = ReadString(*Data, TEXT("task_id"));
		Out.Data.AudioAddress = ReadString(*Data, TEXT("audio_address"));
		Out.Data.NotifyCustom = ReadString(*Data, TEXT("notify_custom"));
		const TArray<TSharedPtr<FJsonValue>>* Sentences = nullptr;
		if ((*Data)->TryGetArrayField(TEXT("sentences"), Sentences) && Sentences)
		{
			for (const TSharedPtr<FJsonValue>& Value : *Sentences)
			{
				const TSharedPtr<FJsonObject>* SentenceObject = nullptr;
				// An entry that is not an object is skipped and the rest are still read, so the
				// sentence count can be lower than the array length.
				if (!Value.IsValid() || !Value->TryGetObject(SentenceObject) || !SentenceObject || !SentenceObject->IsValid())
				{
					continue;
				}
				const TSharedPtr<FJsonObject>& Sentence = *SentenceObject;
				FSpeechSynthesizerSentences Item;
				Item.Text = ReadString(Sentence, TEXT("text"));
				Item.BeginTime = ReadInt32(Sentence, TEXT("begin_time"));
				Item.EndTime = ReadInt32(Sentence, TEXT("end_time"));
				Out.Data.Sentences.Add(Item);
			}
		}
	}
}

// Chooses the override or the default, then strips trailing slashes so that callers can append a
// path that starts with one.
FString GetNlsRestBaseURL()
{
	FString URL = DefaultNlsRestBaseURL;
	// A variable that is set but empty counts as unset and keeps the default.
	if (const char* Override = std::getenv("VESK_NLS_REST_URL"); Override && *Override)
	{
		URL = UTF8_TO_TCHAR(Override);
	}
	// A loop rather than a single cut, since the override may end in several slashes: "base//"
	// becomes "base".
	while (URL.EndsWith(TEXT("/")))
	{
		URL = URL.LeftChop(1);
	}
	return URL;
}

// Gives only the length, never a character of the credential: a 32-character key is shown as "<32
// characters>" and an empty one as "<0 characters>", which still tells a missing key from a
// present one.
FString MaskCredential(const FString& Credential)
{
	return FString::Printf(TEXT("<%d characters>"), Credential.Len());
}
