// The controller in one process with synthetic DeltaTime: message checks, the
// 30 s time-out without waiting, credentials, the whole road against the local
// cloud's speech and lip-sync services on loopback, every failure that must
// never come back as ISR_Success, and the end of the process on close.
#include "Mirevo/MirevoLocalServerController.h"
#include "Mirevo/MirevoLocalServerMain.h"

#include "Async/TaskGraphInterfaces.h"
#include "Channel/VeskChannel.h"
#include "Connetion/VeskConnetion.h"
#include "Global/VeskNetGlobalInfo.h"
#include "Containers/StringConv.h"
#include "HAL/PlatformMisc.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "LocalCloudProcess.h"
#include "Logging/LogCapture.h"
#include "Manage/VeskUDPManage.h"
#include "Misc/Base64.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "Stream/VeskIOStream.h"
#include "UObject/UObjectGlobals.h"
#include "Async/Async.h"
#include "VeskAlibabaCloudVoiceGameThread.h"
#include "VeskAlibabaCloudVoiceManage.h"
#include "VeskAudioToLipsyncBlendShape.h"
#include "VeskNlsGlobalConfig.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace
{
	std::string Utf8(const FString& Text) { return std::string(TCHAR_TO_UTF8(*Text)); }
	FString Wide(const std::string& Text) { return FString(UTF8_TO_TCHAR(Text.c_str())); }

	std::string ReadFile(const std::string& Path)
	{
		std::ifstream In(Path, std::ios::binary);
		std::stringstream Text;
		Text << In.rdbuf();
		return Text.str();
	}

	// One decoded reply of the controller. A reply of one byte (19, 21, 24) fills Number, ParamNum
	// and Result and leaves Index at 0 and both strings empty; only a 17 sets them all.
	struct FReply
	{
		uint32 Number = 0;
		uint8 ParamNum = 0;
		int32 Index = 0;
		FString Audio;
		FString BlendShape;
		uint8 Result = 255;
	};

	// Reads the head, then the body in the layout its number calls for: index, audio, blend shape
	// and result for 17, a single byte for anything else. The bytes are copied first because the
	// stream works on a mutable array.
	FReply Decode(const TArray<uint8>& Message)
	{
		FReply Reply;
		TArray<uint8> Copy = Message;
		FVeskIOStream Stream(Copy);
		ProtocolHead Head;
		Stream >> Head;
		Reply.Number = Head.ProtocolNumber;
		Reply.ParamNum = Head.ParamNum;
		if (Head.ProtocolNumber == VP_RecognitionSynthesisResponses)
		{
			Stream >> Reply.Index >> Reply.Audio >> Reply.BlendShape >> Reply.Result;
		}
		else
		{
			Stream >> Reply.Result;
		}
		// These two checks make each decoded reply a layout test as well: a field too few puts the
		// stream into error, a field too many leaves bytes over.
		EXPECT_FALSE(Stream.HasError());
		EXPECT_EQ(Stream.Remaining(), 0);
		return Reply;
	}

	// A successful 17 carries the file paths as Base64 of their bytes. Call it for successes: the
	// "[]" of a failed reply is no encoded path.
	std::string DecodePath(const FString& Base64)
	{
		TArray<uint8> Bytes;
		EXPECT_TRUE(FBase64::Decode(Base64, Bytes));
		return std::string((const char*)Bytes.GetData(), (size_t)Bytes.Num());
	}
}

// Runs one controller without a network: Receive hands it a message, Pass does the main loop's
// work and Replies collects the answers. Speech and lip-sync requests go to the local cloud
// process. The configuration, the voice manager and the exit flag are shared by the whole process,
// so SetUp and TearDown both reset them.
class LocalServerController : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The process id and the test's name keep runs side by side out of each other's files;
		// TearDown deletes the whole folder.
		Dir = std::filesystem::temp_directory_path() / ("vesk-mls-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
		std::filesystem::create_directories(Dir / "Config");
		FPaths::SetProjectDirForTesting(Wide(Dir.string() + "/"));
		ASSERT_TRUE(Cloud.Start(R"({"services": {"speech": {"tokens": ["SPEECHTOKEN"]}, "lipsync": {"fps": 30, "token": "GUESTTOKEN"}}})")) << Cloud.Error();
		// The service addresses come from the environment. They are set before the voice manager
		// is destroyed and created again below, so no manager built with an earlier test's
		// addresses stays in use.
		setenv("VESK_NLS_REST_URL", Cloud.Url("speech", "").c_str(), 1);
		setenv("VESK_ATL_URL", Cloud.Url("lipsync", "/").c_str(), 1);
		setenv("VESK_NLS_TOKEN_URL", Cloud.Url("speech", "/token").c_str(), 1);
		FVeskAlibabaCloudVoiceManage::Destroy();
		FVeskNlsGlobalConfig::Get().ResetForTesting();
		FVeskAlibabaCloudVoiceManage::Get();
		FNlsUserInfo& User = FVeskNlsGlobalConfig::Get().UserInfo;
		// The same token the cloud was started with above, so speech requests are accepted unless
		// a test changes it or scripts a failure.
		User.Token = TEXT("SPEECHTOKEN");
		User.AppKey = TEXT("APPKEY");
		User.ExpireTime = -1;
		FVeskNlsGlobalConfig::Get().NlsInfo.SampleRate = 8000;
		VeskResetEngineExitRequest();
		// A controller left here by an earlier test would make this one a later client, whose
		// close does not end the server.
		UMirevoLocalServerController::LinkedClient = nullptr;
		Controller = NewObject<UMirevoLocalServerController>(nullptr, UMirevoLocalServerController::StaticClass());
		// The fixture holds a raw pointer, which garbage collection does not count as a reference;
		// the root set keeps the controller alive until TearDown.
		Controller->AddToRoot();
		Controller->Channel = &Channel;
		// Replies are decoded while the controller sends them, so a request refused at once can be
		// checked right after Receive, without a pass.
		Controller->SendOverride = [this](const TArray<uint8>& Message) { Replies.push_back(Decode(Message)); };
	}
	void TearDown() override
	{
		// Open requests are finished while the controller and the cloud still exist, so no
		// completion reaches into the next test. The result is ignored: after 30 s the clean-up
		// goes on regardless.
		Pump([] { return FHttpModule::Get().GetHttpManager().GetNumOutstandingRequests() == 0; });
		// The channel is a member of the fixture and ends with it, while the controller object may
		// live until it is collected, so the pointer is cleared first.
		Controller->Channel = nullptr;
		Controller->RemoveFromRoot();
		FVeskAlibabaCloudVoiceManage::Destroy();
		FVeskNlsGlobalConfig::Get().ResetForTesting();
		unsetenv("VESK_NLS_REST_URL");
		unsetenv("VESK_ATL_URL");
		unsetenv("VESK_NLS_TOKEN_URL");
		VeskResetEngineExitRequest();
		FPaths::SetProjectDirForTesting(FString());
		std::filesystem::remove_all(Dir);
	}

	// Writes head and parameters into one message, leaves it in the channel and calls RecvProtocol
	// as the network layer would. ParamNum goes into the head unchecked against what Params
	// writes, which lets a test send a message that claims three fields and holds two.
	void Receive(uint32 Number, const std::function<void(FVeskIOStream&)>& Params, uint8 ParamNum)
	{
		TArray<uint8> Message;
		FVeskIOStream Stream(Message);
		ProtocolHead Head;
		Head.ProtocolNumber = Number;
		Head.ParamNum = ParamNum;
		Stream << Head;
		if (Params)
		{
			Params(Stream);
		}
		// Without parameters nothing is put into the channel, so whatever an earlier message left
		// there stays for the controller to find.
		if (ParamNum != 0)
		{
			Channel.SetRecvMessage(MoveTemp(Message));
		}
		Controller->RecvProtocol(Number);
	}
	void Sentence(int32 Index, const FString& Content, const FString& Teller = FString())
	{
		Receive(VP_RecognitionSynthesisRequests, [&](FVeskIOStream& S) { S << Index << Content << Teller; }, 3);
	}
	// The main loop's work in one pass: HTTP completions, the controller's Tick, posted work.
	void Pass(float DeltaTime = 0.03f)
	{
		// Completions come before the controller's Tick, so an entry they finish or fail is
		// answered in this pass. Work posted by other threads runs last, and what it changes is
		// answered by the next pass.
		FHttpModule::Get().GetHttpManager().Tick(DeltaTime);
		Controller->Tick(DeltaTime);
		FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
	}
	// Passes until Done holds, or returns false after 30 s of real time. DeltaTime is 0 by
	// default, so however long the services take, the controller's own 30 s time-out does not
	// advance. Done is asked first, so no pass runs when it already holds.
	bool Pump(const std::function<bool()>& Done, float DeltaTime = 0.0f)
	{
		const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
		while (!Done())
		{
			if (std::chrono::steady_clock::now() > Limit)
			{
				return false;
			}
			Pass(DeltaTime);
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return true;
	}
	// Init marks the controller as joined and fetches the lip-sync guest token before it returns.
	// That is the first request in the lip-sync records, so tests that count uploads expect two.
	void Join() { Controller->Init(); }

	std::filesystem::path Dir;
	LocalCloud::FLocalCloudProcess Cloud;
	FVeskChannel Channel;
	UMirevoLocalServerController* Controller = nullptr;
	std::vector<FReply> Replies;
};

TEST_F(LocalServerController, InvalidParametersAreRefusedAtOnce)
{
	Sentence(5, FString());
	Sentence(-1, TEXT("Hello."));
	// A message 16 without parameters keeps no body: Index -1.
	Receive(VP_RecognitionSynthesisRequests, nullptr, 0);
	ASSERT_EQ(Replies.size(), 3u);
	// The refusal repeats the index it could read, 5 and -1; the message without a body has none
	// to repeat and gets -1.
	const int32 Indexes[] = {5, -1, -1};
	for (size_t i = 0; i < 3; ++i)
	{
		EXPECT_EQ(Replies[i].Number, 17u);
		EXPECT_EQ(Replies[i].ParamNum, 4);
		EXPECT_EQ(Replies[i].Index, Indexes[i]);
		EXPECT_EQ(Replies[i].Audio, TEXT("[]"));
		EXPECT_EQ(Replies[i].BlendShape, TEXT("[]"));
		EXPECT_EQ(Replies[i].Result, (uint8)EIdentifySynthesisResults::ISR_ParameterValidationFailed);
	}
	// Refused sentences leave no entry behind, so no later Tick can answer them a second time, and
	// no speech request was made for them.
	EXPECT_EQ(Controller->AnalysisDataMap.Num(), 0);
	EXPECT_EQ(Cloud.Records("speech").size(), 0u);
	// A number the controller does not serve gets no reply.
	Receive(VP_RecognitionSynthesisResponses, [](FVeskIOStream& S) { S << (int32)1; }, 1);
	EXPECT_EQ(Replies.size(), 3u);
}

TEST_F(LocalServerController, CutRequestsAreRefusedAndNothingIsTakenFromAnotherMessage)
{
	// A sentence without its voice field, keys without their expiry time.
	Receive(VP_RecognitionSynthesisRequests, [](FVeskIOStream& S) { S << (int32)4 << FString(TEXT("Hello.")); }, 3);
	Receive(VP_AlibabaCloudInitializationRequests, [](FVeskIOStream& S) { S << FString(TEXT("T")) << FString(TEXT("K")); }, 3);
	// A message 16 without parameters finds another message's bytes in the channel.
	Receive(VP_RecognitionSynthesisResponses, [](FVeskIOStream& S) { S << (int32)9 << FString(TEXT("Hello.")); }, 2);
	// The 17 before it is not served, so its bytes, index 9 and a text, are still in the channel.
	// The answer must carry -1; a 9 would mean the controller took them for this request's body.
	Receive(VP_RecognitionSynthesisRequests, nullptr, 0);
	ASSERT_EQ(Replies.size(), 3u);
	EXPECT_EQ(Replies[0].Number, 17u);
	// The index comes before the missing field, so it was read and the client can tell which
	// sentence was refused.
	EXPECT_EQ(Replies[0].Index, 4);
	EXPECT_EQ(Replies[0].Result, (uint8)EIdentifySynthesisResults::ISR_ParameterValidationFailed);
	EXPECT_EQ(Replies[1].Number, 19u);
	EXPECT_EQ(Replies[1].Result, (uint8)EZURAAuthentication::AUTHENTICATION_TOKENAND_KEY_CANNOT_BE_EMPTY);
	// The cut message did hold a token and a key, yet the stored token is unchanged: a message
	// that cannot be read to its end stores nothing.
	EXPECT_EQ(FVeskNlsGlobalConfig::Get().UserInfo.Token, TEXT("SPEECHTOKEN"));
	EXPECT_EQ(Replies[2].Index, -1);
	EXPECT_EQ(Replies[2].Result, (uint8)EIdentifySynthesisResults::ISR_ParameterValidationFailed);
	EXPECT_EQ(Controller->AnalysisDataMap.Num(), 0);
	EXPECT_EQ(Cloud.Records("speech").size(), 0u);
}

TEST_F(LocalServerController, APendingIndexIsRefusedAndTheTimeOutComesFromSummedDeltaTime)
{
	// No token and no access key: the speech request never goes out.
	FVeskNlsGlobalConfig::Get().UserInfo.Token.Empty();
	FVeskLogCapture Log;
	Sentence(7, TEXT("First."), TEXT("x"));
	Sentence(7, TEXT("Second."));
	// Only the second sentence is answered so far. The first keeps its entry and its voice, and
	// the refusal does not remove it.
	ASSERT_EQ(Replies.size(), 1u);
	EXPECT_EQ(Replies[0].Result, (uint8)EIdentifySynthesisResults::ISR_AlreadyContains);
	EXPECT_EQ(FVeskNlsGlobalConfig::Get().NlsInfo.Teller, TEXT("x"));
	FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
	EXPECT_TRUE(Log.Contains(TEXT("The key or account ID is incorrect.")));
	// 29 ticks of 1 s and one of 0.99 s add up to 29.99 s, just short of the 30 s limit, so there
	// is no new reply. The next 0.01 s reaches the limit and the entry is answered and removed.
	// Tick is called directly, so the test takes no real time.
	for (int32 i = 0; i < 29; ++i)
	{
		Controller->Tick(1.0f);
	}
	Controller->Tick(0.99f);
	EXPECT_EQ(Replies.size(), 1u);
	Controller->Tick(0.01f);
	ASSERT_EQ(Replies.size(), 2u);
	EXPECT_EQ(Replies[1].Index, 7);
	EXPECT_EQ(Replies[1].Audio, TEXT("[]"));
	EXPECT_EQ(Replies[1].Result, (uint8)EIdentifySynthesisResults::ISR_Timeout);
	EXPECT_EQ(Controller->AnalysisDataMap.Num(), 0);
	EXPECT_TRUE(Log.Contains(TEXT("[VP_RecognitionSynthesisResponses]ISR_Timeout")));
}

TEST_F(LocalServerController, CredentialsAreStoredOnlyWhenBothAreGivenAndNeverLogged)
{
	FVeskLogCapture Log;
	// A token with an empty key is refused as a whole, and the token already stored stays.
	Receive(VP_AlibabaCloudInitializationRequests, [](FVeskIOStream& S) { S << FString(TEXT("NEWTOKEN")) << FString() << (int32)5; }, 3);
	ASSERT_EQ(Replies.size(), 1u);
	EXPECT_EQ(Replies[0].Number, 19u);
	EXPECT_EQ(Replies[0].Result, (uint8)EZURAAuthentication::AUTHENTICATION_TOKENAND_KEY_CANNOT_BE_EMPTY);
	EXPECT_EQ(FVeskNlsGlobalConfig::Get().UserInfo.Token, TEXT("SPEECHTOKEN"));
	Receive(VP_AlibabaCloudInitializationRequests, [](FVeskIOStream& S) { S << FString(TEXT("T")) << FString(TEXT("K")) << (int32)1900000000; }, 3);
	ASSERT_EQ(Replies.size(), 2u);
	EXPECT_EQ(Replies[1].Result, (uint8)EZURAAuthentication::AUTHENTICATION_SUCCESS);
	EXPECT_EQ(FVeskNlsGlobalConfig::Get().UserInfo.Token, TEXT("T"));
	EXPECT_EQ(FVeskNlsGlobalConfig::Get().UserInfo.AppKey, TEXT("K"));
	// The keys are also written to the project's Config folder, which SetUp created for this. The
	// expiry time stands there in plain text, the key must not.
	const std::string File = ReadFile((Dir / "Config" / "NlsConfig.ini").string());
	EXPECT_NE(File.find("ExpireTime=1900000000"), std::string::npos);
	EXPECT_EQ(File.find("AppKey=K"), std::string::npos);
	// "T" and "K" alone would match ordinary words in the log, so they are looked for together
	// with their labels; the longer token can be searched for as it is.
	for (const FVeskLogLine& Line : Log.Lines())
	{
		EXPECT_FALSE(Line.Message.Contains(TEXT("NEWTOKEN")));
		EXPECT_FALSE(Line.Message.Contains(TEXT("AlibabaCloudToken=[T]")));
		EXPECT_FALSE(Line.Message.Contains(TEXT("AlibabaCloudAppKey=[K]")));
	}
}

TEST_F(LocalServerController, ASentenceBecomesAWavAndABlendShapeFileTheServicesReturned)
{
	FVeskLogCapture Log;
	Join();
	EXPECT_EQ(Controller->ATLToken, TEXT("GUESTTOKEN"));
	Sentence(3, TEXT("Good morning."), TEXT("en"));
	ASSERT_TRUE(Pump([this] { return Replies.size() == 1; }));
	const FReply& Reply = Replies[0];
	EXPECT_EQ(Reply.Index, 3);
	ASSERT_EQ(Reply.Result, (uint8)EIdentifySynthesisResults::ISR_Success);
	const std::string WavPath = DecodePath(Reply.Audio);
	const std::string JsonPath = DecodePath(Reply.BlendShape);
	// rfind with position 0 tests for a prefix. The slash at the end makes it the folder itself
	// and not another one whose name merely starts the same way.
	EXPECT_EQ(WavPath.rfind((Dir / "Saved" / "Sound" / "Local").string() + "/", 0), 0u) << WavPath;
	EXPECT_EQ(JsonPath.rfind((Dir / "Saved" / "BlendShape" / "Local").string() + "/", 0), 0u) << JsonPath;
	EXPECT_EQ(std::filesystem::path(WavPath).stem().string().size(), 7u);
	EXPECT_EQ(std::filesystem::path(JsonPath).stem().string().size(), 7u);

	// The speech request as the service got it.
	const nlohmann::json Speech = Cloud.Records("speech");
	ASSERT_EQ(Speech.size(), 1u);
	const nlohmann::json Body = nlohmann::json::parse(Speech[0]["body"].get<std::string>());
	// The third field of message 16 ends up as the voice of the speech request.
	EXPECT_EQ(Body["voice"], "en");
	EXPECT_EQ(Body["text"], "Good morning.");
	EXPECT_EQ(Body["appkey"], "APPKEY");

	// The JSON file is byte for byte what the lip-sync service answers for that audio.
	const std::string Wav = ReadFile(WavPath);
	// A WAV file starts with "RIFF", four bytes of size, then "WAVE", hence offsets 0 and 8.
	EXPECT_EQ(Wav.compare(0, 4, "RIFF"), 0);
	EXPECT_EQ(Wav.compare(8, 4, "WAVE"), 0);
	const nlohmann::json Lipsync = Cloud.Records("lipsync");
	// Record 0 is the guest token that Init fetched, record 1 the upload of the sound. The records
	// were copied before the test's own upload below, which is therefore not counted.
	ASSERT_EQ(Lipsync.size(), 2u);
	EXPECT_EQ(Lipsync[1]["path"], "/dh/api/v2/atl");
	// Uploads the saved WAV once more, straight to the service, and compares the answer with the
	// saved file. This relies on the local service giving the same answer for the same sound.
	httplib::Client LipsyncAgain("127.0.0.1", Cloud.Port("lipsync"));
	httplib::MultipartFormDataItems Items = {{"json", R"({"data":{},"meta":{}})", "", "application/json"}, {"audio", Wav, "audio.wav", "audio/wav"}};
	auto Answer = LipsyncAgain.Post("/dh/api/v2/atl", httplib::Headers{{"Authorization", "GUESTTOKEN"}}, Items);
	ASSERT_TRUE(Answer);
	EXPECT_EQ(ReadFile(JsonPath), Answer->body);
	EXPECT_EQ(Controller->AnalysisDataMap.Num(), 0);
	for (const FVeskLogLine& Line : Log.Lines())
	{
		EXPECT_FALSE(Line.Message.Contains(TEXT("GUESTTOKEN"))) << Utf8(Line.Message);
		EXPECT_FALSE(Line.Message.Contains(TEXT("SPEECHTOKEN"))) << Utf8(Line.Message);
	}
}

TEST_F(LocalServerController, TheFilesHoldExactlyTheBytesTheServicesAnswered)
{
	// An 8-bit WAV whose bytes all lie below 128, so the failure script can carry it,
	// and a lip-sync answer with characters beyond ASCII.
	std::string Wav = std::string("RIFF") + std::string("\x2c\x00\x00\x00", 4) + "WAVEfmt " + std::string("\x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x40\x1f\x00\x00\x01\x00\x08\x00", 20) + "data" + std::string("\x08\x00\x00\x00", 4) + std::string("\x00\x10\x20\x30\x40\x50\x60\x7f", 8);
	const std::string Answer = "{\"fps\":30,\"blendShapesNames\":[\"J\xC3\xA4wOpen\"],\"frames\":[{\"timesec\":0,\"blendshapes\":[12.5],\"bones\":[]}]}";
	const nlohmann::json Script = nlohmann::json::array({
		{{"service", "speech"}, {"path", "/stream/v1/tts"}, {"action", "status"}, {"status", 200}, {"body", Wav}, {"content_type", "audio/wav"}},
		{{"service", "lipsync"}, {"path", "/dh/api/v2/atl"}, {"action", "status"}, {"status", 200}, {"body", Answer}, {"content_type", "application/json"}},
	});
	// Both answers are scripted before Join, whose token request has another path and is therefore
	// served as usual.
	ASSERT_TRUE(Cloud.SetScript(Script.dump()));
	Join();
	Sentence(12, TEXT("Exact."), TEXT("en"));
	ASSERT_TRUE(Pump([this] { return !Replies.empty(); }));
	ASSERT_EQ(Replies[0].Result, (uint8)EIdentifySynthesisResults::ISR_Success);
	// ReadFile opens in binary mode, so a changed line end, a re-encoded character or a cut at a
	// zero byte would show up here.
	EXPECT_EQ(ReadFile(DecodePath(Replies[0].Audio)), Wav);
	EXPECT_EQ(ReadFile(DecodePath(Replies[0].BlendShape)), Answer);
}

TEST_F(LocalServerController, FailuresAreNeverASuccessAndAreLoggedAtError)
{
	// A lip-sync answer with status 200 and this body.
	auto LipsyncAnswer = [](const std::string& Body) {
		// The outer braces are the script's list and the inner ones its single entry:
		// nlohmann::json turns a list of pairs that start with a string into an object.
		return nlohmann::json::array({{{"service", "lipsync"}, {"path", "/dh/api/v2/atl"}, {"action", "status"}, {"status", 200}, {"body", Body}, {"content_type", "application/json"}}}).dump();
	};
	// "Hello." spoken by the local cloud lasts about a second: 3000 frames at 30 fps are 100 s.
	std::string Long = "{\"fps\":30,\"blendShapesNames\":[\"JawOpen\"],\"frames\":[";
	for (int i = 0; i < 3000; ++i)
	{
		Long += std::string(i ? "," : "") + "{\"timesec\":0,\"blendshapes\":[1],\"bones\":[]}";
	}
	Long += "]}";
	// One way for a sentence to fail: the script that provokes it and a piece of the log line that
	// must name the cause. The piece may stop inside a number, as "(100.0" does for 3000 frames at
	// 30 per second.
	struct FCase
	{
		const char* Name;
		std::string Script;
		const char* Logged;
	};
	const FCase Cases[] = {
		// Without frames, or far longer than the sound, the face has nothing it can play.
		{"lip-sync reply without frames", LipsyncAnswer("{\"fps\":30,\"blendShapesNames\":[\"JawOpen\"],\"frames\":[]}"), "the lip-sync reply has 0 frames"},
		{"lip-sync reply far longer than its sound", LipsyncAnswer(Long), "the lip-sync reply has 3000 frames (100.0"},
		{"speech error body with 200", R"([{"service": "speech", "path": "/stream/v1/tts", "action": "status", "status": 200, "body": "{\"error\":\"quota\"}"}])", "is an error text, not audio"},
		{"speech error list with 200", R"([{"service": "speech", "path": "/stream/v1/tts", "action": "status", "status": 200, "body": " [1, 2]"}])", "is an error text, not audio"},
		// Only a RIFF WAVE body with readable format and data chunks is saved as a .wav.
		{"speech text that is no JSON", R"([{"service": "speech", "path": "/stream/v1/tts", "action": "status", "status": 200, "body": "Service busy, try later", "content_type": "audio/mpeg"}])", "is an error text, not audio"},
		{"RIFF without a WAVE header", R"([{"service": "speech", "path": "/stream/v1/tts", "action": "status", "status": 200, "body": "RIFF\u0004\u0000\u0000\u0000WAVE", "content_type": "audio/wav"}])", "is an error text, not audio"},
		{"lip-sync upload 500", R"([{"service": "lipsync", "path": "/dh/api/v2/atl", "action": "status", "status": 500}])", "HttpResponse->GetResponseCode()=500"},
		{"lip-sync upload refused", R"([{"service": "lipsync", "path": "/dh/api/v2/atl", "action": "refuse"}])", "Failed to obtain blend data. http error"},
		{"frame rate 0", R"([{"service": "lipsync", "path": "/dh/api/v2/atl", "action": "status", "status": 200, "body": "{\"fps\":0,\"frames\":[]}"}])", "frame rate 0"},
		{"frame rate -3", R"([{"service": "lipsync", "path": "/dh/api/v2/atl", "action": "status", "status": 200, "body": "{\"fps\":-3}"}])", "frame rate -3"},
		{"lip-sync body not JSON", R"([{"service": "lipsync", "path": "/dh/api/v2/atl", "action": "malformed"}])", "frame rate -1"},
	};
	// The guest token is fetched before the first failure script is set, so each case gets past
	// Init and fails in its speech or lip-sync step.
	Join();
	int32 Index = 100;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		ASSERT_TRUE(Cloud.SetScript(Case.Script));
		Replies.clear();
		// A new capture for each case, so a line logged by an earlier case cannot satisfy the
		// checks below.
		FVeskLogCapture Log;
		// Each case takes a new index, from 101 on, so an entry left over from another case could
		// not turn the reply into ISR_AlreadyContains.
		Sentence(++Index, TEXT("Hello."), TEXT("en"));
		// No time passes: a failure is answered at the next pass, not after 30 s.
		ASSERT_TRUE(Pump([this] { return !Replies.empty(); }));
		EXPECT_EQ(Replies[0].Index, Index);
		// ISR_Timeout also stands for a step that failed for good. The client sees no difference,
		// so the cause has to be in the log.
		EXPECT_EQ(Replies[0].Result, (uint8)EIdentifySynthesisResults::ISR_Timeout);
		EXPECT_TRUE(Log.Contains(Wide(Case.Logged)));
		EXPECT_GE(Log.Count(FName(TEXT("MirevoLocalServerLog")), ELogVerbosity::Error), 2);
		// The folder may be missing or empty. Existence is asked first because is_empty throws for
		// a missing path.
		EXPECT_FALSE(std::filesystem::exists(Dir / "Saved" / "BlendShape" / "Local") && !std::filesystem::is_empty(Dir / "Saved" / "BlendShape" / "Local"));
	}
}

TEST_F(LocalServerController, NoGuestTokenOrNoWritableFolderFailsTheSentence)
{
	// Join's token request is the one that fails here. The controller joins all the same, with an
	// empty token, and the sentence fails later, at its lip-sync step.
	ASSERT_TRUE(Cloud.SetScript(R"([{"service": "lipsync", "path": "/dh/api/v1/guest-token", "action": "status", "status": 503}])"));
	Join();
	EXPECT_TRUE(Controller->ATLToken.IsEmpty());
	FVeskLogCapture Log;
	Sentence(1, TEXT("One."), TEXT("en"));
	ASSERT_TRUE(Pump([this] { return !Replies.empty(); }));
	EXPECT_EQ(Replies[0].Result, (uint8)EIdentifySynthesisResults::ISR_Timeout);
	EXPECT_TRUE(Log.Contains(TEXT("Synthetic Mouth Failure")));

	// Saved/Sound/Local is a file: the WAV cannot be written.
	std::filesystem::create_directories(Dir / "Saved" / "Sound");
	// The first sentence may have created this folder, and a plain file can take the name only
	// once the folder is gone.
	std::filesystem::remove_all(Dir / "Saved" / "Sound" / "Local");
	std::ofstream(Dir / "Saved" / "Sound" / "Local") << "x";
	Replies.clear();
	Sentence(2, TEXT("Two."), TEXT("en"));
	ASSERT_TRUE(Pump([this] { return !Replies.empty(); }));
	EXPECT_EQ(Replies[0].Result, (uint8)EIdentifySynthesisResults::ISR_Timeout);
	// The guest token is still missing, so this sentence would fail at lip-sync too. Only the log
	// line shows that it failed earlier, when the WAV was written.
	EXPECT_TRUE(Log.Contains(TEXT("the WAV file could not be written")));
}

TEST_F(LocalServerController, ALateLipSyncAnswerAfterTheTimeOutWritesNothing)
{
	// The upload stalls until the entry has timed out.
	ASSERT_TRUE(Cloud.SetScript(R"([{"service": "lipsync", "path": "/dh/api/v2/atl", "action": "stall", "seconds": 0.5}])"));
	Join();
	Sentence(9, TEXT("Slow."), TEXT("en"));
	// The second record is the upload: the service has it and holds back the answer, so the
	// request is open when the entry times out.
	ASSERT_TRUE(Pump([this] { return Cloud.Records("lipsync").size() == 2; }));
	// One step of 30 s reaches the limit at once and removes the entry while its upload is still
	// under way.
	Controller->Tick(30.0f);
	ASSERT_EQ(Replies.size(), 1u);
	EXPECT_EQ(Replies[0].Result, (uint8)EIdentifySynthesisResults::ISR_Timeout);
	// Lets the late answer arrive. Its entry is gone, so it must neither write a blend-shape file
	// nor send a second reply for index 9.
	Pump([] { return FHttpModule::Get().GetHttpManager().GetNumOutstandingRequests() == 0; });
	EXPECT_FALSE(std::filesystem::exists(Dir / "Saved" / "BlendShape" / "Local") && !std::filesystem::is_empty(Dir / "Saved" / "BlendShape" / "Local"));
	EXPECT_EQ(Replies.size(), 1u);
}

TEST_F(LocalServerController, AnimationLengthComesFromFramesAndRate)
{
	std::string Frames;
	for (int32 i = 0; i < 50; ++i)
	{
		// The quotes carry a backslash of their own because the frames stand inside the body,
		// which is itself a JSON string within the script.
		Frames += std::string(i ? "," : "") + "{\\\"timesec\\\":0,\\\"blendshapes\\\":[],\\\"bones\\\":[]}";
	}
	ASSERT_TRUE(Cloud.SetScript(std::string(R"([{"service": "lipsync", "path": "/dh/api/v2/atl", "action": "status", "status": 200, "body": "{\"fps\":25,\"frames\":[)") + Frames + "]}\"}]"));
	Join();
	FVeskLogCapture Log;
	Sentence(4, TEXT("Frames."), TEXT("en"));
	ASSERT_TRUE(Pump([this] { return !Replies.empty(); }));
	EXPECT_EQ(Replies[0].Result, (uint8)EIdentifySynthesisResults::ISR_Success);
	// 50 frames at 25 per second last 2 s.
	EXPECT_TRUE(Log.Contains(TEXT("AnimLength = 2.000000")));
	EXPECT_EQ(Controller->BlendShapeClient->PrevAudioLength, 2);
}

TEST_F(LocalServerController, OnlyAJoinedClientsCloseEndsTheServer)
{
	FVeskLogCapture Log;
	// A connection that never joined (a refused or broken handshake) closes.
	Controller->Close();
	EXPECT_FALSE(IsEngineExitRequested());
	Join();
	// A second client that joins later is served, but its close leaves the server running.
	UMirevoLocalServerController* Other = NewObject<UMirevoLocalServerController>(nullptr, UMirevoLocalServerController::StaticClass());
	// This controller has no channel, so its replies are dropped here.
	Other->SendOverride = [](const TArray<uint8>&) {};
	// The first controller already holds LinkedClient, and a later Init does not take it over.
	Other->Init();
	Other->Close();
	EXPECT_FALSE(IsEngineExitRequested());
	EXPECT_TRUE(Log.Contains(TEXT("Another client joined; its close does not end the server.")));
	Controller->Close();
	EXPECT_TRUE(IsEngineExitRequested());
}

// The limits live in the engine configuration (GEngineIni), as the client's lip-sync module raises them.
TEST(LocalServerStartUp, FlushLimitsAreRaisedOnlyInsideTheirRanges)
{
	// File is the configuration before the call, empty for no file at all. Soft and Hard are what
	// it must hold afterwards: missing values become 120 and 240, a soft limit of 60 is raised to
	// 120, while 200, 500 and a hard limit of 0 stay as they are.
	struct FCase
	{
		const char* File;
		bool bChanged;
		double Soft;
		double Hard;
	};
	const FCase Cases[] = {
		{"", true, 120.0, 240.0},
		{"[HTTP]\nFlushSoftTimeLimitDefault=200\nFlushHardTimeLimitDefault=0\n", false, 200.0, 0.0},
		{"[HTTP]\nFlushSoftTimeLimitDefault=60\nFlushHardTimeLimitDefault=500\n", true, 120.0, 500.0},
	};
	const std::filesystem::path Dir = std::filesystem::temp_directory_path() / ("vesk-mls-flush-" + std::to_string(::getpid()));
	std::filesystem::create_directories(Dir);
	int32 Number = 0;
	for (const FCase& Case : Cases)
	{
		// Each case has its own file, so values the configuration cache keeps from one case cannot
		// be read in the next.
		const std::string Path = (Dir / ("Engine" + std::to_string(++Number) + ".ini")).string();
		if (*Case.File)
		{
			std::ofstream(Path) << Case.File;
		}
		FVeskLogCapture Log;
		VeskSetEngineIni(Wide(Path));
		EXPECT_EQ(MirevoLocalServer::ResetSoftAndHardLimitSeconds(), Case.bChanged) << Case.File;
		VeskSetEngineIni(FString());
		double Soft = -1, Hard = -1;
		EXPECT_TRUE(GConfig->GetDouble(TEXT("HTTP"), TEXT("FlushSoftTimeLimitDefault"), Soft, Wide(Path)) || !Case.bChanged);
		GConfig->GetDouble(TEXT("HTTP"), TEXT("FlushHardTimeLimitDefault"), Hard, Wide(Path));
		// Without a change the manager keeps the limits the case before gave it, 120 and 240 in
		// the second case, so there only the file's values are compared.
		if (Case.bChanged)
		{
			EXPECT_EQ(FHttpModule::Get().GetHttpManager().GetFlushSoftTimeLimit(EHttpFlushReason::Default), Case.Soft);
			EXPECT_EQ(FHttpModule::Get().GetHttpManager().GetFlushHardTimeLimit(EHttpFlushReason::Default), Case.Hard);
		}
		EXPECT_EQ(Soft, Case.Soft);
		EXPECT_EQ(Hard, Case.Hard);
		EXPECT_TRUE(Log.Contains(TEXT("ResetSoftAndHardLimitSeconds")));
		GConfig->UnloadFile(Wide(Path));
	}
	std::filesystem::remove_all(Dir);
}

TEST(LocalServerMainLoop, OnePassRunsWorkPostedFromOtherThreadsInPostingOrder)
{
	std::vector<int> Ran;
	FVeskLogCapture Log;
	std::thread Worker([&Ran] {
		for (int i = 0; i < 20; ++i)
		{
			// The index is captured by value, since the loop is over by the time the task runs.
			// The tasks run on the main thread alone, so Ran needs no lock.
			AsyncTask(ENamedThreads::GameThread, [&Ran, i] { Ran.push_back(i); });
		}
		LogOnGameThread(ELogVerbosity::Log, TEXT("line written off the main thread"));
	});
	// After the join, all 20 tasks and the log line are queued before the pass starts. None has
	// run yet, because posted work waits until this thread processes it.
	Worker.join();
	EXPECT_TRUE(Ran.empty());
	// No net manager and no wait: a single round of the transfer loop has to empty the whole
	// queue.
	MirevoLocalServer::TickOnePass(nullptr, 0.03f);
	ASSERT_EQ(Ran.size(), 20u);
	for (int i = 0; i < 20; ++i)
	{
		EXPECT_EQ(Ran[(size_t)i], i);
	}
	EXPECT_TRUE(Log.Contains(TEXT("line written off the main thread")));
}

// The listener the main loop runs and a client on loopback UDP, both in this
// process, with the local cloud's services: passes are counted, not timed.
class LocalServerPass : public LocalServerController
{
protected:
	void SetUp() override
	{
		// The base set-up comes first: the listener's controller fetches its guest token when the
		// client joins, and needs the service addresses by then. The base class's own controller
		// stays idle beside it and never joins.
		LocalServerController::SetUp();
		// With port 0 here and in Init the system picks a free port, so tests can run side by
		// side; the client gets the number from GetBoundPort.
		FVeskNetGlobalInfo::Get()->GetInfo().Port = 0;
		Listener = static_cast<FVeskUDPManage*>(CreateManage(EVeskNetLinkState::LINKSTATE_LISTEN, EVeskSocketType::VESKSOCKETTYPE_UDP));
		Listener->NetworkObjectClass = UMirevoLocalServerController::StaticClass();
		Listener->bListenLoopbackOnly = true;
		ASSERT_TRUE(Listener->Init((uint32)0));
		Client = static_cast<FVeskUDPManage*>(CreateManage(EVeskNetLinkState::LINKSTATE_CONNET, EVeskSocketType::VESKSOCKETTYPE_UDP));
		ASSERT_TRUE(Client->Init(FString(TEXT("127.0.0.1")), (uint32)Listener->GetBoundPort()));
		Client->GetController()->RecvDelegate.AddLambda([this](uint32 Number, FVeskChannel* Channel) {
			TArray<uint8> Message;
			if (Channel->Receive(Message))
			{
				ClientReplies.push_back(Decode(Message));
			}
		});
		// Passes returns 1000 when it gives up, so a smaller count means the client has joined.
		ASSERT_LT(Passes([this] { return Client->MainConnetion->LinkType == EVeskConnetionLinkType::LINK_JOIN; }), 1000);
	}
	void TearDown() override
	{
		// Both ends close before the base class removes the voice manager they work with. The
		// close of the linked client asks for the engine's exit, and the base TearDown takes that
		// request back.
		DestroyManage(Client);
		DestroyManage(Listener);
		LocalServerController::TearDown();
	}

	// Server passes, each with a generous wait for the services and followed
	// by a client tick, until Done.
	int32 Passes(const std::function<bool()>& Done)
	{
		int32 Count = 0;
		while (!Done() && Count < 1000)
		{
			// The 20 s are an upper bound: the pass returns as soon as no transfer is open, so a
			// pass without requests does not wait.
			MirevoLocalServer::TickOnePass(Listener, 0.03f, 20.0);
			Client->Tick(0.03f);
			++Count;
		}
		return Count;
	}
	// Sends from the client's end over its channel, whose id goes into the head. ParamNum is fixed
	// at 3, which fits the two messages sent with it, 16 and 18.
	void Send(uint32 Number, const std::function<void(FVeskIOStream&)>& Params)
	{
		TArray<uint8> Message;
		FVeskIOStream Stream(Message);
		ProtocolHead Head;
		Head.ProtocolNumber = Number;
		Head.ChannelID = Client->GetChannel()->GetGuid();
		Head.ParamNum = 3;
		Stream << Head;
		Params(Stream);
		Client->GetChannel()->Send(Message);
	}

	FVeskUDPManage* Listener = nullptr;
	FVeskUDPManage* Client = nullptr;
	std::vector<FReply> ClientReplies;
};

TEST_F(LocalServerPass, SentencesAreAnsweredInThePassTheirRequestsArriveAsCredentialsAre)
{
	// Credentials need no service: their reply leaves in the pass that reads them.
	Send(VP_AlibabaCloudInitializationRequests, [](FVeskIOStream& S) { S << FString(TEXT("SPEECHTOKEN")) << FString(TEXT("APPKEY")) << (int32)-1; });
	// The number of passes a round trip takes without any service. Sentences are held to the same
	// number below, so the test does not depend on how many passes the link itself needs.
	const int32 CredentialPasses = Passes([this] { return ClientReplies.size() == 1; });
	ASSERT_EQ(ClientReplies.size(), 1u);
	EXPECT_EQ(ClientReplies[0].Number, (uint32)VP_AlibabaCloudInitializationResponses);

	// A sentence goes to speech, then to lip-sync, and its reply leaves in the
	// same pass; so do the replies of a burst whose requests arrive together.
	const int32 Counts[] = {1, 6};
	// Runs on over both rounds, 0 for the single sentence and 1 to 6 for the burst, so no index
	// repeats.
	int32 NextIndex = 0;
	for (int32 Count : Counts)
	{
		ClientReplies.clear();
		for (int32 i = 0; i < Count; ++i)
		{
			const int32 Index = NextIndex++;
			Send(VP_RecognitionSynthesisRequests, [Index](FVeskIOStream& S) { S << Index << FString(TEXT("Good morning.")) << FString(TEXT("en")); });
		}
		// One pass reads the requests, drives speech and the lip-sync upload each completion
		// starts, and then ticks the net channel again to answer. Were the replies left to the
		// next pass, the count would be higher.
		EXPECT_EQ(Passes([&] { return ClientReplies.size() == (size_t)Count; }), CredentialPasses) << Count << " sentences";
		ASSERT_EQ(ClientReplies.size(), (size_t)Count);
		for (const FReply& Reply : ClientReplies)
		{
			EXPECT_EQ(Reply.Number, (uint32)VP_RecognitionSynthesisResponses);
			EXPECT_EQ(Reply.Result, (uint8)EIdentifySynthesisResults::ISR_Success);
		}
	}
}

TEST(LocalServerMainLoop, TheTransfersOfAPassMoveUntilDoneOrItsWaitIsUsedUp)
{
	httplib::Server Slow;
	// Set by the test and read by the handler on a server thread, hence atomic.
	std::atomic<bool> bRelease{false};
	Slow.Get("/slow", [&](const httplib::Request&, httplib::Response& Response) {
		while (!bRelease)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		Response.set_content("late", "text/plain");
	});
	Slow.Get("/fast", [](const httplib::Request&, httplib::Response& Response) { Response.set_content("at once", "text/plain"); });
	// Every answer closes its connection, so stopping waits for no kept-alive one.
	Slow.set_keep_alive_max_count(1);
	const int Port = Slow.bind_to_any_port("127.0.0.1");
	std::thread Thread([&] { Slow.listen_after_bind(); });
	while (!Slow.is_running())
	{
		std::this_thread::yield();
	}
	// Starts a GET and writes its body to OutBody on completion, or "failed". The string is
	// captured by reference and must outlive the request; while it is empty, the request has not
	// completed.
	auto Fetch = [Port](const char* Path, FString& OutBody) {
		FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
		Request->SetURL(FString::Printf(TEXT("http://127.0.0.1:%d%s"), Port, UTF8_TO_TCHAR(Path)));
		Request->OnProcessRequestComplete().BindLambda([&OutBody](FHttpRequestPtr, FHttpResponsePtr Response, bool bOk) {
			OutBody = bOk && Response ? Response->GetContentAsString() : FString(TEXT("failed"));
		});
		return Request->ProcessRequest();
	};

	// With time to wait, one pass starts, transfers and completes a request,
	// and so the one its completion starts.
	FString First;
	FString Second;
	FHttpRequestRef Chained = FHttpModule::Get().CreateRequest();
	Chained->SetURL(FString::Printf(TEXT("http://127.0.0.1:%d/fast"), Port));
	Chained->OnProcessRequestComplete().BindLambda([&](FHttpRequestPtr, FHttpResponsePtr Response, bool bOk) {
		First = bOk && Response ? Response->GetContentAsString() : FString(TEXT("failed"));
		Fetch("/fast", Second);
	});
	ASSERT_TRUE(Chained->ProcessRequest());
	// The second request does not exist until the first completes inside this pass. Both bodies
	// arrive because the transfer loop goes on while any request is open.
	MirevoLocalServer::TickOnePass(nullptr, 0.03f, 20.0);
	EXPECT_EQ(First, TEXT("at once"));
	EXPECT_EQ(Second, TEXT("at once"));
	EXPECT_EQ(FHttpModule::Get().GetHttpManager().GetNumOutstandingRequests(), 0);

	// A request the server holds ends the pass when its wait is used up, and
	// completes in a later pass once answered.
	FString Late;
	ASSERT_TRUE(Fetch("/slow", Late));
	// The server still holds the answer, so the pass gives up after 0.05 s and leaves the request
	// open instead of failing it.
	MirevoLocalServer::TickOnePass(nullptr, 0.03f, 0.05);
	EXPECT_TRUE(Late.IsEmpty());
	EXPECT_EQ(FHttpModule::Get().GetHttpManager().GetNumOutstandingRequests(), 1);
	// The handler must be let go before the next pass, which would otherwise wait its full 20 s,
	// and before stop, since the server's thread cannot end while a handler is still looping.
	bRelease = true;
	MirevoLocalServer::TickOnePass(nullptr, 0.03f, 20.0);
	EXPECT_EQ(Late, TEXT("late"));
	Slow.stop();
	Thread.join();
}
