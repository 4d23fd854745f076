// Voice input end to end: the staged MirevoLocalServer with the local cloud's
// speech gateway and its real recogniser; a client peer on our net channel
// sends 20 while the microphone plays spoken English from a WAV file, gets 21,
// at least one 22 with the recognised text, ends with 23 (24 = 1, then 0), and
// finds no transcript and no credential in the server's log.
#include "Channel/VeskChannel.h"
#include "Connetion/VeskConnetion.h"
#include "Containers/StringConv.h"
#include "Global/VeskNetGlobalInfo.h"
#include "HAL/PlatformProcess.h"
#include "LocalCloudProcess.h"
#include "LocalServerPeerTest.h"
#include "Manage/VeskUDPManage.h"
#include "MirevoCommon.h"
#include "Stream/VeskIOStream.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/VeskController.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class VoiceInputEndToEnd : public FLocalServerPeerTest
{
protected:
	// A one-byte reply (21, 24): head with ParamNum 1 and the byte.
	uint8 ExpectByte(uint32 Number)
	{
		TArray<uint8> Reply = Expect(Number);
		EXPECT_EQ(Reply.Num(), 25);
		if (Reply.Num() != 25)
		{
			return 255;
		}
		FVeskIOStream Stream(Reply);
		ProtocolHead Head;
		Stream >> Head;
		EXPECT_EQ(Head.ParamNum, 1);
		EXPECT_EQ(Head.ChannelID, Client->GetChannel()->GetGuid());
		return Reply[24];
	}

	LocalCloud::FLocalCloudProcess Cloud;
};

TEST_F(VoiceInputEndToEnd, SpokenEnglishFromTheMicrophoneComesBackAsMessage22)
{
	ASSERT_TRUE(Cloud.Start(R"({"services": {"speech": {"tokens": ["SPEECHTOKEN"]}, "lipsync": {"token": "GUESTTOKEN"}, "gateway": {"kind": "nls_gateway"}}})")) << Cloud.Error();
	setenv("VESK_NLS_REST_URL", Cloud.Url("speech", "").c_str(), 1);
	setenv("VESK_ATL_URL", Cloud.Url("lipsync", "/").c_str(), 1);
	setenv("VESK_NLS_TOKEN_URL", Cloud.Url("speech", "/token").c_str(), 1);
	setenv("VESK_NLS_GATEWAY_URL", ("ws://127.0.0.1:" + std::to_string(Cloud.Port("gateway")) + "/ws/v1").c_str(), 1);
	// The microphone plays English spoken by espeak-ng.
	httplib::Client Speech("127.0.0.1", Cloud.Port("speech"));
	const httplib::Result Spoken = Speech.Post("/stream/v1/tts", httplib::Headers{{"X-NLS-Token", "SPEECHTOKEN"}},
		R"({"appkey":"APPKEY","text":"hello world, this is a test of speech recognition","voice":"en","sample_rate":16000,"format":"wav"})", "application/json");
	ASSERT_TRUE(Spoken);
	ASSERT_EQ(Spoken->status, 200);
	const std::string Wav = (Dir / "microphone.wav").string();
	std::ofstream(Wav, std::ios::binary) << Spoken->body;
	setenv("VESK_MIC_FILE", Wav.c_str(), 1);

	const int Port = FreeUdpPort();
	FServerProcess Server;
	ASSERT_TRUE(Server.Start(Project(), "-Log -LocalPort=" + std::to_string(Port)));
	ASSERT_TRUE(Server.WaitFor("StartWorkThread=2")) << Server.Output;
	Connect(Port);
	Send(18, 3, [](FVeskIOStream& S) { S << FString(TEXT("SPEECHTOKEN")) << FString(TEXT("APPKEY")) << (int32)2000000000; });
	ASSERT_EQ(ExpectByte(19), 1);

	Send(20, 0, [](FVeskIOStream&) {});
	ASSERT_EQ(ExpectByte(21), 1) << Server.Output;
	TArray<uint8> Recognised = Expect(22);
	ASSERT_GT(Recognised.Num(), 24) << Server.Output;
	FVeskIOStream Stream(Recognised);
	ProtocolHead Head;
	FString Text;
	Stream >> Head >> Text;
	EXPECT_EQ(Head.ParamNum, 1);
	EXPECT_EQ(Stream.Remaining(), 0);
	EXPECT_FALSE(Text.IsEmpty());

	Send(23, 0, [](FVeskIOStream&) {});
	EXPECT_EQ(ExpectByte(24), 1);
	Send(23, 0, [](FVeskIOStream&) {});
	EXPECT_EQ(ExpectByte(24), 0);

	// The transcription reached the gateway with the credentials of message 18.
	bool bStarted = false;
	for (const nlohmann::json& Record : Cloud.Records("gateway"))
	{
		bStarted = bStarted || (Record.value("method", std::string()) == "TRANSCRIBER" && Record.value("path", std::string()) == "/ws/v1/start");
	}
	EXPECT_TRUE(bStarted);

	DestroyManage(Client);
	Client = nullptr;
	EXPECT_EQ(Server.Wait(), 0) << Server.Output;
	// Neither what was said nor a credential is in the log.
	EXPECT_EQ(Server.Output.find(Utf8(Text)), std::string::npos) << Server.Output;
	EXPECT_NE(Server.Output.find("[VP_SpeechRecognitionResponses]"), std::string::npos);
	EXPECT_EQ(Server.Output.find("SPEECHTOKEN"), std::string::npos);
	EXPECT_EQ(Server.Output.find("APPKEY"), std::string::npos);
}

TEST_F(VoiceInputEndToEnd, WithoutAnyCloudMessage20AnswersZero)
{
	// Nothing listens where the token exchange and the gateway would be.
	const int Dead = FreeUdpPort();
	setenv("VESK_NLS_TOKEN_URL", ("http://127.0.0.1:" + std::to_string(Dead) + "/token").c_str(), 1);
	setenv("VESK_NLS_GATEWAY_URL", ("ws://127.0.0.1:" + std::to_string(Dead) + "/ws/v1").c_str(), 1);
	setenv("VESK_ATL_URL", ("http://127.0.0.1:" + std::to_string(Dead) + "/").c_str(), 1);
	const int Port = FreeUdpPort();
	FServerProcess Server;
	ASSERT_TRUE(Server.Start(Project(), "-Log -LocalPort=" + std::to_string(Port)));
	ASSERT_TRUE(Server.WaitFor("StartWorkThread=2")) << Server.Output;
	Connect(Port);
	Send(20, 0, [](FVeskIOStream&) {});
	EXPECT_EQ(ExpectByte(21), 0) << Server.Output;
	Send(23, 0, [](FVeskIOStream&) {});
	EXPECT_EQ(ExpectByte(24), 0);
	DestroyManage(Client);
	Client = nullptr;
	EXPECT_EQ(Server.Wait(), 0) << Server.Output;
	EXPECT_NE(Server.Output.find("The key or account ID is incorrect."), std::string::npos);
}
