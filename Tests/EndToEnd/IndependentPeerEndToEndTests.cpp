// The client against an account and chat server written in Python from the
// wire format alone, run as a real process on 127.0.0.1. What the peer
// recorded is compared byte for byte with messages built here by hand from
// the message table: head {ProtocolNumber, channel GUID, ParamNum, 3 zero
// bytes}, int32 little-endian, strings as int32 count with the terminator and
// UTF-16LE code units.
#include "VeskSpawn.h"
#include "Channel/VeskChannel.h"
#include "Connetion/VeskConnetion.h"
#include "Global/VeskNetGlobalInfo.h"
#include "Manage/VeskUDPManage.h"
#include "Remote/RemoteMessages.h"
#include "ServerCommon.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/VeskController.h"
#include "ZARUDriverRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
	// Waits for something another process does; the bound only stops a broken run.
	// Ticks a link with the real time between ticks, as a frame loop does: the
	// link's resend and time-out clocks then run no faster than the peer answers.
	class FRealTimeTicker
	{
	public:
		explicit FRealTimeTicker(FVeskNetManage* InManage) : Manage(InManage) {}
		void operator()()
		{
			const auto Now = std::chrono::steady_clock::now();
			Manage->Tick(std::chrono::duration<float>(Now - Last).count());
			Last = Now;
		}

	private:
		FVeskNetManage* Manage;
		std::chrono::steady_clock::time_point Last = std::chrono::steady_clock::now();
	};

	bool WaitFor(const std::function<bool()>& Done, std::chrono::seconds Bound = std::chrono::seconds(30))
	{
		const auto Until = std::chrono::steady_clock::now() + Bound;
		while (!Done())
		{
			if (std::chrono::steady_clock::now() > Until)
			{
				return false;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		return true;
	}

	// Little-endian bytes, by hand.
	std::string Int32(int32_t Value)
	{
		std::string Out(4, '\0');
		for (int i = 0; i < 4; ++i)
		{
			Out[i] = (char)(((uint32_t)Value >> (8 * i)) & 0xFF);
		}
		return Out;
	}
	// UTF-16 code units of a text given as code units, with the terminator.
	std::string Utf16String(const std::u16string& Text)
	{
		if (Text.empty())
		{
			return Int32(0);
		}
		std::string Out = Int32((int32_t)Text.size() + 1);
		for (char16_t Unit : Text + u'\0')
		{
			Out += (char)(Unit & 0xFF);
			Out += (char)(Unit >> 8);
		}
		return Out;
	}
	std::string Head(uint32_t Number, const std::string& Guid, uint8_t ParamNum)
	{
		return Int32((int32_t)Number) + Guid + std::string(1, (char)ParamNum) + std::string(3, '\0');
	}

	std::string FromHex(const std::string& Hex)
	{
		std::string Out;
		for (size_t i = 0; i + 1 < Hex.size(); i += 2)
		{
			Out += (char)std::stoi(Hex.substr(i, 2), nullptr, 16);
		}
		return Out;
	}
	std::string ToHex(const std::string& Bytes)
	{
		static const char* Digits = "0123456789abcdef";
		std::string Out;
		for (unsigned char Byte : Bytes)
		{
			Out += Digits[Byte >> 4];
			Out += Digits[Byte & 15];
		}
		return Out;
	}
	std::string GuidBytes(const FGuid& Guid)
	{
		return Int32((int32_t)Guid.A) + Int32((int32_t)Guid.B) + Int32((int32_t)Guid.C) + Int32((int32_t)Guid.D);
	}

	// The Python peer as a process: started on free ports, stopped with SIGTERM.
	class FIndependentPeer
	{
	public:
		FIndependentPeer(const fs::path& Folder, const std::string& UserJson, const std::string& SecretKey, bool bPackageLayer, const std::string& Version = "1.0.1")
			: Record(Folder / "peer-record.txt")
			, Ports(Folder / "peer-ports.json")
		{
			std::vector<std::string> Args = {VESK_PYTHON3, std::string(VESK_REPO_DIR) + "/Tests/EndToEnd/IndependentPeer/independent_peer.py", "--port", "0", "--chat-port", "0",
				"--record", Record.string(), "--ports-file", Ports.string(), "--user-json", UserJson, "--version", Version, "--max-seconds", "600"};
			if (!SecretKey.empty())
			{
				Args.push_back("--secret-key");
				Args.push_back(SecretKey);
			}
			if (bPackageLayer)
			{
				Args.push_back("--package-layer");
			}
			VeskTest::FSpawnOptions Options;
			Options.StdoutFile = (Folder / "peer.out").string();
			Pid = VeskTest::Spawn(Args, Options);
			if (Pid > 0 && WaitFor([&] { return fs::exists(Ports); }))
			{
				const nlohmann::json Read = nlohmann::json::parse(ZARUDriverTest::ReadFile(Ports), nullptr, false);
				AccountPort = Read.value("account", 0);
				ChatPort = Read.value("chat", 0);
			}
		}
		~FIndependentPeer() { Stop(); }

		bool Started() const { return AccountPort > 0 && ChatPort > 0; }

		// SIGTERM: the peer closes its links and ends; its exit code.
		int Stop()
		{
			if (Pid <= 0)
			{
				return ExitCode;
			}
			kill(Pid, SIGTERM);
			int Status = 0;
			waitpid(Pid, &Status, 0);
			Pid = -1;
			ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
			return ExitCode;
		}

		std::vector<std::string> Lines() const
		{
			std::vector<std::string> Out;
			std::ifstream In(Record);
			for (std::string Line; std::getline(In, Line);)
			{
				Out.push_back(Line);
			}
			return Out;
		}
		// The bytes of every line that starts with Prefix and a blank.
		std::vector<std::string> Recorded(const std::string& Prefix) const
		{
			std::vector<std::string> Out;
			for (const std::string& Line : Lines())
			{
				if (Line.rfind(Prefix + " ", 0) == 0)
				{
					Out.push_back(FromHex(Line.substr(Prefix.size() + 1)));
				}
			}
			return Out;
		}
		int Count(const std::string& Line) const
		{
			int N = 0;
			for (const std::string& Found : Lines())
			{
				N += Found == Line;
			}
			return N;
		}
		bool Has(const std::string& Line) const { return Count(Line) > 0; }

		int AccountPort = 0;
		int ChatPort = 0;

	private:
		fs::path Record;
		fs::path Ports;
		pid_t Pid = -1;
		int ExitCode = -1;
	};

	fs::path MakeFolder()
	{
		char Template[] = "/tmp/vesk-independent-peer-XXXXXX";
		const char* Made = mkdtemp(Template);
		return Made != nullptr ? fs::path(Made) : fs::path();
	}

	const char* const UserJson = R"({"UserID": 48213, "Email": "peer@example.test", "Name": "Independent Peer", "URL": "", "CRC": "c0ffee-7"})";
}

// Our net channel as the client, in this process, against the peer: the
// handshake, heartbeats, message 0 from our writer, the login answer through
// our reader, and the Close; with and without scrambling and package layer.
// The password and the user record are longer than one fragment of the package
// layer, so both directions travel in several fragments.
TEST(IndependentPeer, OurLinkAndThePeerAgreeOnTheHandshakeTheLoginAndItsAnswer)
{
	struct FCase
	{
		const char* SecretKey;
		bool bPackageLayer;
	};
	const FCase Cases[] = {{"", false}, {"Sch\xc3\xbcssel-42", false}, {"", true}, {"Sch\xc3\xbcssel-42", true}};
	std::u16string Password = u"P\u00e4ss w\u00f6rd-\u20ac9 ";
	while (Password.size() < 700)
	{
		Password += Password;
	}
	const std::string LongName(1500, 'n');
	const std::string User = R"({"UserID": 48213, "CRC": "c0ffee-7", "Name": ")" + LongName + R"("})";
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(std::string("SecretKey=") + Case.SecretKey + (Case.bPackageLayer ? ", package layer" : ", no package layer"));
		const fs::path Folder = MakeFolder();
		ASSERT_FALSE(Folder.empty());
		FIndependentPeer Peer(Folder, User, Case.SecretKey, Case.bPackageLayer);
		ASSERT_TRUE(Peer.Started());

		std::ofstream(Folder / "VeskNetConfig.ini") << "[VeskNetConfig]\r\nbSlidingWindow=" << (Case.bPackageLayer ? 1 : 0) << "\r\nHeartBeatTimeTnterval=0.05\r\nSecretKey=" << Case.SecretKey << "\r\n";
		FVeskNetGlobalInfo::Destroy();
		FVeskNetGlobalInfo::Get()->Init(UTF8_TO_TCHAR((Folder / "VeskNetConfig.ini").string().c_str()));
		FVeskUDPManage* Client = static_cast<FVeskUDPManage*>(CreateManage(EVeskNetLinkState::LINKSTATE_CONNET, EVeskSocketType::VESKSOCKETTYPE_UDP));
		bool bJoined = false;
		Client->NetErrorDelegate.BindLambda([&](EVeskNetErrorType Type, const FString&) { bJoined |= Type == EVeskNetErrorType::HAND_SHAKE_SUCCESS; });
		ASSERT_TRUE(Client->Init(FString(TEXT("127.0.0.1")), (uint32)Peer.AccountPort));
		std::vector<TArray<uint8>> Answers;
		Client->GetController()->RecvDelegate.AddLambda([&](uint32 Number, FVeskChannel* Channel) {
			TArray<uint8> Bytes;
			if (Number == ZARURemote::VP_LoginResponses && Channel->Receive(Bytes))
			{
				Answers.push_back(Bytes);
			}
		});
		FRealTimeTicker Ticker(Client);
		auto Tick = [&](const std::function<bool()>& Done) {
			return WaitFor([&] {
				Ticker();
				return Done();
			});
		};
		ASSERT_TRUE(Tick([&] { return bJoined; }));
		const std::string Guid = GuidBytes(Client->GetChannel()->GetGuid());
		ASSERT_TRUE(Tick([&] { return Peer.Has("join account " + ToHex(Guid)); }));
		// The peer hears the heartbeats of a joined link.
		ASSERT_TRUE(Tick([&] { return Peer.Count("heartbeat account") >= 2; }));

		FString PasswordText;
		for (char16_t Unit : Password)
		{
			PasswordText.AppendChar((TCHAR)Unit);
		}
		Client->GetChannel()->Send(ZARURemote::WriteLoginRequest(Client->GetChannel()->GetGuid(), FString(TEXT("peer-user")), PasswordText), false);
		ASSERT_TRUE(Tick([&] { return !Answers.empty(); }));
		const std::vector<std::string> Logins = Peer.Recorded("account");
		ASSERT_EQ(Logins.size(), 1u);
		EXPECT_EQ(ToHex(Logins[0]), ToHex(Head(0, Guid, 2) + Utf16String(u"peer-user") + Utf16String(Password)));

		// The peer's answer through our reader: the user record and its chat server.
		ASSERT_EQ(Answers.size(), 1u);
		ZARURemote::FLoginResponse Login = ZARURemote::ReadLoginResponse(Answers[0]);
		ASSERT_TRUE(Login.bComplete);
		EXPECT_EQ(Login.LoginType, ELoginType::LOGIN_SUCCESS);
		FServerUserData UserData;
		ServerCommon::JsonToUserData(Login.UserJson, UserData);
		EXPECT_EQ(UserData.UserID, 48213);
		EXPECT_EQ(UserData.CRC, TEXT("c0ffee-7"));
		EXPECT_EQ(UserData.UserLogin, TEXT("peer-user"));
		EXPECT_EQ(UserData.Name, FString(UTF8_TO_TCHAR(LongName.c_str())));
		EXPECT_EQ(Login.Gate.GateIndex, 0);
		EXPECT_EQ(Login.Gate.GateAddress.IP, 0x7F000001u);
		EXPECT_EQ(Login.Gate.GateAddress.Port, (uint32)Peer.ChatPort);

		// Closing our side tells the peer.
		DestroyManage(Client);
		CollectGarbage();
		EXPECT_TRUE(WaitFor([&] { return Peer.Has("close account"); }));
		EXPECT_EQ(Peer.Stop(), 0);
		FVeskNetGlobalInfo::Destroy();
		fs::remove_all(Folder);
	}
}

// The staged client driven like a user: it logs in at the peer's account
// server, opens the hall and links to the peer's chat server, which must get
// message 9 with the user record of the login answer.
// A peer of another version refuses the Hello with its text, which our link
// reports as a failed handshake; nothing joins.
TEST(IndependentPeer, APeerOfAnotherVersionRefusesTheLinkWithItsText)
{
	const fs::path Folder = MakeFolder();
	ASSERT_FALSE(Folder.empty());
	FIndependentPeer Peer(Folder, UserJson, std::string(), true, "2.0.0");
	ASSERT_TRUE(Peer.Started());
	std::ofstream(Folder / "VeskNetConfig.ini") << "[VeskNetConfig]\r\nVersion=1.0.1\r\n";
	FVeskNetGlobalInfo::Destroy();
	FVeskNetGlobalInfo::Get()->Init(UTF8_TO_TCHAR((Folder / "VeskNetConfig.ini").string().c_str()));
	FVeskUDPManage* Client = static_cast<FVeskUDPManage*>(CreateManage(EVeskNetLinkState::LINKSTATE_CONNET, EVeskSocketType::VESKSOCKETTYPE_UDP));
	std::vector<std::pair<EVeskNetErrorType, FString>> Notes;
	Client->NetErrorDelegate.BindLambda([&](EVeskNetErrorType Type, const FString& Text) { Notes.emplace_back(Type, Text); });
	ASSERT_TRUE(Client->Init(FString(TEXT("127.0.0.1")), (uint32)Peer.AccountPort));
	FRealTimeTicker Ticker(Client);
	ASSERT_TRUE(WaitFor([&] {
		Ticker();
		return !Notes.empty();
	}));
	EXPECT_EQ(Notes[0].first, EVeskNetErrorType::HAND_SHAKE_FAIL);
	EXPECT_EQ(Notes[0].second, TEXT("The server version is [2.0.0] ,current client version is [1.0.1]"));
	EXPECT_NE(Client->MainConnetion->LinkType, EVeskConnetionLinkType::LINK_JOIN);
	DestroyManage(Client);
	CollectGarbage();
	EXPECT_EQ(Peer.Stop(), 0);
	EXPECT_TRUE(Peer.Recorded("join account").empty());
	FVeskNetGlobalInfo::Destroy();
	fs::remove_all(Folder);
}

// Once with the package layer off, once on as the client's defaults have it.
class IndependentPeerStaged : public ::testing::TestWithParam<bool>
{
};

TEST_P(IndependentPeerStaged, TheStagedClientLogsInAndIdentifiesItselfToTheChatServerByteForByte)
{
	const bool bPackageLayer = GetParam();
	const std::string SecretKey = "e2e-key";
	ZARUDriverTest::FDriverRun Run(VESK_CLIENT_STAGE_DIR);
	FIndependentPeer Peer(Run.Root, UserJson, SecretKey, bPackageLayer);
	ASSERT_TRUE(Peer.Started());
	std::ofstream(Run.Project / "VeskNetConfig.ini") << "[VeskNetConfig]\r\nURL=127.0.0.1\r\nPort=" << Peer.AccountPort << "\r\nbSlidingWindow=" << (bPackageLayer ? 1 : 0) << "\r\nSecretKey=" << SecretKey << "\r\n";

	const ZARUDriverTest::FDriverResult Result = Run.Run(
		"login peer-user Secret-Pass-77\n"
		"wait-screen UI_ChatMain\n"
		"wait 5\n"
		"quit\n");
	EXPECT_EQ(Peer.Stop(), 0);
	ASSERT_EQ(Result.ExitCode, 0) << Result.Out << Result.Err;
	std::string Lines;
	for (const std::string& Line : Peer.Lines())
	{
		Lines += Line + "\n";
	}

	// Each link joined once, with the GUID of the client's main channel.
	const std::vector<std::string> AccountJoins = Peer.Recorded("join account");
	const std::vector<std::string> ChatJoins = Peer.Recorded("join chat");
	ASSERT_EQ(AccountJoins.size(), 1u) << Lines;
	ASSERT_EQ(ChatJoins.size(), 1u) << Lines;
	EXPECT_NE(AccountJoins[0], ChatJoins[0]) << "a new link has a new channel";
	EXPECT_TRUE(Peer.Has("close account")) << "the account link is closed after the login" << Lines;

	const std::vector<std::string> Logins = Peer.Recorded("account");
	ASSERT_EQ(Logins.size(), 1u) << Lines;
	EXPECT_EQ(ToHex(Logins[0]), ToHex(Head(0, AccountJoins[0], 2) + Utf16String(u"peer-user") + Utf16String(u"Secret-Pass-77")));

	const std::vector<std::string> Verifications = Peer.Recorded("chat");
	ASSERT_EQ(Verifications.size(), 1u) << Lines;
	EXPECT_EQ(ToHex(Verifications[0]), ToHex(Head(9, ChatJoins[0], 2) + Int32(48213) + Utf16String(u"c0ffee-7")));
}

INSTANTIATE_TEST_SUITE_P(PackageLayer, IndependentPeerStaged, ::testing::Values(false, true), [](const ::testing::TestParamInfo<bool>& Info) { return Info.param ? std::string("On") : std::string("Off"); });
