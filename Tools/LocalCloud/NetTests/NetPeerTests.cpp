// The account server and the chat server of the local cloud, reached by a
// peer on our net channel over real UDP on 127.0.0.1. The messages are written
// and read here byte by byte, independently of the servers' own writers.
#include "LocalCloudProcess.h"

#include "Channel/VeskChannel.h"
#include "CoreMinimal.h"
#include "HAL/PlatformProcess.h"
#include "Manage/VeskNetManage.h"
#include "UObject/VeskController.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using LocalCloud::FLocalCloudProcess;
using Json = nlohmann::json;

namespace
{
	// Used only to make the stored hash. The tests spell the same password again as UTF-16
	// literals, and one expects its length of 14, so a change here has to be made there too.
	constexpr const char* DemoPassword = "vesk-demo-2026";

	// Little-endian message bytes as the tables give them.
	struct FBytes
	{
		std::vector<uint8> Data;
		// Low byte first, whatever the machine's order: 1033 (0x409) becomes 09 04 00 00.
		void U32(uint32 V) { for (int i = 0; i < 4; ++i) Data.push_back((uint8)(V >> (8 * i))); }
		void U8(uint8 V) { Data.push_back(V); }
		// The count is in UTF-16 units and includes the closing zero unit, so "demo" is a 5 and
		// then 10 bytes. An empty string is the count 0 alone, without a terminator.
		void Str(const std::u16string& S)
		{
			if (S.empty())
			{
				U32(0);
				return;
			}
			U32((uint32)S.size() + 1);
			for (char16_t C : S)
			{
				Data.push_back((uint8)C);
				Data.push_back((uint8)(C >> 8));
			}
			Data.push_back(0);
			Data.push_back(0);
		}
		// The head is 24 bytes: 4 for the number, 16 for the channel's GUID, 1 for the parameter
		// count and 3 zeros. FReader starts at the same offset, so both change together.
		void Head(uint32 Number, const FGuid& Channel, uint8 ParamNum)
		{
			U32(Number);
			U32(Channel.A);
			U32(Channel.B);
			U32(Channel.C);
			U32(Channel.D);
			U8(ParamNum);
			U8(0);
			U8(0);
			U8(0);
		}
	};

	struct FReader
	{
		// A reference, not a copy: the message has to outlive the reader.
		const std::vector<uint8>& Data;
		size_t Pos = 24;
		// Stays set once a read ran past the end. Failed reads give 0 or an empty string, so a
		// test can read a whole message and check this once at the end.
		bool bShort = false;
		// Only checks that N bytes are left; the callers move Pos.
		bool Need(size_t N)
		{
			if (Pos + N > Data.size())
			{
				bShort = true;
				return false;
			}
			return true;
		}
		uint32 U32()
		{
			if (!Need(4)) return 0;
			uint32 V = 0;
			for (int i = 0; i < 4; ++i) V |= (uint32)Data[Pos + i] << (8 * i);
			Pos += 4;
			return V;
		}
		uint8 U8() { return Need(1) ? Data[Pos++] : 0; }
		std::string Str()
		{
			const int32 Count = (int32)U32();
			if (Count <= 0 || !Need((size_t)Count * 2)) return std::string();
			std::u16string S;
			// Stops one unit early to leave the terminator out of the text, while Pos below moves
			// past it as well.
			for (int32 i = 0; i + 1 < Count; ++i) S.push_back((char16_t)(Data[Pos + 2 * i] | (Data[Pos + 2 * i + 1] << 8)));
			Pos += (size_t)Count * 2;
			return VeskStringToUtf8(FString(S.c_str()));
		}
	};

	struct FReceived
	{
		uint32 Number = 0;
		// The whole message, head included; empty when the channel had no data to hand over.
		std::vector<uint8> Bytes;
	};

	// A connecting peer on our net channel, ticked by the test.
	class FTestPeer
	{
	public:
		// Peers are locals of the test bodies, so they are gone before TearDown stops the cloud.
		~FTestPeer() { DestroyManage(Manage); }

		bool Connect(int Port)
		{
			Manage = CreateManage(EVeskNetLinkState::LINKSTATE_CONNET, EVeskSocketType::VESKSOCKETTYPE_UDP);
			// Bound before Init, so that no handshake event can be missed. The lambda holds this,
			// so the peer must stay where it is.
			Manage->NetErrorDelegate.BindLambda([this](EVeskNetErrorType Type, const FString&) {
				if (Type == HAND_SHAKE_SUCCESS)
				{
					bJoined = true;
				}
			});
			// The handshake moves on only while Pump ticks, and Pump is not entered when Init
			// fails.
			return Manage->Init(FString(TEXT("127.0.0.1")), (uint32)Port) && Pump([this] { return bJoined; });
		}

		void Send(const FBytes& Message)
		{
			TArray<uint8> Bytes;
			Bytes.Append(Message.Data.data(), (int32)Message.Data.size());
			Manage->GetChannel()->Send(Bytes);
		}

		FGuid Channel() const { return Manage->GetChannel()->GetGuid(); }

		// Ticks until Done holds (the servers answer within milliseconds; the
		// bound only keeps a broken build from hanging).
		bool Pump(const std::function<bool()>& Done, double Seconds = 30.0)
		{
			const auto End = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
			// Done is asked before the first tick, so a condition that already holds returns at
			// once. A message left from an earlier request would satisfy it, which is why the
			// tests clear Received.
			while (!Done())
			{
				if (std::chrono::steady_clock::now() > End)
				{
					return false;
				}
				FPlatformProcess::Sleep(0.001f);
				Manage->Tick(0.001f);
				// Repeated after each tick, as the controller may appear only during one.
				Bind();
			}
			return true;
		}

		// The first received message with this number, waiting for it.
		const FReceived* WaitFor(uint32 Number)
		{
			// Points into Received: use it before the next Pump or clear, which can move or
			// destroy the element. It stays null when the number did not come within Pump's 30
			// seconds.
			const FReceived* Found = nullptr;
			Pump([&] {
				for (const FReceived& Item : Received)
				{
					if (Item.Number == Number)
					{
						Found = &Item;
					}
				}
				return Found != nullptr;
			});
			return Found;
		}

		// In order of arrival; the tests check that order by index.
		std::vector<FReceived> Received;

	private:
		void Bind()
		{
			UVeskController* Controller = Manage->GetController();
			// AddLambda adds a handler each time, so binding one controller twice would record
			// each message twice.
			if (Controller == nullptr || Controller == BoundTo)
			{
				return;
			}
			BoundTo = Controller;
			Controller->RecvDelegate.AddLambda([this](uint32 Number, FVeskChannel* InChannel) {
				TArray<uint8> Bytes;
				FReceived Item;
				// The number is kept even when no data can be read, so a test can still wait for a
				// message without content.
				Item.Number = Number;
				if (InChannel != nullptr && InChannel->Receive(Bytes))
				{
					Item.Bytes.assign(Bytes.GetData(), Bytes.GetData() + Bytes.Num());
				}
				Received.push_back(std::move(Item));
			});
		}

		FVeskNetManage* Manage = nullptr;
		UVeskController* BoundTo = nullptr;
		bool bJoined = false;
	};

	// PBKDF2 with HMAC-SHA256 over the salt's bytes, as 64 hex digits. The 1000 rounds have to
	// match "iterations" in Config, or the right password would be refused.
	std::string Hash(const std::string& Password, const std::string& SaltHex)
	{
		std::vector<unsigned char> Salt;
		for (size_t i = 0; i + 1 < SaltHex.size(); i += 2)
		{
			Salt.push_back((unsigned char)std::stoi(SaltHex.substr(i, 2), nullptr, 16));
		}
		unsigned char Digest[32];
		PKCS5_PBKDF2_HMAC(Password.data(), (int)Password.size(), Salt.data(), (int)Salt.size(), 1000, EVP_sha256(), 32, Digest);
		// Room for 64 digits and a zero; each snprintf writes its own zero, which the next pair
		// overwrites.
		char Hex[65];
		for (int i = 0; i < 32; ++i) std::snprintf(Hex + 2 * i, 3, "%02x", Digest[i]);
		return Hex;
	}

	// The process id keeps simultaneous runs apart. The tests of one process share the path, so
	// TearDown removes the file.
	std::string LogPath()
	{
		return "/tmp/localcloud-net-" + std::to_string(getpid()) + ".log";
	}

	// The services refer to each other by name: account to chatserver, chatserver to chat and
	// speech. The tests use the same names for ports, records and scripts. The salt is written
	// twice and must be the same in both places.
	std::string Config()
	{
		const Json Users = {
			{{"account", "demo"}, {"salt", "00112233445566778899aabbccddeeff"}, {"iterations", 1000}, {"hash", Hash(DemoPassword, "00112233445566778899aabbccddeeff")},
			 {"user_id", 1001}, {"name", "Demo User"}, {"email", "demo@localcloud.invalid"}, {"url", ""}, {"user_login", "demo"}},
		};
		const Json Services = {
			{"chat", {{"kind", "chat"}}},
			{"speech", {{"kind", "speech"}}},
			{"chatserver", {{"kind", "chat_server"}, {"chat_service", "chat"}, {"speech_service", "speech"}}},
			{"account", {{"kind", "account_server"}, {"users", Users}, {"chat_server", "chatserver"}, {"log_file", LogPath()}}},
		};
		return Json{{"services", Services}}.dump();
	}

	// Message 0 with two strings, account first; message 1 answers it.
	FBytes LoginRequest(const FGuid& Channel, const std::u16string& Account, const std::u16string& Password)
	{
		FBytes Message;
		Message.Head(0, Channel, 2);
		Message.Str(Account);
		Message.Str(Password);
		return Message;
	}

	struct FLoginAnswer
	{
		bool bArrived = false;
		// No type that the tests expect, so a login without an answer cannot pass for a result.
		uint8 Type = 255;
		std::string UserJson;
		int32 GateIndex = 0;
		uint32 IP = 0;
		uint32 Port = 0;
		bool bShort = false;
	};

	FLoginAnswer Login(FTestPeer& Peer, const std::u16string& Account, const std::u16string& Password)
	{
		// Without this, WaitFor(1) would return at once with the answer to an earlier login.
		Peer.Received.clear();
		Peer.Send(LoginRequest(Peer.Channel(), Account, Password));
		FLoginAnswer Answer;
		const FReceived* Message = Peer.WaitFor(1);
		if (Message == nullptr)
		{
			return Answer;
		}
		Answer.bArrived = true;
		FReader Reader{Message->Bytes};
		Answer.Type = Reader.U8();
		Answer.UserJson = Reader.Str();
		Answer.GateIndex = (int32)Reader.U32();
		Answer.IP = Reader.U32();
		Answer.Port = Reader.U32();
		// The last 16 bytes are only checked for being there, so bShort speaks for the whole
		// answer.
		Reader.Need(16);
		Answer.bShort = Reader.bShort;
		return Answer;
	}

	class LocalCloudNetPeers : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(Cloud.Start(Config())) << Cloud.Error();
		}

		void TearDown() override
		{
			Cloud.Stop();
			std::remove(LogPath().c_str());
		}

		FLocalCloudProcess Cloud;
	};
}

TEST_F(LocalCloudNetPeers, EveryLoginResultCanBeHadAndThePasswordIsNeverRecorded)
{
	FTestPeer Peer;
	ASSERT_TRUE(Peer.Connect(Cloud.Port("account")));

	struct FCase
	{
		const char* Name;
		const char* Script;
		std::u16string Account;
		std::u16string Password;
		uint8 Type;
		int32 GateIndex;
		int32 UserID;
	};
	// The scripted types 0 and 4 to 7 go with a wrong password, so the expected type can only come
	// from the script. The last two rows log in properly and script just the user or the chat
	// server away.
	const FCase Cases[] = {
		{"success", "[]", u"demo", u"vesk-demo-2026", 1, 0, 1001},
		{"unknown account", "[]", u"nobody", u"vesk-demo-2026", 2, 0, 0},
		{"wrong password", "[]", u"demo", u"vesk-demo-2027", 3, 0, 0},
		{"scripted 0", R"([{"service":"account","method":"NET","path":"0","action":"status","login":0}])", u"demo", u"x", 0, 0, 0},
		{"scripted 4", R"([{"service":"account","method":"NET","path":"0","action":"status","login":4}])", u"demo", u"x", 4, 0, 0},
		{"scripted 5", R"([{"service":"account","method":"NET","path":"0","action":"status","login":5}])", u"demo", u"x", 5, 0, 0},
		{"scripted 6", R"([{"service":"account","method":"NET","path":"0","action":"status","login":6}])", u"demo", u"x", 6, 0, 0},
		{"scripted 7", R"([{"service":"account","method":"NET","path":"0","action":"status","login":7}])", u"demo", u"x", 7, 0, 0},
		{"no user data", R"([{"service":"account","method":"NET","path":"0","action":"status","login":1,"user_id":-1}])", u"demo", u"vesk-demo-2026", 1, 0, -1},
		{"no free chat server", R"([{"service":"account","method":"NET","path":"0","action":"status","login":1,"gate_index":-1}])", u"demo", u"vesk-demo-2026", 1, -1, 1001},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		ASSERT_TRUE(Cloud.SetScript(Case.Script));
		const FLoginAnswer Answer = Login(Peer, Case.Account, Case.Password);
		ASSERT_TRUE(Answer.bArrived);
		EXPECT_FALSE(Answer.bShort);
		EXPECT_EQ(Answer.Type, Case.Type);
		const Json User = Json::parse(Answer.UserJson, nullptr, false);
		ASSERT_TRUE(User.is_object()) << Answer.UserJson;
		// The default is no expected id, so an answer without UserID fails even where 0 or -1 is
		// expected.
		EXPECT_EQ(User.value("UserID", 12345), Case.UserID);
		if (Case.Type == 1)
		{
			EXPECT_EQ(Answer.GateIndex, Case.GateIndex);
			EXPECT_EQ(User.value("CRC", std::string()).size(), 32u);
			if (Case.GateIndex == 0)
			{
				EXPECT_EQ(Answer.IP, 0x7F000001u);
				EXPECT_EQ(Answer.Port, (uint32)Cloud.Port("chatserver"));
			}
		}
		else
		{
			EXPECT_EQ(Answer.GateIndex, 0);
			// The default "x" makes a missing CRC fail; the key has to be there and be empty.
			EXPECT_EQ(User.value("CRC", std::string("x")), "");
		}
	}

	const Json Records = Cloud.Records("account");
	// One record for each login, in order, so record 0 belongs to the "success" case.
	ASSERT_EQ(Records.size(), std::size(Cases));
	EXPECT_EQ(Records[0]["account"], "demo");
	EXPECT_EQ(Records[0]["password_size"], 14);
	const std::string Dumped = Records.dump();
	// The right and the wrong password share this beginning, so one search covers both.
	EXPECT_EQ(Dumped.find("vesk-demo"), std::string::npos);
	std::ifstream Log(LogPath());
	const std::string Logged((std::istreambuf_iterator<char>(Log)), std::istreambuf_iterator<char>());
	// Shows that the log was written and read; otherwise the search below would also pass on a
	// missing file.
	EXPECT_NE(Logged.find("[Join]"), std::string::npos);
	EXPECT_EQ(Logged.find("vesk-demo"), std::string::npos);
}

TEST_F(LocalCloudNetPeers, AShortLoginAnswerARefusalAndAShortRequestCanBeScripted)
{
	FTestPeer Peer;
	ASSERT_TRUE(Peer.Connect(Cloud.Port("account")));

	ASSERT_TRUE(Cloud.SetScript(R"([{"service":"account","method":"NET","path":"0","action":"malformed"}])"));
	const FLoginAnswer Short = Login(Peer, u"demo", u"vesk-demo-2026");
	ASSERT_TRUE(Short.bArrived);
	EXPECT_EQ(Short.Type, 1);
	// The cut answer still starts with a valid type 1, so only the missing rest tells it from a
	// success.
	EXPECT_TRUE(Short.bShort);

	// A refused request gets no answer: the next one's answer is the first to come.
	ASSERT_TRUE(Cloud.SetScript(R"([{"service":"account","method":"NET","path":"0","action":"refuse"}])"));
	Peer.Received.clear();
	Peer.Send(LoginRequest(Peer.Channel(), u"demo", u"vesk-demo-2026"));
	// The login above made record 1, so a second record means the refusal has been applied.
	// Changing the script earlier could let the request be answered.
	ASSERT_TRUE(Peer.Pump([&] { return Cloud.Records("account").size() == 2; }));
	ASSERT_TRUE(Cloud.SetScript("[]"));
	FBytes Cut;
	Cut.Head(0, Peer.Channel(), 2);
	// 40 units would be 80 bytes, but a single one follows.
	Cut.U32(40); // a count far past the data
	Cut.U8('d');
	Peer.Send(Cut);
	const FReceived* Answer = Peer.WaitFor(1);
	ASSERT_NE(Answer, nullptr);
	// Just one message since the clear: the refused request brought none.
	EXPECT_EQ(Peer.Received.size(), 1u);
	FReader Reader{Answer->Bytes};
	EXPECT_EQ(Reader.U8(), 7); // LOGIN_ERROR
	const Json Records = Cloud.Records("account");
	ASSERT_EQ(Records.size(), 3u);
	EXPECT_EQ(Records[2]["complete"], false);
}

TEST_F(LocalCloudNetPeers, TheChatServerVerifiesGivesCredentialsStreamsAnswersAndCanDropTheLink)
{
	FTestPeer Account;
	ASSERT_TRUE(Account.Connect(Cloud.Port("account")));
	// Supplies what the chat peers below need: the chat server's port, the UserID and the CRC.
	const FLoginAnswer Login1 = Login(Account, u"demo", u"vesk-demo-2026");
	ASSERT_EQ(Login1.Type, 1);
	const Json User = Json::parse(Login1.UserJson);

	// A chat request before verification is refused with a text and a failed end.
	{
		FTestPeer Chat;
		ASSERT_TRUE(Chat.Connect((int)Login1.Port));
		FBytes Ask;
		Ask.Head(4, Chat.Channel(), 4);
		Ask.U32(1);
		Ask.U8(4);
		Ask.U8(0);
		Ask.Str(u"{\"model\":\"gpt-3.5-turbo\",\"messages\":[{\"role\":\"user\",\"content\":\"Hello\"}]}");
		Chat.Send(Ask);
		const FReceived* End = Chat.WaitFor(6);
		ASSERT_NE(End, nullptr);
		FReader Reader{End->Bytes};
		EXPECT_EQ(Reader.U8(), 0);
		EXPECT_EQ(Reader.U32(), 401u);
		ASSERT_FALSE(Chat.Received.empty());
		EXPECT_EQ(Chat.Received[0].Number, 8u);
	}

	// A wrong CRC: 8, then 11, then the link is closed.
	{
		FTestPeer Chat;
		ASSERT_TRUE(Chat.Connect((int)Login1.Port));
		FBytes Verify;
		Verify.Head(9, Chat.Channel(), 2);
		Verify.U32((uint32)User["UserID"].get<int32>());
		// The right length of 32 characters, so only the value is wrong.
		Verify.Str(u"00000000000000000000000000000000");
		Chat.Send(Verify);
		// Waiting for the close first means that what came before it is already in Received, and
		// its order can be checked.
		ASSERT_NE(Chat.WaitFor(1033), nullptr);
		ASSERT_GE(Chat.Received.size(), 3u);
		EXPECT_EQ(Chat.Received[0].Number, 8u);
		EXPECT_EQ(Chat.Received[1].Number, 11u);
	}

	FTestPeer Chat;
	ASSERT_TRUE(Chat.Connect((int)Login1.Port));
	FBytes Verify;
	Verify.Head(9, Chat.Channel(), 2);
	Verify.U32((uint32)User["UserID"].get<int32>());
	const std::string CRC = User["CRC"];
	// The CRC is widened character by character, which holds for plain ASCII.
	Verify.Str(std::u16string(CRC.begin(), CRC.end()));
	Chat.Send(Verify);
	const FReceived* Credentials = Chat.WaitFor(10);
	ASSERT_NE(Credentials, nullptr);
	{
		FReader Reader{Credentials->Bytes};
		EXPECT_EQ((int32)Reader.U32(), 0);
		EXPECT_FALSE(Reader.Str().empty());
		EXPECT_EQ(Reader.Str(), "localcloud-appkey");
		EXPECT_GT((int32)Reader.U32(), 0);
		EXPECT_FALSE(Reader.bShort);
	}

	// Nothing runs: 13 is answered with 14 {0}.
	FBytes Cancel;
	Cancel.Head(13, Chat.Channel(), 0);
	Chat.Send(Cancel);
	const FReceived* Cancelled = Chat.WaitFor(14);
	ASSERT_NE(Cancelled, nullptr);
	EXPECT_EQ(FReader{Cancelled->Bytes}.U8(), 0);

	// Leaves only this request's messages for the wait and for the loop over the pieces.
	Chat.Received.clear();
	FBytes Ask;
	Ask.Head(4, Chat.Channel(), 4);
	Ask.U32(1);
	Ask.U8(4);
	Ask.U8(0);
	Ask.Str(u"{\"model\":\"gpt-3.5-turbo\",\"messages\":[{\"role\":\"user\",\"content\":\"Tell me about the sea.\"}]}");
	Chat.Send(Ask);
	const FReceived* End = Chat.WaitFor(6);
	ASSERT_NE(End, nullptr);
	std::string Streamed;
	int Pieces = 0;
	for (const FReceived& Item : Chat.Received)
	{
		if (Item.Number == 5)
		{
			FReader Reader{Item.Bytes};
			EXPECT_EQ(Reader.U8(), 0);
			Streamed += Reader.Str();
			// These two numbers are not compared, but reading them lets bShort cover the whole
			// piece.
			Reader.U32();
			Reader.U32();
			EXPECT_FALSE(Reader.bShort);
			++Pieces;
		}
	}
	// More than one piece shows that the text was streamed, not sent in one go.
	EXPECT_GT(Pieces, 1);
	FReader Reader{End->Bytes};
	EXPECT_EQ(Reader.U8(), 0);
	EXPECT_EQ(Reader.U32(), 200u);
	// The end message repeats the full text, which must equal the pieces joined in order of
	// arrival.
	EXPECT_EQ(Reader.Str(), Streamed);
	EXPECT_EQ(Reader.U8(), 1);
	EXPECT_FALSE(Reader.bShort);
	const Json ChatRecords = Cloud.Records("chat");
	ASSERT_FALSE(ChatRecords.empty());
	EXPECT_EQ(ChatRecords.back()["path"], "/v1/chat/completions");

	// A dropped chat link: the server closes it on the next request.
	ASSERT_TRUE(Cloud.SetScript(R"([{"service":"chatserver","method":"NET","path":"4","action":"refuse"}])"));
	Chat.Received.clear();
	Chat.Send(Ask);
	ASSERT_NE(Chat.WaitFor(1033), nullptr);
	// Only the close itself came, so the request got no answer before it.
	EXPECT_EQ(Chat.Received.size(), 1u);

	const Json Records = Cloud.Records("chatserver");
	int Verifications = 0;
	for (const Json& Record : Records)
	{
		Verifications += Record["message"] == 9 ? 1 : 0;
	}
	// The wrong CRC and the right one; the first chat peer never sent a message 9.
	EXPECT_EQ(Verifications, 2);
}
