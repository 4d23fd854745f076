// The staged MirevoLocalServer as a real process with the local cloud: a client
// peer on our net channel sends 18 and 16 and gets 19 and 17, opens both files;
// closing the link ends the server with exit code 0; a second process on the
// port, hostile datagrams, a missing -LocalPort= and the bound interface.
#include "Channel/VeskChannel.h"
#include "Connetion/VeskConnetion.h"
#include "Containers/StringConv.h"
#include "Global/VeskNetGlobalInfo.h"
#include "HAL/PlatformProcess.h"
#include "LocalCloudProcess.h"
#include "LocalServerPeerTest.h"
#include "Manage/VeskUDPManage.h"
#include "Misc/Base64.h"
#include "MirevoCommon.h"
#include "Stream/VeskIOStream.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/VeskController.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
	std::string ReadFile(const std::string& Path)
	{
		std::ifstream In(Path, std::ios::binary);
		std::stringstream Text;
		Text << In.rdbuf();
		return Text.str();
	}

	// Datagrams from a local address of our choice (127.0.0.2 is loopback too).
	void SendRaw(const char* From, int Port, const std::string& Bytes)
	{
		const int Fd = socket(AF_INET, SOCK_DGRAM, 0);
		sockaddr_in Source{};
		Source.sin_family = AF_INET;
		inet_pton(AF_INET, From, &Source.sin_addr);
		bind(Fd, reinterpret_cast<sockaddr*>(&Source), sizeof(Source));
		sockaddr_in Target{};
		Target.sin_family = AF_INET;
		Target.sin_port = htons((uint16_t)Port);
		Target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		sendto(Fd, Bytes.data(), Bytes.size(), 0, reinterpret_cast<sockaddr*>(&Target), sizeof(Target));
		close(Fd);
	}

	// The local address a UDP socket of this process id family binds on that port, from /proc/net/udp.
	std::vector<std::string> BoundAddresses(int Port)
	{
		std::vector<std::string> Out;
		std::ifstream In("/proc/net/udp");
		char Wanted[8];
		std::snprintf(Wanted, sizeof(Wanted), ":%04X", Port);
		for (std::string Line; std::getline(In, Line);)
		{
			std::istringstream Fields(Line);
			std::string Slot, Local;
			Fields >> Slot >> Local;
			if (Local.size() > 5 && Local.substr(Local.size() - 5) == Wanted)
			{
				Out.push_back(Local.substr(0, Local.size() - 5));
			}
		}
		return Out;
	}

}

class LocalServerEndToEnd : public FLocalServerPeerTest
{
protected:
	void SetUp() override
	{
		FLocalServerPeerTest::SetUp();
		if (HasFatalFailure())
		{
			return;
		}
		ASSERT_TRUE(Cloud.Start(R"({"services": {"speech": {"tokens": ["SPEECHTOKEN"]}, "lipsync": {"fps": 30, "token": "GUESTTOKEN"}}})")) << Cloud.Error();
		setenv("VESK_NLS_REST_URL", Cloud.Url("speech", "").c_str(), 1);
		setenv("VESK_ATL_URL", Cloud.Url("lipsync", "/").c_str(), 1);
		setenv("VESK_NLS_TOKEN_URL", Cloud.Url("speech", "/token").c_str(), 1);
	}

	uint8 Authenticate()
	{
		Send(18, 3, [](FVeskIOStream& S) { S << FString(TEXT("SPEECHTOKEN")) << FString(TEXT("APPKEY")) << (int32)2000000000; });
		TArray<uint8> Reply = Expect(19);
		EXPECT_EQ(Reply.Num(), 25);
		return Reply.Num() == 25 ? Reply[24] : 255;
	}
	struct FResult
	{
		int32 Index = 0;
		std::string Audio;
		std::string BlendShape;
		uint8 Result = 255;
	};
	FResult Synthesize(int32 Index, const FString& Content)
	{
		Send(16, 3, [&](FVeskIOStream& S) { S << Index << Content << FString(); });
		TArray<uint8> Reply = Expect(17);
		FResult Out;
		FVeskIOStream Stream(Reply);
		ProtocolHead Head;
		FString Audio, BlendShape;
		Stream >> Head >> Out.Index >> Audio >> BlendShape >> Out.Result;
		EXPECT_EQ(Head.ParamNum, 4);
		EXPECT_EQ(Head.ChannelID, Client->GetChannel()->GetGuid());
		EXPECT_EQ(Stream.Remaining(), 0);
		auto Decode = [](const FString& Text) {
			TArray<uint8> Bytes;
			return FBase64::Decode(Text, Bytes) ? std::string((const char*)Bytes.GetData(), (size_t)Bytes.Num()) : Utf8(Text);
		};
		Out.Audio = Decode(Audio);
		Out.BlendShape = Decode(BlendShape);
		return Out;
	}

	LocalCloud::FLocalCloudProcess Cloud;
};

TEST_F(LocalServerEndToEnd, SentencesBecomeFilesAndClosingTheLinkEndsTheServerWithZero)
{
	const int Port = FreeUdpPort();
	FServerProcess Server;
	ASSERT_TRUE(Server.Start(Project(), "-Log -LocalPort=" + std::to_string(Port)));
	ASSERT_TRUE(Server.WaitFor("StartWorkThread=2")) << Server.Output;
	// Only the loopback interface has the port.
	EXPECT_EQ(BoundAddresses(Port), std::vector<std::string>({"0100007F"}));
	Connect(Port);
	EXPECT_EQ(Authenticate(), (uint8)EZURAAuthentication::AUTHENTICATION_SUCCESS);

	// A real sentence spoken by the local cloud.
	const FResult Spoken = Synthesize(1, TEXT("Hello from the local server."));
	ASSERT_EQ(Spoken.Result, (uint8)EIdentifySynthesisResults::ISR_Success) << Server.Output;
	EXPECT_EQ(Spoken.Index, 1);
	const std::string Wav = ReadFile(Spoken.Audio);
	EXPECT_EQ(Wav.compare(0, 4, "RIFF"), 0);
	EXPECT_EQ(Spoken.Audio.rfind(Project() + "Saved/Sound/Local/", 0), 0u) << Spoken.Audio;
	EXPECT_NE(ReadFile(Spoken.BlendShape).find("\"fps\":30"), std::string::npos);

	// Scripted answers: the files hold exactly what the services returned.
	const std::string FixedWav = std::string("RIFF") + std::string("\x2c\x00\x00\x00", 4) + "WAVEfmt " +
		std::string("\x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x40\x1f\x00\x00\x01\x00\x08\x00", 20) + "data" + std::string("\x08\x00\x00\x00", 4) +
		std::string("\x01\x11\x21\x31\x41\x51\x61\x71", 8);
	const std::string FixedJson = "{\"fps\":25,\"blendShapesNames\":[\"M\xC3\xBCnd\"],\"frames\":[{\"timesec\":0,\"blendshapes\":[40],\"bones\":[]}]}";
	ASSERT_TRUE(Cloud.SetScript(nlohmann::json::array({
		{{"service", "speech"}, {"path", "/stream/v1/tts"}, {"action", "status"}, {"status", 200}, {"body", FixedWav}, {"content_type", "audio/wav"}},
		{{"service", "lipsync"}, {"path", "/dh/api/v2/atl"}, {"action", "status"}, {"status", 200}, {"body", FixedJson}, {"content_type", "application/json"}},
	}).dump()));
	const FResult Exact = Synthesize(2, TEXT("Second sentence."));
	ASSERT_EQ(Exact.Result, (uint8)EIdentifySynthesisResults::ISR_Success);
	EXPECT_EQ(ReadFile(Exact.Audio), FixedWav);
	EXPECT_EQ(ReadFile(Exact.BlendShape), FixedJson);
	EXPECT_NE(Exact.Audio, Spoken.Audio);

	// The speech service got the voice the server fills in for an empty one, with our credentials.
	const nlohmann::json Speech = Cloud.Records("speech");
	ASSERT_GE(Speech.size(), 1u);
	EXPECT_EQ(nlohmann::json::parse(Speech[0]["body"].get<std::string>())["voice"], "zhimiao_emo");
	EXPECT_EQ(nlohmann::json::parse(Speech[0]["body"].get<std::string>())["appkey"], "APPKEY");

	DestroyManage(Client);
	Client = nullptr;
	EXPECT_EQ(Server.Wait(), 0) << Server.Output;
	EXPECT_EQ(Server.Output.find("SPEECHTOKEN"), std::string::npos);
	EXPECT_EQ(Server.Output.find("GUESTTOKEN"), std::string::npos);
	EXPECT_EQ(Server.Output.find("APPKEY"), std::string::npos);
}

TEST_F(LocalServerEndToEnd, HostileDatagramsAndASecondProcessOnThePortLeaveTheServerServing)
{
	const int Port = FreeUdpPort();
	FServerProcess Server;
	ASSERT_TRUE(Server.Start(Project(), "-Log -LocalPort=" + std::to_string(Port)));
	ASSERT_TRUE(Server.WaitFor("StartWorkThread=2")) << Server.Output;

	// A second server on the same port cannot open its listener: -1.
	FServerProcess Second;
	ASSERT_TRUE(Second.Start(Project(), "-Log -LocalPort=" + std::to_string(Port)));
	EXPECT_EQ(Second.Wait(), 255) << Second.Output;
	EXPECT_NE(Second.Output.find("Server Init fail."), std::string::npos);

	// Malformed and refused handshakes from other local addresses.
	std::string Close(24, '\0');
	Close[0] = (char)(1033 & 0xff);
	Close[1] = (char)(1033 >> 8);
	const std::vector<std::string> Hostile = {std::string("x"), std::string(23, '\x7f'), Close, std::string(48, '\xff'), std::string(2000, 'A'),
		std::string("\x01\x04\x00\x00", 4) + std::string(60, '\x01')};
	for (const char* From : {"127.0.0.2", "127.0.0.1", "127.0.0.3"})
	{
		for (const std::string& Datagram : Hostile)
		{
			SendRaw(From, Port, Datagram);
		}
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	ASSERT_TRUE(Server.Running()) << Server.Output;

	// A client still gets served.
	Connect(Port);
	EXPECT_EQ(Authenticate(), (uint8)EZURAAuthentication::AUTHENTICATION_SUCCESS);
	const FResult Answer = Synthesize(3, TEXT("Still here."));
	EXPECT_EQ(Answer.Result, (uint8)EIdentifySynthesisResults::ISR_Success) << Server.Output;
	DestroyManage(Client);
	Client = nullptr;
	EXPECT_EQ(Server.Wait(), 0) << Server.Output;
}

TEST_F(LocalServerEndToEnd, StrangersThatJoinAndCloseDoNotEndTheServerOfItsClient)
{
	const int Port = FreeUdpPort();
	FServerProcess Server;
	ASSERT_TRUE(Server.Start(Project(), "-Log -LocalPort=" + std::to_string(Port)));
	ASSERT_TRUE(Server.WaitFor("StartWorkThread=2")) << Server.Output;
	Connect(Port);
	EXPECT_EQ(Authenticate(), (uint8)EZURAAuthentication::AUTHENTICATION_SUCCESS);

	// The two-datagram attack: a join and a close, each one forced datagram, from
	// addresses that never did the handshake (another port of 127.0.0.1 and 127.0.0.2).
	auto Forced = [](uint32 Number) {
		std::string Datagram(48 + 24, '\0');
		Datagram[45] = 1;
		const uint32 Body = 24;
		std::memcpy(&Datagram[40], &Body, 4);
		const FGuid Id = FGuid::NewGuid();
		std::memcpy(&Datagram[8], &Id, 16);
		std::memcpy(&Datagram[48], &Number, 4);
		return Datagram;
	};
	for (const char* From : {"127.0.0.1", "127.0.0.2"})
	{
		SendRaw(From, Port, Forced(VP_Join));
		SendRaw(From, Port, Forced(VP_Close));
	}
	// The client's next answer comes after the attack on the same socket.
	const FResult First = Synthesize(1, TEXT("After the attack."));
	EXPECT_EQ(First.Result, (uint8)EIdentifySynthesisResults::ISR_Success) << Server.Output;
	ASSERT_TRUE(Server.Running()) << Server.Output;
	EXPECT_FALSE(Server.Saw("the joined client's connection closed")) << Server.Output;

	// A second client that does the whole handshake and closes is not the one the server serves.
	{
		FVeskUDPManage* Stranger = static_cast<FVeskUDPManage*>(CreateManage(EVeskNetLinkState::LINKSTATE_CONNET, EVeskSocketType::VESKSOCKETTYPE_UDP));
		ASSERT_TRUE(Stranger->Init(FString(TEXT("127.0.0.1")), (uint32)Port));
		auto Last = std::chrono::steady_clock::now();
		EXPECT_TRUE(WaitFor([&] {
			const auto Now = std::chrono::steady_clock::now();
			Stranger->Tick(std::chrono::duration<float>(Now - Last).count());
			Last = Now;
			return Stranger->MainConnetion->LinkType == EVeskConnetionLinkType::LINK_JOIN && Server.Saw("Another client joined");
		})) << Server.Output;
		DestroyManage(Stranger);
	}
	ASSERT_TRUE(Server.WaitFor("[Close] Connetion Close.Socket")) << Server.Output;
	const FResult Second = Synthesize(2, TEXT("Still serving."));
	EXPECT_EQ(Second.Result, (uint8)EIdentifySynthesisResults::ISR_Success) << Server.Output;
	ASSERT_TRUE(Server.Running()) << Server.Output;

	// Its own client's close ends it.
	DestroyManage(Client);
	Client = nullptr;
	EXPECT_EQ(Server.Wait(), 0) << Server.Output;
}

TEST_F(LocalServerEndToEnd, WithoutLocalPortItSaysSoAndDoesNotTakeTheConfiguredPort)
{
	// The configured port is the account server's: a server that took it
	// would stand in that server's way.
	FServerProcess Server;
	ASSERT_TRUE(Server.Start(Project(), "-Log"));
	EXPECT_EQ(Server.Wait(), 2) << Server.Output;
	EXPECT_TRUE(Server.Saw("No -LocalPort=<port> given")) << Server.Output;
	EXPECT_FALSE(Server.Saw("Listening on")) << Server.Output;
}

TEST_F(LocalServerEndToEnd, TerminationFromOutsideEndsWithZero)
{
	const int Port = FreeUdpPort();
	FServerProcess Server;
	ASSERT_TRUE(Server.Start(Project(), "-Log -LocalPort=" + std::to_string(Port)));
	ASSERT_TRUE(Server.WaitFor("StartWorkThread=2")) << Server.Output;
	::kill((pid_t)Server.Pid, SIGTERM);
	EXPECT_EQ(Server.Wait(), 0) << Server.Output;
	EXPECT_TRUE(Server.Saw("MirevoLocalServer ends."));
}
