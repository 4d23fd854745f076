// The records' defaults, the exact REST bodies and the reading of long-text answers.
#include "VoiceTestSupport.h"

using namespace VoiceTest;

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
	EXPECT_NE(First.ID, Second.ID);
	EXPECT_EQ(First.Type, ENlsParamCallBackType::CALLBACK_TIMEOUT);
	EXPECT_EQ(First.SueueSoundID, -1);
	EXPECT_TRUE(First.bAutomaticallyPlaySound);
	EXPECT_NE(First.WaitEvent, nullptr);
	EXPECT_EQ(GetNlsEventTypeName(16), TEXT("Close"));
	EXPECT_EQ(GetNlsEventTypeName(17), TEXT("Unknown"));
	EXPECT_EQ(GetNlsEventTypeName(200), TEXT("Unknown"));
	EXPECT_EQ(GetHttpVerbName((EAlibabaCloudVoiceHTTPVerbType)7), TEXT("POST"));
	EXPECT_EQ(GetHttpVerbName(EAlibabaCloudVoiceHTTPVerbType::ALIBABACLOUD_GET), TEXT("GET"));
	FNlsInfo Info;
	EXPECT_EQ(Info.GetFormatName(), TEXT("pcm"));
	Info.EncodingFormat = ENlsAudioEncodingFormat::OPUS;
	EXPECT_EQ(Info.GetFormatName(), TEXT("opus"));
}

TEST(SpeechRecords, OneSentenceBodyTakesContentNotText)
{
	FVeskSpeechSynthesizerTTSParam Param;
	Param.Text = TEXT("a");
	Param.Content = TEXT("say \"hi\"");
	Param.Appkey = TEXT("k");
	EXPECT_EQ(Utf8(VeskSpeechSynthesizerTTSParamToJson(Param)),
		R"({"appkey":"k","voice":"xiaoyun","sample_rate":16000,"format":"wav","text":"say \"hi\"","volume":50,"speech_rate":0,"pitch_rate":0})");
}

TEST(SpeechRecords, LongTextBodyAlwaysCarriesItsObjects)
{
	FSpeechSynthesizerParam Param;
	EXPECT_EQ(Utf8(SpeechSynthesizerParamToJson(Param)),
		R"({"payload":{"tts_request":{"voice":"xiaoyun","sample_rate":16000,"format":"wav","text":"","enable_subtitle":true,"volume":50,"speech_rate":0,"pitch_rate":0},"enable_notify":false},"context":{"device_id":""},"header":{"appkey":"","token":""}})");
}

TEST(SpeechRecords, LongTextAnswers)
{
	FSpeechSynthesizerResponded Full;
	JsonToSpeechSynthesizerResponded(TEXT(R"({"status":20000000,"error_code":7.9,"error_message":"RUNNING","request_id":"r","data":{"task_id":"t","audio_address":"a","sentences":[{"text":"x","begin_time":1,"end_time":2},3,{"text":"y"}]}})"), Full);
	EXPECT_EQ(Full.Status, 20000000);
	EXPECT_EQ(Full.ErrorCode, 7);
	EXPECT_EQ(Full.ErrorMessage, TEXT("RUNNING"));
	EXPECT_EQ(Full.Data.TaskId, TEXT("t"));
	ASSERT_EQ(Full.Data.Sentences.Num(), 2);
	EXPECT_EQ(Full.Data.Sentences[0].EndTime, 2);
	EXPECT_EQ(Full.Data.Sentences[1].Text, TEXT("y"));

	FSpeechSynthesizerResponded NoData;
	JsonToSpeechSynthesizerResponded(TEXT(R"({"error_message":"SUCCESS"})"), NoData);
	EXPECT_EQ(NoData.Status, 0);
	EXPECT_TRUE(NoData.Data.TaskId.IsEmpty());

	FSpeechSynthesizerResponded NotJson;
	JsonToSpeechSynthesizerResponded(TEXT("<html>"), NotJson);
	EXPECT_EQ(NotJson.Status, -1);
	EXPECT_EQ(NotJson.ErrorCode, -1);
}
