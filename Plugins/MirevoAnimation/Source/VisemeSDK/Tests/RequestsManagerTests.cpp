// Every exchange of the requests manager against the local cloud's vendor
// service: what reaches the service byte for byte, the replies as response
// objects, failures of each kind, the guest token, streamed chunks and the
// combined reply's archive.
#include "VisemeSDKComboArchive.h"
#include "VisemeSDKRequestsManager.h"
#include "VisemeSDKSettings.h"

#include "Audio.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "LocalCloudProcess.h"
#include "Logging/LogCapture.h"
#include "Misc/Base64.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Sound/SoundWave.h"
#include "SoundWaveFactory.h"
#include "UObject/UObjectGlobals.h"
#include "VeskAudioToLipsyncBlendShape.h"
#include "VeskAudioToLipsyncJson.h"
#include "VisemeSDKTestSupport.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>
#include <filesystem>

using VisemeSDKTest::Utf8;
using VisemeSDKTest::Wide;

namespace
{
	// One second of a tone between two stretches of silence, 16 kHz mono.
	TArray<uint8> SpeechWav(double Seconds = 1.0)
	{
		TArray<uint8> Pcm;
		const int32 Rate = 16000;
		for (int32 i = 0; i < int32(Seconds * Rate); ++i)
		{
			// A quarter second of silence at both ends: in a one-second clip the tone runs from
			// sample 4001 to 11999. A clip of half a second or less would hold no tone at all.
			const double Envelope = (i > Rate / 4 && i < int32(Seconds * Rate) - Rate / 4) ? 0.8 : 0.0;
			const int16 Sample = int16(Envelope * 30000.0 * std::sin(2.0 * 3.14159265358979 * 220.0 * i / Rate));
			// Samples go low byte first, as WAV wants them. The cast to uint16 keeps the sign of a
			// negative sample out of the shift.
			Pcm.Add(uint8(uint16(Sample) & 0xff));
			Pcm.Add(uint8(uint16(Sample) >> 8));
		}
		TArray<uint8> Wav;
		SerializeWaveFile(Wav, Pcm.GetData(), Pcm.Num(), 1, Rate);
		return Wav;
	}

	// The record holds a body either as base64 or as plain text. Without either field the result
	// is empty.
	TArray<uint8> RecordBody(const nlohmann::json& Record)
	{
		TArray<uint8> Body;
		if (Record.contains("body_base64"))
		{
			FBase64::Decode(Wide(Record["body_base64"].get<std::string>()), Body);
		}
		else if (Record.contains("body"))
		{
			const std::string Text = Record["body"].get<std::string>();
			// Copied by length, so a zero byte does not end the body early.
			Body.Append(reinterpret_cast<const uint8*>(Text.data()), int32(Text.size()));
		}
		return Body;
	}

	// Header names are compared without case, as in HTTP, and the first match wins. The marker for
	// a missing header keeps it apart from one with an empty value.
	std::string RecordHeader(const nlohmann::json& Record, const std::string& Name)
	{
		for (const auto& Pair : Record["headers"])
		{
			if (strcasecmp(Pair[0].get<std::string>().c_str(), Name.c_str()) == 0)
			{
				return Pair[1].get<std::string>();
			}
		}
		return "<absent>";
	}

	// What a callback received.
	template <typename ResponseType>
	struct TReceived
	{
		// Counted and not just flagged, so the tests can tell a callback that ran twice from one
		// that ran once.
		int32 Calls = 0;
		TSharedPtr<ResponseType, ESPMode::ThreadSafe> Response;
		bool bConnected = false;
	};

	class VisemeSDKRequests : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// Each test gets its own service process, so the records and scripts of one test
			// cannot reach another.
			ASSERT_TRUE(Cloud.Start(R"({"services": {"vendor": {"fps": 30, "stream_chunk_frames": 10, "stream_pause_ms": 20}}})")) << Cloud.Error();
			Settings = GetMutableDefault<UVisemeSDKSettings>();
			Settings->APIURL = Wide(Cloud.Url("vendor", "/"));
			// An empty token makes the manager fetch a guest token before the first request. Tests
			// that want a configured one set it themselves.
			Settings->APIToken.Empty();
			Settings->bAPITokenIsGuest = false;
			Settings->ATLRequestTimeoutSeconds = Settings->ChatRequestTimeoutSeconds = Settings->TTSRequestTimeoutSeconds =
				Settings->ComboRequestTimeoutSeconds = 60.f;
			FVisemeSDKRequestsManager::GetStats() = FVisemeSDKRequestStats();
			// Noted so that tests can show a request's own time-out leaves the module's setting
			// alone.
			DefaultTimeout = FHttpModule::Get().GetHttpTimeout();
		}
		void TearDown() override
		{
			// The settings are the class default object, shared by the whole process, so they are
			// put back for the tests that follow.
			Settings->APIURL = UVisemeSDKSettings::DefaultAPIURL();
			Settings->APIToken.Empty();
			Settings->bAPITokenIsGuest = false;
			Settings->ATLRequestTimeoutSeconds = Settings->ChatRequestTimeoutSeconds = Settings->TTSRequestTimeoutSeconds =
				Settings->ComboRequestTimeoutSeconds = 60.f;
			FVisemeSDKRequestsManager::GetStats() = FVisemeSDKRequestStats();
		}

		// Runs the outstanding HTTP requests to their end, callbacks included, so a test can look
		// at its results right after this call.
		static void Flush() { FHttpModule::Get().GetHttpManager().Flush(EHttpFlushReason::Default); }

		// The delegate keeps a reference to Received, which therefore has to live until the
		// callback has run; the tests flush before it leaves scope. DelegateType cannot be deduced
		// from the argument, so callers name both types.
		template <typename ResponseType, typename DelegateType>
		static DelegateType Into(TReceived<ResponseType>& Received)
		{
			return DelegateType::CreateLambda([&Received](TSharedPtr<ResponseType, ESPMode::ThreadSafe> Response, bool bConnected) {
				++Received.Calls;
				Received.Response = Response;
				Received.bConnected = bConnected;
			});
		}

		// Sends one message and waits for the reply. The wait also makes it legal to hand
		// Received, a local, to the callback.
		TReceived<FVisemeSDKChatResponse> Chat(const TCHAR* Text)
		{
			FVisemeSDKChatInput Input;
			Input.Text = Text;
			FVisemeSDKChatRequest Part(Input, -1, {Text});
			TReceived<FVisemeSDKChatResponse> Received;
			Manager.ChatRequest(Part, Into<FVisemeSDKChatResponse, FOnVisemeSDKChatResponse>(Received));
			Flush();
			return Received;
		}

		// The raw WAV bytes and the sound come from the same clip, so they agree in length and
		// content.
		FVisemeSDKATLRequest AtlPart()
		{
			FVisemeSDKATLRequest Part;
			Part.WavBytes = SpeechWav();
			FString Error;
			Part.Input.Sound = FSoundWaveFactory::CreateSoundWave(Part.WavBytes, Error, nullptr, FString());
			return Part;
		}

		// Members are destroyed in reverse order: the manager goes first, then the service, and
		// the project folder last, after its users.
		VisemeSDKTest::FTempProject Project;
		LocalCloud::FLocalCloudProcess Cloud;
		UVisemeSDKSettings* Settings = nullptr;
		FVisemeSDKRequestsManager Manager;
		float DefaultTimeout = 0.f;
	};
}

TEST_F(VisemeSDKRequests, LipSyncUploadReachesTheServiceByteForByte)
{
	// The capture starts before the first request so that the token fetch is covered by the log
	// check further down.
	FVeskLogCapture Log;
	FVisemeSDKATLRequest Part = AtlPart();
	TReceived<FVisemeSDKATLResponse> Received;
	// The request object is handed back while the token is still being fetched, so its headers are
	// looked at after the flush.
	const TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Request = Manager.ATLRequest(Part, Into<FVisemeSDKATLResponse, FOnVisemeSDKATLResponse>(Received));
	// The guest token comes first, without blocking: the upload waits for it.
	EXPECT_TRUE(Manager.IsTokenRequestPending());
	EXPECT_EQ(Received.Calls, 0);
	Flush();
	ASSERT_EQ(Received.Calls, 1);
	ASSERT_TRUE(Received.Response.IsValid());
	EXPECT_TRUE(Received.bConnected);
	EXPECT_TRUE(Received.Response->bSuccess) << Utf8(Received.Response->Error);
	EXPECT_EQ(Received.Response->FPS, 30);
	// One second of audio at the service's 30 frames per second.
	EXPECT_EQ(Received.Response->Frames.Num(), 30);
	const FString Token = Settings->APIToken;
	ASSERT_FALSE(Token.IsEmpty());
	EXPECT_TRUE(Settings->bAPITokenIsGuest);

	// Headers in their order, the time-out on the request itself.
	const TArray<FString> Headers = Request->GetAllHeaders();
	ASSERT_GE(Headers.Num(), 3);
	EXPECT_EQ(Utf8(Headers[0]), "Authorization: " + Utf8(Token));
	EXPECT_EQ(Utf8(Headers[1]), "Content-Type: multipart/form-data; boundary=ATLBoundary");
	EXPECT_EQ(Utf8(Headers[2]), "Accept-Encoding: utf-8");
	EXPECT_EQ(Request->GetTimeout().Get(0.f), 60.f);
	EXPECT_EQ(FHttpModule::Get().GetHttpTimeout(), DefaultTimeout);

	const nlohmann::json Records = Cloud.Records("vendor");
	// The order of the records shows that the token was fetched first and the upload sent after
	// it.
	ASSERT_EQ(Records.size(), 2u);
	EXPECT_EQ(Records[0]["path"], "/dh/api/v1/guest-token");
	EXPECT_EQ(Records[0]["query"], "engine=unreal");
	EXPECT_EQ(Records[0]["body_size"], 0);
	EXPECT_EQ(Records[1]["path"], "/dh/api/v2/atl");
	EXPECT_EQ(RecordHeader(Records[1], "Authorization"), Utf8(Token));
	EXPECT_EQ(RecordHeader(Records[1], "Accept-Encoding"), "utf-8");
	EXPECT_EQ(RecordHeader(Records[1], "ATLGuid"), "<absent>");
	// The body: the eight segments around the envelope and the WAV bytes.
	const TArray<uint8> Body = RecordBody(Records[1]);
	// Built with an explicit length, because the WAV bytes contain zeros.
	const std::string Text(reinterpret_cast<const char*>(Body.GetData()), size_t(Body.Num()));
	const std::string Head = "\r\n--ATLBoundary\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n";
	ASSERT_EQ(Text.substr(0, Head.size()), Head);
	// Inner closing braces are indented by tabs, so the first line break followed directly by a
	// brace is the end of the envelope. The 3 takes in CR, LF and the brace.
	const size_t JsonEnd = Text.find("\r\n}") + 3;
	const std::string Envelope = Text.substr(Head.size(), JsonEnd - Head.size());
	EXPECT_EQ(Envelope.substr(0, 13), "{\r\n\t\"data\":\r\n");
	// The body is rebuilt from the envelope cut out of it, because the random id makes the
	// envelope impossible to predict.
	EXPECT_EQ(Body, FVeskAudioToLipsyncBlendShape::BuildMultipartBody(Wide(Envelope), Part.WavBytes));
	// 210 is the length of the multipart text around the two payloads. Checking it as a number
	// catches a change that the helper and the request would share.
	EXPECT_EQ(Body.Num(), int32(Envelope.size()) + Part.WavBytes.Num() + 210);
	// The previous type is still empty although a guest token was fetched before, so that fetch
	// does not count as a previous request.
	EXPECT_NE(Envelope.find("\"prev_type\": \"\""), std::string::npos);

	// The statistics the next envelope reports.
	const FVisemeSDKRequestStats& Stats = FVisemeSDKRequestsManager::GetStats();
	EXPECT_EQ(Utf8(Stats.PrevType), "atl");
	EXPECT_GT(Stats.PrevSize, 1000); // the reply's bytes
	// Size and latency are copied now because Stats refers to the live record, which the chat
	// request below overwrites.
	const int32 AtlReplySize = Stats.PrevSize;
	const FString AtlLatency = VeskATLText::LatencyText(Stats.PrevLatency);
	EXPECT_GT(Stats.PrevLatency, 0.0);
	EXPECT_DOUBLE_EQ(Stats.PrevAudioLength, 1.0);
	EXPECT_FALSE(Stats.bPrevComboATL || Stats.bPrevComboChat || Stats.bPrevComboTTS);

	// The guest token is in no log line and in no config file.
	for (const FVeskLogLine& Line : Log.Lines())
	{
		EXPECT_EQ(Line.Message.Find(Token), INDEX_NONE) << Utf8(Line.Message);
	}
	// Walks the whole temporary project, so a token saved under any name there would be found.
	// Files that cannot be loaded as text are passed over.
	for (const auto& Entry : std::filesystem::recursive_directory_iterator(Project.Folder))
	{
		FString Content;
		if (Entry.is_regular_file() && FFileHelper::LoadFileToString(Content, *Wide(Entry.path().string())))
		{
			EXPECT_EQ(Content.Find(Token), INDEX_NONE) << Entry.path();
		}
	}

	// Later requests reuse the token; the next envelope names this one.
	Chat(TEXT("hello"));
	const nlohmann::json After = Cloud.Records("vendor");
	// Three records and not four: the chat request did not fetch a second token.
	ASSERT_EQ(After.size(), 3u);
	const std::string ChatBody = After[2]["body"].get<std::string>();
	EXPECT_NE(ChatBody.find("\"prev_type\": \"atl\""), std::string::npos);
	EXPECT_NE(ChatBody.find("\"prev_size\": \"" + std::to_string(AtlReplySize) + "\""), std::string::npos);
	EXPECT_NE(ChatBody.find("\"latency\": \"" + Utf8(AtlLatency) + "\""), std::string::npos);
	// One second is written as 1 without decimals, and no comma follows because it is the last
	// entry of meta.
	EXPECT_NE(ChatBody.find("\"prev_audio_length\": 1\r\n"), std::string::npos);
}

TEST_F(VisemeSDKRequests, ChatSpeechAndCombinedReplies)
{
	Settings->APIToken = TEXT("configured-token");
	// The service is restarted because it has to know the configured token. The two extra entries
	// give the combined archive names that are paths, and the end of the test checks that no file
	// appears at either.
	Cloud.Stop();
	ASSERT_TRUE(Cloud.Start(R"({"services": {"vendor": {"token": "configured-token", "combo_extra_entries": [{"name": "../../evil.txt", "text": "x"}, {"name": "/etc/evil", "text": "y"}]}}})"))
		<< Cloud.Error();
	// The address is asked for with an empty path here and with "/" in SetUp, and both have to
	// lead to the same service paths.
	Settings->APIURL = Wide(Cloud.Url("vendor", ""));

	// Chat: the reply text; the configured token is used as it is.
	TReceived<FVisemeSDKChatResponse> Reply = Chat(TEXT("hello there"));
	ASSERT_EQ(Reply.Calls, 1);
	EXPECT_TRUE(Reply.Response->bSuccess);
	EXPECT_EQ(Utf8(Reply.Response->Reply), "You said: hello there");
	EXPECT_EQ(Utf8(FVisemeSDKRequestsManager::GetStats().PrevType), "chat");

	// Speech: a WAV the factory turns into a sound.
	FVisemeSDKTTSInput TTSInput;
	TTSInput.Text = TEXT("Hello world");
	FVisemeSDKTTSRequest TTS(TTSInput);
	TReceived<FVisemeSDKTTSResponse> Speech;
	// The request is kept to compare its headers: same order as for an upload, but with JSON as
	// the content type.
	const TSharedRef<IHttpRequest, ESPMode::ThreadSafe> SpeechRequest = Manager.TTSRequest(TTS, Into<FVisemeSDKTTSResponse, FOnVisemeSDKTTSResponse>(Speech));
	Flush();
	ASSERT_EQ(Speech.Calls, 1);
	EXPECT_TRUE(Speech.Response->bSuccess);
	FString Error;
	// Passing the reply through the factory shows that it is a WAV that can be read, not just a
	// body with status 200.
	USoundWave* Sound = FSoundWaveFactory::CreateSoundWave(Speech.Response->Content, Error, nullptr, FString());
	ASSERT_NE(Sound, nullptr) << Utf8(Error);
	EXPECT_GT(Sound->Duration, 0.3f);
	const TArray<FString> Headers = SpeechRequest->GetAllHeaders();
	ASSERT_GE(Headers.Num(), 3);
	EXPECT_EQ(Utf8(Headers[0]), "Authorization: configured-token");
	EXPECT_EQ(Utf8(Headers[1]), "Content-Type: application/json");
	EXPECT_EQ(Utf8(Headers[2]), "Accept-Encoding: utf-8");
	const nlohmann::json Records = Cloud.Records("vendor");
	ASSERT_EQ(Records.size(), 2u); // no guest token with a configured one
	EXPECT_EQ(Records[1]["path"], "/dh/api/v1/tts");
	// The JSON starts at the first byte, with no multipart text before it.
	EXPECT_EQ(Records[1]["body"].get<std::string>().rfind("{\r\n\t\"data\":", 0), 0u); // the envelope text as the body

	// Combined, in each mode: the archive holds what the mode asks, read in memory;
	// the hostile entries are never read, and nothing is written anywhere.
	const struct
	{
		EComboMode Mode;
		// These two tell which JSON entries the archive must hold, the chat reply and the
		// animation. The three flags after them are what the statistics must record for that mode.
		bool bResponse, bOutput;
		bool bAtl, bChat, bTts;
	} Modes[] = {
		{EComboMode::ECHAT_TTS_ATL, true, true, true, true, true},
		{EComboMode::ETTS_ATL, false, true, true, false, true},
		{EComboMode::ECHAT_TTS, true, false, false, true, false},
	};
	for (const auto& Mode : Modes)
	{
		FVisemeSDKComboInput Input;
		Input.ComboMode = Mode.Mode;
		Input.TTSInput.Text = TEXT("Speak this");
		FVisemeSDKComboRequest Part(Input, 7, {TEXT("How are you")});
		TReceived<FVisemeSDKComboResponse> Combo;
		Manager.ComboRequest(Part, Into<FVisemeSDKComboResponse, FOnVisemeSDKComboResponse>(Combo));
		// Checked before the flush: the flags are set when the request is made, not when its reply
		// arrives.
		const FVisemeSDKRequestStats& Stats = FVisemeSDKRequestsManager::GetStats();
		EXPECT_EQ(Stats.bPrevComboATL, Mode.bAtl);
		EXPECT_EQ(Stats.bPrevComboChat, Mode.bChat);
		EXPECT_EQ(Stats.bPrevComboTTS, Mode.bTts);
		Flush();
		ASSERT_EQ(Combo.Calls, 1);
		ASSERT_TRUE(Combo.Response->bSuccess) << Utf8(Combo.Response->Error);
		FVisemeSDKComboArchive Archive;
		ASSERT_TRUE(FVisemeSDKComboArchive::Read(Combo.Response->Content, Archive, Error)) << Utf8(Error);
		EXPECT_EQ(Archive.bHasResponse, Mode.bResponse);
		// The speech audio is expected in all three modes, so this does not come from the table.
		EXPECT_TRUE(Archive.bHasInputWav);
		EXPECT_EQ(Archive.bHasOutput, Mode.bOutput);
		if (Mode.bResponse)
		{
			FVisemeSDKChatResponse Chat;
			// The archived reply goes through the same parser as a direct chat reply.
			Chat.ParseContentString(Archive.ResponseJson);
			EXPECT_EQ(Utf8(Chat.Reply), "You said: How are you");
		}
		if (Mode.bOutput)
		{
			FVisemeSDKATLResponse Atl;
			Atl.ParseContentString(Archive.OutputJson);
			EXPECT_TRUE(Atl.bSuccess);
		}
		EXPECT_NE(FSoundWaveFactory::CreateSoundWave(Archive.InputWav, Error, nullptr, FString()), nullptr);
	}
	EXPECT_FALSE(std::filesystem::exists(Project.Folder + "/../../evil.txt"));
	EXPECT_FALSE(std::filesystem::exists("/etc/evil"));
}

TEST_F(VisemeSDKRequests, FailuresOfEveryKind)
{
	// The token is set but not marked as a guest token, so a refusal must leave it in place. A
	// guest token is dropped in the same situation, as the next test shows.
	Settings->APIToken = TEXT("not-issued");
	// Refused token: 401 with its body; a configured token is kept.
	TReceived<FVisemeSDKChatResponse> Refused = Chat(TEXT("hi"));
	ASSERT_EQ(Refused.Calls, 1);
	EXPECT_TRUE(Refused.bConnected);
	EXPECT_FALSE(Refused.Response->bSuccess);
	EXPECT_EQ(Utf8(Refused.Response->Error), R"({"error":"unknown token"})");
	EXPECT_EQ(Utf8(Settings->APIToken), "not-issued");

	// From here the requests run on a guest token. The scripts name just the chat path, so
	// fetching it still works.
	Settings->APIToken.Empty();
	const std::string Long(1000, 'x');
	const struct
	{
		const char* Name;
		std::string Script;
		// Tells whether an HTTP answer came back at all: true for an error status or an unreadable
		// body, false for a refused connection or a time-out.
		bool bConnected;
		// The start of the expected message. It is empty where no answer came, which accepts any
		// text.
		std::string Error;
	} Cases[] = {
		{"status with body", R"([{"path": "/dh/api/v1/chat", "action": "status", "status": 503, "body": "busy"}])", true, "busy"},
		{"2xx that is not 200", R"([{"path": "/dh/api/v1/chat", "action": "status", "status": 201, "body": "{\"reply\":\"x\"}"}])", true, R"({"reply":"x"})"},
		{"long body", R"([{"path": "/dh/api/v1/chat", "action": "status", "status": 500, "body": ")" + Long + R"("}])", true, std::string(256, 'x')},
		{"no answer", R"([{"path": "/dh/api/v1/chat", "action": "refuse"}])", false, ""},
		{"not JSON", R"([{"path": "/dh/api/v1/chat", "action": "malformed"}])", true, "Invalid Chat response json: "},
		{"time-out", R"([{"path": "/dh/api/v1/chat", "action": "stall", "seconds": 5}])", false, ""},
	};
	// Shorter than the 5 seconds the stalled case waits, so that case ends by the request's own
	// time-out.
	Settings->ChatRequestTimeoutSeconds = 0.5f;
	for (const auto& Case : Cases)
	{
		ASSERT_TRUE(Cloud.SetScript(Case.Script)) << Case.Name;
		TReceived<FVisemeSDKChatResponse> Received = Chat(TEXT("hi"));
		ASSERT_EQ(Received.Calls, 1) << Case.Name;
		ASSERT_TRUE(Received.Response.IsValid()) << Case.Name;
		EXPECT_EQ(Received.bConnected, Case.bConnected) << Case.Name;
		// This includes status 201 with a well-formed reply: just 200 counts as success.
		EXPECT_FALSE(Received.Response->bSuccess) << Case.Name;
		EXPECT_EQ(Utf8(Received.Response->Error).substr(0, Case.Error.size()), Case.Error) << Case.Name;
		// At most 256 characters of the body are quoted, and 40 more leave room for a prefix such
		// as "Invalid Chat response json: ", which takes 28.
		EXPECT_LE(Received.Response->Error.Len(), 256 + 40) << Case.Name;
	}
	EXPECT_EQ(FHttpModule::Get().GetHttpTimeout(), DefaultTimeout); // per request only

	// An address that would carry the token in the clear is never used.
	ASSERT_TRUE(Cloud.SetScript("[]"));
	// The earlier cases left records, so they are cleared for the count of 0 at the end to mean
	// something.
	Cloud.ClearRecords();
	Settings->APIURL = TEXT("http://vendor.example/");
	TReceived<FVisemeSDKChatResponse> Plain = Chat(TEXT("hi"));
	// A request that is not sent still reports through its callback, once, and the message names
	// https.
	ASSERT_EQ(Plain.Calls, 1);
	EXPECT_FALSE(Plain.bConnected);
	EXPECT_FALSE(Plain.Response->bSuccess);
	EXPECT_NE(Plain.Response->Error.Find(TEXT("https")), INDEX_NONE);
	EXPECT_EQ(Cloud.Records("vendor").size(), 0u);
}

TEST_F(VisemeSDKRequests, GuestTokenIsFetchedAgainWhenRefusedOrEmpty)
{
	TReceived<FVisemeSDKChatResponse> First = Chat(TEXT("one"));
	ASSERT_TRUE(First.Response->bSuccess);
	// Kept to show that the token fetched later is a new one.
	const FString FirstToken = Settings->APIToken;
	ASSERT_FALSE(FirstToken.IsEmpty());

	// The service stops taking it: the request fails, and the next one fetches a new token.
	ASSERT_TRUE(Cloud.SetScript(R"([{"path": "/dh/api/v1/chat", "action": "status", "status": 401, "body": "expired"}])"));
	TReceived<FVisemeSDKChatResponse> Expired = Chat(TEXT("two"));
	EXPECT_FALSE(Expired.Response->bSuccess);
	// The 401 clears the guest token but does not repeat the request. The caller sees the failure,
	// and the fetch happens with the next request.
	EXPECT_TRUE(Settings->APIToken.IsEmpty());
	ASSERT_TRUE(Cloud.SetScript("[]"));
	TReceived<FVisemeSDKChatResponse> Third = Chat(TEXT("three"));
	EXPECT_TRUE(Third.Response->bSuccess);
	EXPECT_FALSE(Settings->APIToken.IsEmpty());
	EXPECT_NE(Utf8(Settings->APIToken), Utf8(FirstToken));
	int32 TokenFetches = 0;
	for (const auto& Record : Cloud.Records("vendor"))
	{
		// The comparison adds 1 or 0.
		TokenFetches += Record["path"] == "/dh/api/v1/guest-token";
	}
	// One fetch for the first request and one for the third. The second still used the token it
	// was then refused with.
	EXPECT_EQ(TokenFetches, 2);

	// A token reply without a token: the request goes out without one and is refused;
	// two requests started meanwhile share one fetch.
	Settings->APIToken.Empty();
	Cloud.ClearRecords();
	ASSERT_TRUE(Cloud.SetScript(R"([{"path": "/dh/api/v1/guest-token", "action": "status", "status": 200, "body": "{\"token\":\"\"}", "content_type": "application/json"}])"));
	// Starts as a non-empty text, so finding it empty later proves that the callback ran with an
	// empty token.
	FString Fetched = TEXT("unset");
	// This call starts the fetch. Both chat requests below are made before the flush, while it is
	// still pending, and wait for the same answer.
	Manager.APITokenRequest(FOnVisemeSDKToken::CreateLambda([&Fetched](const FString& Token) { Fetched = Token; }));
	FVisemeSDKChatRequest Part(FVisemeSDKChatInput(), -1, {TEXT("x")});
	TReceived<FVisemeSDKChatResponse> A, B;
	Manager.ChatRequest(Part, Into<FVisemeSDKChatResponse, FOnVisemeSDKChatResponse>(A));
	Manager.ChatRequest(Part, Into<FVisemeSDKChatResponse, FOnVisemeSDKChatResponse>(B));
	Flush();
	EXPECT_TRUE(Fetched.IsEmpty());
	ASSERT_EQ(A.Calls, 1);
	ASSERT_EQ(B.Calls, 1);
	EXPECT_FALSE(A.Response->bSuccess);
	EXPECT_EQ(Cloud.Records("vendor").size(), 3u); // one fetch, two refused requests
}

TEST_F(VisemeSDKRequests, StreamedChunksArriveAsSeparateAnimations)
{
	// A second of audio at 30 fps in chunks of 10 frames: three chunks, written apart.
	for (int32 Round = 0; Round < 2; ++Round)
	{
		// Two rounds with the same manager show that a new stream starts afresh.
		FVisemeSDKATLRequest Part = AtlPart();
		TArray<FVisemeSDKATLResponsePtr> Chunks;
		TReceived<FVisemeSDKATLResponse> Done;
		const TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Request = Manager.ATLStreamRequest(Part,
			FOnVisemeSDKATLResponse::CreateLambda([&Chunks, &Done](FVisemeSDKATLResponsePtr Chunk, bool bReplied) {
				EXPECT_TRUE(bReplied);
				EXPECT_EQ(Done.Calls, 0); // every chunk before the end
				Chunks.Add(Chunk);
			}),
			Into<FVisemeSDKATLResponse, FOnVisemeSDKATLResponse>(Done));
		Flush();
		ASSERT_EQ(Done.Calls, 1);
		EXPECT_TRUE(Done.Response->bSuccess) << Utf8(Done.Response->Error);
		ASSERT_EQ(Chunks.Num(), 3);
		for (const FVisemeSDKATLResponsePtr& Chunk : Chunks)
		{
			EXPECT_TRUE(Chunk->bSuccess);
			// 30 frames in all, split by the service's setting of 10 per chunk.
			EXPECT_EQ(Chunk->Frames.Num(), 10);
		}
		// 3 after the second round as well, and not 6: the index restarts with each stream, so the
		// files of the round before are written over.
		EXPECT_EQ(Manager.StreamChunkIndex, 3);
		const TArray<FString> Headers = Request->GetAllHeaders();
		// Two headers here, where the plain upload has at least three.
		ASSERT_EQ(Headers.Num(), 2);
		EXPECT_EQ(Utf8(Headers[1]), "Content-Type: multipart/form-data; boundary=ATLBoundary");
		EXPECT_EQ(Utf8(FVisemeSDKRequestsManager::GetStats().PrevType), "atl_stream");
		// Each chunk in its own file, in the stream folder.
		for (int32 i = 0; i < 3; ++i)
		{
			FString Saved;
			// The files are numbered from 0 in the order of arrival, and each must parse as a
			// whole response by itself.
			ASSERT_TRUE(FFileHelper::LoadFileToString(Saved, *(FVisemeSDKRequestsManager::GetStreamChunkFolder() + FString::Printf(TEXT("atl_stream_%d.json"), i))));
			FVisemeSDKATLResponse Parsed;
			Parsed.ParseContentString(Saved);
			EXPECT_TRUE(Parsed.bSuccess);
		}
	}
	EXPECT_TRUE(FVisemeSDKRequestsManager::GetStreamChunkFolder().StartsWith(FPaths::ProjectSavedDir() + TEXT("VisemeSDK/Stream")));

	// A stream cut inside its second chunk: the first chunk only, and an error at the end.
	Cloud.Stop();
	// The service now sends one whole chunk and breaks off in the next.
	ASSERT_TRUE(Cloud.Start(R"({"services": {"vendor": {"stream_chunk_frames": 10, "stream_pause_ms": 0, "stream_cut_after": 1}}})")) << Cloud.Error();
	Settings->APIURL = Wide(Cloud.Url("vendor", "/"));
	// The old token came from the process just stopped, so it is dropped and a new one is fetched
	// from this service.
	Settings->APIToken.Empty();
	FVisemeSDKATLRequest Part = AtlPart();
	int32 ChunkCount = 0;
	TReceived<FVisemeSDKATLResponse> Done;
	Manager.ATLStreamRequest(
		Part, FOnVisemeSDKATLResponse::CreateLambda([&ChunkCount](FVisemeSDKATLResponsePtr, bool) { ++ChunkCount; }), Into<FVisemeSDKATLResponse, FOnVisemeSDKATLResponse>(Done));
	Flush();
	ASSERT_EQ(Done.Calls, 1);
	// The whole chunk is delivered although the stream fails later. A caller has to expect an
	// error after chunks it has already used.
	EXPECT_EQ(ChunkCount, 1);
	EXPECT_FALSE(Done.Response->bSuccess);
	EXPECT_FALSE(Done.Response->Error.IsEmpty());

	// A stream refused with a status: no chunk, the body as the error.
	ASSERT_TRUE(Cloud.SetScript(R"([{"path": "/dh/api/v1/atl_stream", "action": "status", "status": 500, "body": "{\"frames\":[]}"}])"));
	// The scripted body is a JSON object and could pass for a chunk, so the status has to be
	// looked at before the body is treated as a stream.
	ChunkCount = 0;
	// Reset before it is used again, since Calls adds up over requests.
	Done = TReceived<FVisemeSDKATLResponse>();
	Manager.ATLStreamRequest(
		Part, FOnVisemeSDKATLResponse::CreateLambda([&ChunkCount](FVisemeSDKATLResponsePtr, bool) { ++ChunkCount; }), Into<FVisemeSDKATLResponse, FOnVisemeSDKATLResponse>(Done));
	Flush();
	EXPECT_EQ(ChunkCount, 0);
	EXPECT_EQ(Utf8(Done.Response->Error), R"({"frames":[]})");
	// No answer at all.
	ASSERT_TRUE(Cloud.SetScript(R"([{"path": "/dh/api/v1/atl_stream", "action": "refuse"}])"));
	Done = TReceived<FVisemeSDKATLResponse>();
	// The chunk callback is left unbound here, and the final one must still be called.
	Manager.ATLStreamRequest(Part, FOnVisemeSDKATLResponse(), Into<FVisemeSDKATLResponse, FOnVisemeSDKATLResponse>(Done));
	Flush();
	EXPECT_FALSE(Done.bConnected);
	EXPECT_EQ(Utf8(Done.Response->Error), "Request Aborted");
}

namespace
{
	// A zip archive made here, entry by entry.
	TArray<uint8> MakeZip(const std::vector<std::pair<std::string, std::string>>& Entries)
	{
		zip_error_t Error;
		zip_error_init(&Error);
		// The archive is built in memory: an empty buffer source that libzip fills on closing.
		zip_source_t* Source = zip_source_buffer_create(nullptr, 0, 0, &Error);
		// zip_close gives up the archive's hold on the source. This extra reference keeps it alive
		// so that the bytes can be read afterwards.
		zip_source_keep(Source);
		zip_t* Archive = zip_open_from_source(Source, ZIP_TRUNCATE, &Error);
		for (const auto& Entry : Entries)
		{
			// The last argument of 0 tells libzip not to free the data, which still belongs to
			// Entries. It is read no later than zip_close, so Entries has to live until then.
			zip_file_add(Archive, Entry.first.c_str(), zip_source_buffer(Archive, Entry.second.data(), Entry.second.size(), 0), ZIP_FL_ENC_UTF_8);
		}
		// The archive is written into the source here, so reading has to come after it.
		zip_close(Archive);
		TArray<uint8> Bytes;
		zip_source_open(Source);
		zip_source_seek(Source, 0, SEEK_END);
		// The size is the position after seeking to the end, and the next seek goes back to the
		// start for the read.
		Bytes.SetNumUninitialized(int32(zip_source_tell(Source)));
		zip_source_seek(Source, 0, SEEK_SET);
		zip_source_read(Source, Bytes.GetData(), zip_uint64_t(Bytes.Num()));
		zip_source_close(Source);
		// Releases the reference taken by zip_source_keep.
		zip_source_free(Source);
		return Bytes;
	}
}

TEST(VisemeSDKComboArchive, OnlyTheThreeEntriesByExactNameWithinLimits)
{
	FVisemeSDKComboArchive Archive;
	FString Error;
	ASSERT_TRUE(FVisemeSDKComboArchive::Read(
		MakeZip({{"response.json", R"({"reply":"hi"})"}, {"input.wav", "RIFF"}, {"../output.json", "evil"}, {"Output.JSON", "evil"}}), Archive, Error));
	EXPECT_TRUE(Archive.bHasResponse && Archive.bHasInputWav);
	EXPECT_FALSE(Archive.bHasOutput); // neither a path nor another case counts
	EXPECT_EQ(Utf8(Archive.ResponseJson), R"({"reply":"hi"})");

	std::vector<std::pair<std::string, std::string>> Many;
	// 70 entries with harmless names and tiny contents, so the number of entries is the one reason
	// to refuse the archive.
	for (int i = 0; i < 70; ++i)
	{
		Many.emplace_back("file" + std::to_string(i), "x");
	}
	const struct
	{
		const char* Name;
		// The oversized case is one byte past MaxEntryBytes. Zeros pack down to very little, so
		// the limit has to apply to the unpacked size and not to the archive's.
		TArray<uint8> Bytes;
	} Refused[] = {
		{"not a zip", TArray<uint8>({'P', 'K', 3, 4, 0, 0})},
		{"empty", TArray<uint8>()},
		{"too many entries", MakeZip(Many)},
		{"an entry beyond the limit", MakeZip({{"input.wav", std::string(size_t(FVisemeSDKComboArchive::MaxEntryBytes) + 1, '\0')}})},
	};
	for (const auto& Case : Refused)
	{
		// Emptied for each case, so a message left by the one before cannot pass for this one's.
		Error.Empty();
		EXPECT_FALSE(FVisemeSDKComboArchive::Read(Case.Bytes, Archive, Error)) << Case.Name;
		EXPECT_FALSE(Error.IsEmpty()) << Case.Name;
		// Archive still holds input.wav from the successful read above when the loop starts, so a
		// failed read has to clear the result and not leave old entries behind.
		EXPECT_FALSE(Archive.bHasInputWav) << Case.Name;
	}
}
