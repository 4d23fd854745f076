// The records' defaults, the exact REST bodies and the reading of long-text answers.
#include "VoiceTestSupport.h"
#include "UObject/PropertyText.h"

using namespace VoiceTest;

// A default event reads as a failure: TaskFailed with code -1. An event that nobody filled in
// therefore cannot pass for a success.
TEST(SpeechRecords, DefaultsAndNames)
{
	const FNlsEvent Event;
	EXPECT_EQ(Event.StatusCode, -1);
	EXPECT_EQ(Event.MsgType, ENlsEventType::TaskFailed);
	EXPECT_EQ(Event.SentenceConfidence, -1.0);
	EXPECT_EQ(Event.Index, -1);
	FNlsParamCallBack First;
	FNlsParamCallBack Second;
	EXPECT_TRUE(First.ID.IsValid());
	// Two contexts are built because one valid ID would not show that each construction draws its
	// own.
	EXPECT_NE(First.ID, Second.ID);
	// A context that no callback has touched already reads as a time-out, so a wait that ends
	// without an answer needs no extra marking.
	EXPECT_EQ(First.Type, ENlsParamCallBackType::CALLBACK_TIMEOUT);
	EXPECT_EQ(First.SueueSoundID, -1);
	EXPECT_TRUE(First.bAutomaticallyPlaySound);
	EXPECT_NE(First.WaitEvent, nullptr);
	EXPECT_EQ(GetNlsEventTypeName(16), TEXT("Close"));
	// 17 is a real enumerator, Message, as the last test here reads it through StaticEnum. This
	// function has no name for it and answers as it does for 200.
	EXPECT_EQ(GetNlsEventTypeName(17), TEXT("Unknown"));
	EXPECT_EQ(GetNlsEventTypeName(200), TEXT("Unknown"));
	EXPECT_EQ(GetHttpVerbName((EAlibabaCloudVoiceHTTPVerbType)7), TEXT("POST"));
	EXPECT_EQ(GetHttpVerbName(EAlibabaCloudVoiceHTTPVerbType::ALIBABACLOUD_GET), TEXT("GET"));
	FNlsInfo Info;
	// FNlsInfo names pcm unless told otherwise, while both REST bodies below say wav by default.
	EXPECT_EQ(Info.GetFormatName(), TEXT("pcm"));
	Info.EncodingFormat = ENlsAudioEncodingFormat::OPUS;
	EXPECT_EQ(Info.GetFormatName(), TEXT("opus"));
}

TEST(SpeechRecords, OneSentenceBodyTakesContentNotText)
{
	FVeskSpeechSynthesizerTTSParam Param;
	// Text holds a different value from Content, so a body built from the wrong field fails the
	// comparison.
	Param.Text = TEXT("a");
	Param.Content = TEXT("say \"hi\"");
	Param.Appkey = TEXT("k");
	// Comparing the whole string pins the key order and the number forms as well as the values. A
	// new or moved key has to be changed here too. The quotes in Content must arrive escaped.
	EXPECT_EQ(Utf8(VeskSpeechSynthesizerTTSParamToJson(Param)),
		R"({"appkey":"k","voice":"xiaoyun","sample_rate":16000,"format":"wav","text":"say \"hi\"","volume":50,"speech_rate":0,"pitch_rate":0})");
}

TEST(SpeechRecords, LongTextBodyAlwaysCarriesItsObjects)
{
	FSpeechSynthesizerParam Param;
	// Nothing is set, yet device_id, appkey and token go out as empty strings instead of being
	// left out. Subtitles are on by default, notification is off.
	EXPECT_EQ(Utf8(SpeechSynthesizerParamToJson(Param)),
		R"({"payload":{"tts_request":{"voice":"xiaoyun","sample_rate":16000,"format":"wav","text":"","enable_subtitle":true,"volume":50,"speech_rate":0,"pitch_rate":0},"enable_notify":false},"context":{"device_id":""},"header":{"appkey":"","token":""}})");
}

TEST(SpeechRecords, LongTextAnswers)
{
	FSpeechSynthesizerResponded Full;
	// Two oddities are planted in this answer: 7.9 loses its fraction and reads as 7, and the bare
	// 3 among the sentences is skipped. That leaves two sentences, with "y" at index 1.
	JsonToSpeechSynthesizerResponded(TEXT(R"({"status":20000000,"error_code":7.9,"error_message":"RUNNING","request_id":"r","data":{"task_id":"t","audio_address":"a","sentences":[{"text":"x","begin_time":1,"end_time":2},3,{"text":"y"}]}})"), Full);
	EXPECT_EQ(Full.Status, 20000000);
	EXPECT_EQ(Full.ErrorCode, 7);
	EXPECT_EQ(Full.ErrorMessage, TEXT("RUNNING"));
	EXPECT_EQ(Full.Data.TaskId, TEXT("t"));
	// Asserted, not expected, because the next lines index the array and must not run when it is
	// shorter.
	ASSERT_EQ(Full.Data.Sentences.Num(), 2);
	EXPECT_EQ(Full.Data.Sentences[0].EndTime, 2);
	EXPECT_EQ(Full.Data.Sentences[1].Text, TEXT("y"));

	FSpeechSynthesizerResponded NoData;
	JsonToSpeechSynthesizerResponded(TEXT(R"({"error_message":"SUCCESS"})"), NoData);
	// Valid JSON without a status reads as 0, while text that is not JSON ends at -1 below. The
	// two cases stay distinguishable.
	EXPECT_EQ(NoData.Status, 0);
	EXPECT_TRUE(NoData.Data.TaskId.IsEmpty());

	// Numbers no int32 holds (a hostile or broken service) read as 0.
	FSpeechSynthesizerResponded Huge;
	// -2147483649 is one below the smallest int32. 2147483647.5 is the edge that must survive:
	// without its fraction it is the largest int32, so comparing the raw number with that maximum
	// would wrongly give 0.
	JsonToSpeechSynthesizerResponded(TEXT(R"({"status":1e300,"error_code":-2147483649,"data":{"task_id":"t","sentences":[{"begin_time":2147483647.5,"end_time":-1e300}]}})"), Huge);
	EXPECT_EQ(Huge.Status, 0);
	EXPECT_EQ(Huge.ErrorCode, 0);
	ASSERT_EQ(Huge.Data.Sentences.Num(), 1);
	EXPECT_EQ(Huge.Data.Sentences[0].BeginTime, 2147483647);
	EXPECT_EQ(Huge.Data.Sentences[0].EndTime, 0);

	FSpeechSynthesizerResponded NotJson;
	JsonToSpeechSynthesizerResponded(TEXT("<html>"), NotJson);
	EXPECT_EQ(NotJson.Status, -1);
	EXPECT_EQ(NotJson.ErrorCode, -1);
}

// Content builds request parameters and reads events through the object model:
// every record is a struct of the module's package with every field, and every
// enumeration has its enumerator names.
TEST(SpeechRecords, RecordsAndEnumerationsAreRegisteredWithTheirFields)
{
	struct FCase
	{
		UScriptStruct* Struct;
		// An exact count, so adding a field to a record means changing its row.
		int32 NumFields;
		// With the count, the first and last names pin both ends of the declaration order.
		const TCHAR* FirstField;
		const TCHAR* LastField;
	};
	// The names are those that content uses, so Heard stays as spelled although the JSON key is
	// "header". The one-field context names DeviceID as both first and last.
	const FCase Cases[] = {
		{FNlsLogConfig::StaticStruct(), 3, TEXT("NlsPath"), TEXT("LogFileNum")},
		{FNlsUserInfo::StaticStruct(), 6, TEXT("Token"), TEXT("URL")},
		{FNlsInfo::StaticStruct(), 21, TEXT("EncodingFormat"), TEXT("Index")},
		{FNlsEvent::StaticStruct(), 15, TEXT("StatusCode"), TEXT("Data")},
		{FNlsParamCallBack::StaticStruct(), 11, TEXT("Type"), TEXT("Index")},
		{FRecordingConfig::StaticStruct(), 5, TEXT("SampleRate"), TEXT("ExtractDataTime")},
		{FSpeechSynthesizerTTSRequest::StaticStruct(), 8, TEXT("Voice"), TEXT("bEnableSubtitle")},
		{FVeskSpeechSynthesizerTTSParam::StaticStruct(), 10, TEXT("Voice"), TEXT("Content")},
		{FSpeechSynthesizerPayload::StaticStruct(), 2, TEXT("TTSRequest"), TEXT("bEnableNotify")},
		{FSpeechSynthesizerContext::StaticStruct(), 1, TEXT("DeviceID"), TEXT("DeviceID")},
		{FSpeechSynthesizerHeard::StaticStruct(), 2, TEXT("Appkey"), TEXT("Token")},
		{FSpeechSynthesizerParam::StaticStruct(), 3, TEXT("Payload"), TEXT("Heard")},
		{FSpeechSynthesizerSentences::StaticStruct(), 3, TEXT("Text"), TEXT("EndTime")},
		{FSpeechSynthesizerDataResponded::StaticStruct(), 4, TEXT("Sentences"), TEXT("NotifyCustom")},
		{FSpeechSynthesizerResponded::StaticStruct(), 6, TEXT("Status"), TEXT("Data")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(VeskStringToUtf8(Case.Struct->GetName()));
		EXPECT_TRUE(Case.Struct->GetPathName().StartsWith(TEXT("/Script/VeskAlibabaCloudVoice.")));
		const TArray<const FVeskField*>& Fields = Case.Struct->GetFields();
		// Guards the indexing below. A failure here leaves the whole test, so the rows after it
		// are not checked.
		ASSERT_EQ(Fields.Num(), Case.NumFields);
		EXPECT_EQ(Fields[0]->GetName(), Case.FirstField);
		EXPECT_EQ(Fields.Last()->GetName(), Case.LastField);
		for (const FVeskField* Field : Fields)
		{
			// Both flags are required: one opens the field to editing, the other to Blueprints.
			EXPECT_TRUE(Field->HasAllPropertyFlags(CPF_Edit | CPF_BlueprintVisible)) << VeskStringToUtf8(Field->GetName());
		}
	}
	// Compared by pointer: the ID must use the registered FGuid struct itself, not a lookalike.
	EXPECT_EQ(FNlsParamCallBack::StaticStruct()->FindFieldByName(TEXT("ID"))->Type->GetStruct(), TBaseStructure<FGuid>::Get());
	EXPECT_EQ(StaticEnum<ENlsEventType>()->GetNameStringByValue(17), TEXT("Message"));
	EXPECT_EQ(StaticEnum<ENlsAudioEncodingFormat>()->GetValueByNameString(TEXT("OPUS")), 1);
	// Inserting an enumerator before one of these shifts its number and fails the check.
	EXPECT_EQ(StaticEnum<EAlibabaCloudVoiceFunctionProtocol>()->GetValueByNameString(TEXT("NLS_MAX")), 2);
	EXPECT_EQ(StaticEnum<ESoundHandleType>()->GetValueByNameString(TEXT("SOUND_LOOP")), 3);
	EXPECT_EQ(FString(VeskTypeOf<FNlsCallbackDelegate>()->SignatureName()), TEXT("NlsCallbackDelegate__DelegateSignature"));

	// Text builds parameters; an event's fields read back by name.
	FNlsInfo Info;
	// Import writes into an existing record, so Info is default-constructed first and the volume
	// below can show that unnamed fields are left alone.
	ASSERT_TRUE(VeskImportText(VeskTypeOf<FNlsInfo>(), FString(TEXT("(EncodingFormat=OPUS,SampleRate=8000,Teller=\"xiaogang\",bQueuePlay=True)")), &Info));
	EXPECT_EQ(Info.EncodingFormat, ENlsAudioEncodingFormat::OPUS);
	EXPECT_EQ(Info.SampleRate, 8000);
	EXPECT_EQ(Info.Teller, TEXT("xiaogang"));
	EXPECT_TRUE(Info.bQueuePlay);
	EXPECT_EQ(Info.VolumeValue, 50) << "unnamed fields keep their defaults";
	FNlsEvent Event;
	Event.MsgType = ENlsEventType::SentenceEnd;
	Event.Result = TEXT("heard");
	FString Text;
	VeskExportText(VeskTypeOf<FNlsEvent>(), &Event, Text);
	// Only fragments are compared, so the check does not depend on how the other fields are
	// written. The enumerator appears by name, not by number.
	EXPECT_TRUE(Text.Contains(TEXT("MsgType=SentenceEnd"))) << VeskStringToUtf8(Text);
	EXPECT_TRUE(Text.Contains(TEXT("Result=\"heard\""))) << VeskStringToUtf8(Text);
}
