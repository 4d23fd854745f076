// Two real processes over loopback: this test's client manage and Tools/NetEcho.
#include "Channel/VeskChannel.h"
#include "Connetion/VeskConnetion.h"
#include "Global/VeskNetGlobalInfo.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "IPAddress.h"
#include "Manage/VeskUDPManage.h"
#include "SocketSubsystem.h"
#include "Sockets.h"
#include "Stream/VeskIOStream.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/VeskController.h"
#include "VeskChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <signal.h>
#include <string>
#include <thread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#ifndef VESK_NETECHO_PATH
#define VESK_NETECHO_PATH ""
#endif

using FValues = std::map<std::string, std::string>;

namespace
{
	// Widens byte by byte without decoding. The step through uint8 keeps bytes above 0x7F from
	// being sign-extended.
	FString Wide(const std::string& Text)
	{
		FString Out;
		for (char C : Text)
		{
			Out.AppendChar((TCHAR)(uint8)C);
		}
		return Out;
	}

	// The same size and seed give the same bytes, so a test rebuilds the expected body instead of
	// storing it. The unsigned arithmetic wraps by design, and the byte is taken from bits 16 to
	// 23 because the low bits of such a generator repeat after a short period.
	std::vector<uint8> Pattern(int32 Size, uint32 Seed)
	{
		std::vector<uint8> Out((size_t)Size);
		uint32 X = Seed * 2654435761u + 7;
		for (uint8& B : Out)
		{
			X = X * 1103515245u + 12345u;
			B = (uint8)(X >> 16);
		}
		return Out;
	}

	// A temporary project folder with its VeskNetConfig.ini.
	class FProject
	{
	public:
		// Values replace defaults of the same key. Port 0 lets the system choose, so runs side by
		// side do not collide.
		explicit FProject(const std::map<std::string, std::string>& Values)
		{
			char Template[] = "/tmp/vesknetechoXXXXXX";
			// mkdtemp writes the chosen name over the X's, hence the writable array. The trailing
			// slash lets file names be appended directly to Dir.
			Dir = std::string(mkdtemp(Template)) + "/";
			std::map<std::string, std::string> All = {{"Version", "1.0.1"}, {"URL", "127.0.0.1"}, {"Port", "0"}, {"RecvDataNumber", "10240"},
				{"SendDataNumber", "1024"}, {"MaxConnections", "16"}, {"MaxChannels", "5"}, {"bAsynchronous", "0"}, {"bPrintHeartBeat", "0"},
				{"bSlidingWindow", "1"}, {"bRepackaging", "1"}, {"OutTimeLink", "360.000000"}, {"RepackagingTime", "3.000000"},
				{"HeartBeatTimeTnterval", "30.000000"}, {"PublicIP", "127.0.0.1"}, {"SecretKey", ""}};
			for (const auto& Pair : Values)
			{
				All[Pair.first] = Pair.second;
			}
			std::ofstream Out(Dir + "VeskNetConfig.ini", std::ios::binary);
			Out << "[VeskNetConfig]\r\n";
			for (const auto& Pair : All)
			{
				Out << Pair.first << "=" << Pair.second << "\r\n";
			}
		}
		~FProject() { std::filesystem::remove_all(Dir); }
		std::string Dir;
	};

	// Measures real time, not the fake clock, because the peer process runs in real time. Done is
	// called at least once and may do work of its own, as the tick in TickUntil does.
	bool WaitFor(const std::function<bool()>& Done)
	{
		const auto Limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
		while (!Done())
		{
			if (std::chrono::steady_clock::now() > Limit)
			{
				return false;
			}
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		}
		return true;
	}

	class FNetEcho : public VeskTest::FChildProcess
	{
	public:
		bool Start(const FProject& Project, int32 InPort)
		{
			return FChildProcess::Start(TEXT(VESK_NETECHO_PATH), "--listen " + std::to_string(InPort) + " -ProjectDir=" + Project.Dir);
		}
		// Starts on a port the system picks and waits for the READY line: the
		// port, or -1 when the echo did not come up.
		int32 StartReady(const FProject& Project) { return Start(Project, 0) ? WaitReady() : -1; }
		// The child's output arrives in pieces, so the number is parsed only once a newline
		// follows it; otherwise "READY 54321" could be read as 54. A child that exits early ends
		// the wait and leaves -1.
		int32 WaitReady()
		{
			int32 Found = -1;
			VeskTest::WaitFor([&] {
				Poll();
				const size_t At = Output.find("READY ");
				if (At != std::string::npos && Output.find('\n', At) != std::string::npos)
				{
					Found = std::atoi(Output.c_str() + At + 6);
					return true;
				}
				return !FPlatformProcess::IsProcRunning(Proc);
			});
			Port = Found;
			return Found;
		}

		int32 Port = -1;
	};
}

// The client side runs in this process on a fake clock, while its peer is a separate process on
// real time. Tests that loop over cases call TearDown and SetUp themselves between cases, so both
// must work more than once per test. Neither of them empties Notes, Echoes or Numbers; a loop that
// counts on those has to clear them.
class NetEchoProcess : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(std::filesystem::exists(VESK_NETECHO_PATH)) << VESK_NETECHO_PATH;
		FPlatformTime::SetClock(&Clock);
		FVeskNetGlobalInfo::Destroy();
	}
	void TearDown() override
	{
		DestroyManage(Client);
		// TearDown runs by hand and again at the end of the test, so the pointer is cleared to
		// keep one manage from being destroyed twice.
		Client = nullptr;
		CollectGarbage();
		FVeskNetGlobalInfo::Destroy();
		// The clock is a member of the fixture, so the global pointer to it must be gone before
		// the fixture is.
		FPlatformTime::SetClock(nullptr);
	}
	FVeskConfigInfo& Config() { return FVeskNetGlobalInfo::Get()->GetInfo(); }

	void Connect(int32 Port)
	{
		Client = static_cast<FVeskUDPManage*>(CreateManage(EVeskNetLinkState::LINKSTATE_CONNET, EVeskSocketType::VESKSOCKETTYPE_UDP));
		// The handlers capture this and fill the fixture's vectors during ticks, which is how the
		// tests learn of errors and echoes.
		Client->NetErrorDelegate.BindLambda([this](EVeskNetErrorType Type, const FString& Text) { Notes.push_back(Type); });
		ASSERT_TRUE(Client->Init(FString(TEXT("127.0.0.1")), (uint32)Port));
		Client->GetController()->RecvDelegate.AddLambda([this](uint32 Number, FVeskChannel* Channel) {
			TArray<uint8> Message;
			// The message is stored with its 24-byte head in front, so tests compare the body from
			// offset 24.
			if (Channel->Receive(Message))
			{
				Echoes.emplace_back(Message.GetData(), Message.GetData() + Message.Num());
			}
			Numbers.push_back(Number);
		});
	}
	// Connects and ticks until the echo let the client join.
	bool ConnectAndJoin(int32 Port)
	{
		Connect(Port);
		// A failed ASSERT in Connect returns from Connect alone, so the failure is checked here
		// before the client is ticked.
		return !HasFatalFailure() && TickUntil([&] { return Joined(); });
	}
	// One tick of this process: the fake clock moves, real time passes a little for the peer.
	void Tick(float Delta = 0.001f)
	{
		Clock.Advance(Delta);
		Client->Tick(Delta);
		std::this_thread::sleep_for(std::chrono::microseconds(100));
	}
	// Ticks once before each check. A round sleeps at least 300 microseconds and moves the fake
	// clock by 0.001 s by default, so a full 30-second wait adds at most about 100 fake seconds,
	// below the default link time-out of 360.
	bool TickUntil(const std::function<bool()>& Done, float Delta = 0.001f)
	{
		return WaitFor([&] {
			Tick(Delta);
			return Done();
		});
	}
	bool Joined() const { return Client->MainConnetion->LinkType == EVeskConnetionLinkType::LINK_JOIN; }
	// Builds one message in the channel's form, the head and then the raw body with no length of
	// its own. A 1-byte body therefore makes 25 bytes in total.
	void SendMessage(uint32 Number, const std::vector<uint8>& Body)
	{
		TArray<uint8> Message;
		FVeskIOStream Stream(Message);
		ProtocolHead Head;
		Head.ProtocolNumber = Number;
		Head.ChannelID = Client->GetChannel()->GetGuid();
		Head.ParamNum = 1;
		Stream << Head;
		Stream.Write(Body.data(), (int32)Body.size());
		Client->GetChannel()->Send(Message);
	}

	FVeskFakeClock Clock{5000.0};
	FVeskUDPManage* Client = nullptr;
	std::vector<EVeskNetErrorType> Notes;
	std::vector<std::vector<uint8>> Echoes;
	std::vector<uint32> Numbers;
};

TEST_F(NetEchoProcess, MessagesOfEverySizeComeBackWhole)
{
	struct FCase
	{
		bool bSliding;
		std::vector<int32> Sizes;
	};
	// 1024 and 1025 sit on either side of the default SendDataNumber. The bare case stops at
	// 60000, below the 65507 bytes that one IPv4 UDP datagram can carry.
	const FCase Cases[] = {
		{true, {1, 100, 1000, 1024, 1025, 10000, 100000}},
		{false, {1, 100, 10000, 60000}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.bSliding ? "package layer" : "bare");
		const std::string Flag = Case.bSliding ? "1" : "0";
		FProject Project(FValues{{"bSlidingWindow", Flag}, {"RecvDataNumber", "65535"}});
		FNetEcho Echo;
		const int32 Port = Echo.StartReady(Project);
		ASSERT_GT(Port, 0) << Echo.Output;
		// Drops the client and settings of the previous case. The Config() changes must come after
		// this, since SetUp destroys the global info, and before the client connects.
		TearDown();
		SetUp();
		Echoes.clear();
		Config().bSlidingWindow = Case.bSliding;
		Config().RecvDataNumber = 65535;
		ASSERT_TRUE(ConnectAndJoin(Port));
		for (size_t i = 0; i < Case.Sizes.size(); ++i)
		{
			SendMessage(100 + (uint32)i, Pattern(Case.Sizes[i], (uint32)i));
		}
		ASSERT_TRUE(TickUntil([&] { return Echoes.size() == Case.Sizes.size(); })) << Echoes.size();
		// Keyed by protocol number, the first four bytes of the head, so the check does not depend
		// on the order in which echoes arrive.
		std::map<uint32, std::vector<uint8>> ByNumber;
		for (const std::vector<uint8>& Message : Echoes)
		{
			uint32 Number = 0;
			std::memcpy(&Number, Message.data(), 4);
			ByNumber[Number] = std::vector<uint8>(Message.begin() + 24, Message.end());
		}
		for (size_t i = 0; i < Case.Sizes.size(); ++i)
		{
			EXPECT_EQ(ByNumber[100 + (uint32)i], Pattern(Case.Sizes[i], (uint32)i)) << Case.Sizes[i];
		}
		// 25 is the 24-byte head plus the 1-byte body of the first case size.
		EXPECT_TRUE(Echo.Saw("Echo message 100 of 25 bytes"));
		// The peer's close ends the link there; NetEcho goes on serving.
		Client->Close();
		ASSERT_TRUE(WaitFor([&] { return Echo.Saw("[Close] Connetion Close."); }));
		EXPECT_EQ(Echo.Stop(), 0);
	}
}

// Runs the key pairs one by one against a fresh echo process. Equal keys must carry a 3000-byte
// message there and back; unequal ones, including a key on one side alone, must end in a time-out
// without a join.
TEST_F(NetEchoProcess, OnlyEqualSecretKeysLink)
{
	struct FCase
	{
		std::string ClientKey;
		std::string ServerKey;
		bool bLinks;
	};
	const FCase Cases[] = {{"", "", true}, {"secret", "secret", true}, {"secret", "", false}, {"", "secret", false}, {"a", "b", false}};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE("client '" + Case.ClientKey + "' server '" + Case.ServerKey + "'");
		FProject Project(FValues{{"SecretKey", Case.ServerKey}});
		FNetEcho Echo;
		const int32 Port = Echo.StartReady(Project);
		ASSERT_GT(Port, 0) << Echo.Output;
		TearDown();
		SetUp();
		Notes.clear();
		Echoes.clear();
		Config().SecretKey = Wide(Case.ClientKey);
		if (!Case.bLinks)
		{
			// A short join time-out of this side's clock ends the attempt.
			Config().OutTimeLink = 2.0f;
			Config().HeartBeatTimeTnterval = 0.5f;
		}
		// SecretKey was assigned directly instead of being read by Init, so its byte form has to
		// be built here, before the client starts.
		FVeskNetGlobalInfo::Get()->BuildKeyBytes();
		Connect(Port);
		if (Case.bLinks)
		{
			ASSERT_TRUE(TickUntil([&] { return Joined(); }));
			SendMessage(5, Pattern(3000, 1));
			ASSERT_TRUE(TickUntil([&] { return Echoes.size() == 1; }));
			EXPECT_EQ(std::vector<uint8>(Echoes[0].begin() + 24, Echoes[0].end()), Pattern(3000, 1));
		}
		else
		{
			// Garbage heads on both sides: the join time-out of this side ends it.
			ASSERT_TRUE(TickUntil([&] { return !Notes.empty(); }));
			EXPECT_EQ(Notes[0], TIME_OUT);
			EXPECT_FALSE(Echo.Saw("[Join]"));
		}
		// The secret never shows in the peer's log.
		if (!Case.ServerKey.empty())
		{
			EXPECT_FALSE(Echo.Saw(Case.ServerKey));
		}
		EXPECT_EQ(Echo.Stop(), 0);
	}
}

TEST_F(NetEchoProcess, ASecondListenerOnATakenPortFails)
{
	FProject Project(FValues{});
	FNetEcho First;
	const int32 Port = First.StartReady(Project);
	ASSERT_GT(Port, 0) << First.Output;
	FNetEcho Second;
	// Start is used instead of StartReady because this process is expected to exit by itself, with
	// no READY line to wait for.
	ASSERT_TRUE(Second.Start(Project, Port));
	EXPECT_EQ(Second.Wait(), 1);
	EXPECT_NE(Second.Output.find("Server failed to bind port."), std::string::npos) << Second.Output;
	EXPECT_EQ(Second.Output.find("READY"), std::string::npos);
	EXPECT_EQ(First.Stop(), 0);
}

TEST_F(NetEchoProcess, ADatagramLargerThanRecvDataNumberIsDroppedNotCut)
{
	FProject Project(FValues{{"RecvDataNumber", "1000"}});
	FNetEcho Echo;
	const int32 Port = Echo.StartReady(Project);
	ASSERT_GT(Port, 0) << Echo.Output;

	// A plain socket goes round the client's own splitting, so 1500 bytes reach the echo as one
	// datagram, over its limit of 1000. The log must name the full 1500, not a shortened size.
	ISocketSubsystem* Sockets = ISocketSubsystem::Get();
	FSocket* Raw = Sockets->CreateSocket(NAME_DGram, TEXT("raw"), true);
	TSharedRef<FInternetAddr> To = Sockets->CreateInternetAddr();
	To->SetLoopbackAddress();
	To->SetPort(Port);
	const std::vector<uint8> Big = Pattern(1500, 3);
	int32 Sent = 0;
	ASSERT_TRUE(Raw->SendTo(Big.data(), (int32)Big.size(), Sent, *To));
	ASSERT_TRUE(WaitFor([&] { return Echo.Saw("Dropped a datagram of 1500 bytes"); })) << Echo.Output;
	Sockets->DestroySocket(Raw);

	// Datagrams that fit still serve a peer.
	Config().SendDataNumber = 900;
	// With 900 bytes of data, even a 48-byte package head on top makes 948, under the peer's 1000.
	// The 5000-byte body needs several such datagrams.
	ASSERT_TRUE(ConnectAndJoin(Port));
	SendMessage(3, Pattern(5000, 2));
	ASSERT_TRUE(TickUntil([&] { return Echoes.size() == 1; }));
	EXPECT_EQ(std::vector<uint8>(Echoes[0].begin() + 24, Echoes[0].end()), Pattern(5000, 2));
	EXPECT_EQ(Echo.Stop(), 0);
}

// All 200 messages are queued before the client ticks again. The first body byte holds the index,
// which stays unique because 200 fits in a byte.
TEST_F(NetEchoProcess, ABurstOf200MessagesBetweenTwoTicksAllComeBack)
{
	for (const bool bSliding : {true, false})
	{
		SCOPED_TRACE(bSliding ? "package layer" : "bare");
		FProject Project(FValues{{"bSlidingWindow", bSliding ? "1" : "0"}});
		FNetEcho Echo;
		const int32 Port = Echo.StartReady(Project);
		ASSERT_GT(Port, 0) << Echo.Output;
		TearDown();
		SetUp();
		Echoes.clear();
		Config().bSlidingWindow = bSliding;
		ASSERT_TRUE(ConnectAndJoin(Port));
		for (int32 i = 0; i < 200; ++i)
		{
			std::vector<uint8> Body = Pattern(200, (uint32)i);
			Body[0] = (uint8)i;
			SendMessage(20, Body);
		}
		ASSERT_TRUE(TickUntil([&] { return Echoes.size() >= 200; })) << Echoes.size();
		// The extra ticks give late duplicates time to arrive; stopping at the 200th echo would
		// miss them.
		for (int32 k = 0; k < 50; ++k)
		{
			Tick();
		}
		std::map<int32, int32> Seen;
		for (const std::vector<uint8>& Message : Echoes)
		{
			++Seen[Message[24]];
		}
		// Both counts are needed: one message lost and another doubled would still make 200
		// echoes, but just 199 distinct indices.
		EXPECT_EQ(Echoes.size(), 200u);
		EXPECT_EQ(Seen.size(), 200u);
		EXPECT_EQ(Echo.Stop(), 0);
	}
}

TEST_F(NetEchoProcess, HostileSendersFromThousandsOfAddressesDoNotStopServingAJoinedPeer)
{
	FProject Project(FValues{{"MaxConnections", "2000"}});
	FNetEcho Echo;
	const int32 Port = Echo.StartReady(Project);
	ASSERT_GT(Port, 0) << Echo.Output;
	ASSERT_TRUE(ConnectAndJoin(Port));

	sockaddr_in To{};
	To.sin_family = AF_INET;
	To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	To.sin_port = htons((uint16_t)Port);
	// Makes a bare 48-byte package head that announces BodySize bytes with none following, from
	// the largest int32 down to a small 40.
	auto Announce = [](int32 BodySize) {
		PackageHead Head;
		Head.Protocol = VP_HandshaketoSend;
		Head.PackageID = FGuid::NewGuid();
		Head.BodySize = BodySize;
		std::vector<uint8> Bytes(48);
		std::memcpy(Bytes.data(), &Head, 48);
		return Bytes;
	};
	for (int32 i = 0; i < 3000; ++i)
	{
		// A new unbound socket each round gets its source port from the system, so the echo sees
		// the rounds come from changing addresses.
		const int Socket = ::socket(AF_INET, SOCK_DGRAM, 0);
		ASSERT_GE(Socket, 0);
		// The mix covers a datagram shorter than the 48-byte head, noise of 48 to 547 bytes, two
		// announcements without a body, and 70 bytes of 0xFF.
		const std::vector<std::vector<uint8>> Hostile = {{1, 2, 3}, Pattern(48 + i % 500, (uint32)i), Announce(0x7FFFFFFF), Announce(40),
			std::vector<uint8>(70, 0xFF)};
		for (const std::vector<uint8>& Bytes : Hostile)
		{
			::sendto(Socket, Bytes.data(), Bytes.size(), 0, (const sockaddr*)&To, sizeof(To));
		}
		::close(Socket);
		if (i % 50 == 0)
		{
			// Its log goes through a pipe that must not fill up.
			Echo.Poll();
			Tick();
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	}
	// The joined peer is still served, whole.
	SendMessage(9, Pattern(20000, 8));
	// The echo may still be logging the flood, so its pipe is drained during this wait too. On
	// failure just the last 3000 characters of its output are shown.
	ASSERT_TRUE(TickUntil([&] {
		Echo.Poll();
		return !Echoes.empty();
	})) << Echo.Output.substr(Echo.Output.size() > 3000 ? Echo.Output.size() - 3000 : 0);
	EXPECT_EQ(std::vector<uint8>(Echoes[0].begin() + 24, Echoes[0].end()), Pattern(20000, 8));
	EXPECT_TRUE(FPlatformProcess::IsProcRunning(Echo.Proc));
	EXPECT_EQ(Echo.Stop(), 0);
}
