// "account_server": the account server as a net channel peer. Message 0
// {account, password} is checked against the user table (salted PBKDF2-SHA256
// hashes) and answered with message 1 {ELoginType, user record JSON, 28-byte
// chat server record}. Config entry:
//   {"kind": "account_server", "port": 11223, "users_file": "<path>" or "users": [...],
//    "chat_server": "<instance name of the chat server>"}
// A user: {"account", "salt" (hex), "iterations", "hash" (hex), "user_id", "name",
//   "email", "url", "user_login"}. Without a running chat server the record's
// GateIndex is -1. Failure script, method "NET", path "0":
//   "status" with "login": answer with that login result (1 also for an unknown
//     account); optional "user_id" and "gate_index" replace the record's values;
//   "malformed": a message 1 cut short inside its user record; "refuse": no answer.
#include "Host.h"
#include "Net/NetPeer.h"

#include "MirevoCommon.h"
#include "ServerCommon.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fstream>

namespace LocalCloud
{
	namespace
	{
		// Checks account and password of a login message against a table of users and answers with
		// the result, the user's record and the address of the chat server. The constructor fills
		// the table from the config or a users file; what goes wrong with that file is kept in
		// BadTable until Start, which then does not open the port. OnMessage records each request,
		// lets the failure script step in, checks the password and sends the reply. A successful
		// login also registers the user id with a fresh random CRC in FAccountDirectory, where the
		// chat server looks the pair up when the client connects there.
		struct FUser
		{
			std::string Account;
			std::vector<unsigned char> Salt;
			std::string Hash;
			int Iterations = 10000;
			FServerUserData Data;
		};

		// Works on pairs of digits; a single digit left at the end is dropped, so "abc" gives the
		// one byte 0xAB.
		std::vector<unsigned char> FromHex(const std::string& Hex)
		{
			std::vector<unsigned char> Out;
			for (size_t i = 0; i + 1 < Hex.size(); i += 2)
			{
				Out.push_back((unsigned char)std::stoi(Hex.substr(i, 2), nullptr, 16));
			}
			return Out;
		}

		// The digits are lower case, and OnMessage compares hashes as text, so the "hash" of a
		// user must be written in lower case too.
		std::string ToHex(const unsigned char* Data, size_t Size)
		{
			static const char* Digits = "0123456789abcdef";
			std::string Out;
			for (size_t i = 0; i < Size; ++i)
			{
				Out += Digits[Data[i] >> 4];
				Out += Digits[Data[i] & 15];
			}
			return Out;
		}

		// Gives the 32-byte digest as 64 hex digits, or an empty string when OpenSSL reports a
		// failure.
		std::string HashPassword(const std::string& Password, const std::vector<unsigned char>& Salt, int Iterations)
		{
			unsigned char Digest[32];
			if (PKCS5_PBKDF2_HMAC(Password.data(), (int)Password.size(), Salt.data(), (int)Salt.size(), Iterations, EVP_sha256(), sizeof(Digest), Digest) != 1)
			{
				return std::string();
			}
			return ToHex(Digest, sizeof(Digest));
		}

		// The table is filled by the constructor and only read afterwards, so OnMessage uses it
		// without a lock.
		class FAccountServer : public IService, public INetPeerHandler
		{
		public:
			explicit FAccountServer(const FServiceContext& Context)
				: Name(Context.Name)
				, Host(Context.Host)
				, LogFile(Context.Config.value("log_file", std::string()))
				, ChatServerName(Context.Config.value("chat_server", std::string()))
			{
				Json Users = Context.Config.value("users", Json::array());
				const std::string File = Context.Config.value("users_file", std::string());
				if (!File.empty())
				{
					// This local Table is the parsed file and hides the member of the same name
					// until the block ends. Parsing does not throw: a file that did not open or is
					// not JSON gives a value that is no object, and is_open then picks the right
					// message.
					std::ifstream In(File);
					const Json Table = Json::parse(In, nullptr, false);
					if (!In.is_open())
					{
						BadTable = "cannot read the users file " + File;
					}
					else if (Table.is_object() && Table.contains("users"))
					{
						// The file's list replaces an inline "users" list; the two are not merged.
						Users = Table["users"];
					}
					else
					{
						BadTable = "the users file " + File + " is not a JSON object with \"users\"";
					}
				}
				for (const Json& Entry : Users)
				{
					if (!Entry.is_object())
					{
						continue;
					}
					FUser User;
					User.Account = Entry.value("account", std::string());
					User.Salt = FromHex(Entry.value("salt", std::string()));
					User.Hash = Entry.value("hash", std::string());
					User.Iterations = Entry.value("iterations", 10000);
					User.Data.UserID = Entry.value("user_id", 0);
					User.Data.Name = FromUtf8(Entry.value("name", std::string()));
					User.Data.Email = FromUtf8(Entry.value("email", std::string()));
					User.Data.URL = FromUtf8(Entry.value("url", std::string()));
					User.Data.UserLogin = FromUtf8(Entry.value("user_login", User.Account));
					if (!User.Account.empty())
					{
						// The key is read before the assignment moves User away. When an account
						// appears twice, the later entry wins.
						Table[User.Account] = std::move(User);
					}
				}
			}

			int Start(int Port) override
			{
				if (!BadTable.empty())
				{
					std::fprintf(stderr, "LocalCloud: %s: %s\n", Name.c_str(), BadTable.c_str());
					return 0;
				}
				return FNetLoop::Get().Open(*this, Port, LogFile);
			}

			void Stop() override
			{
				FNetLoop::Get().Close(*this);
			}

			void OnMessage(FVeskChannel& Channel, uint32 Number, const TArray<uint8>& Message) override
			{
				Json Record = {{"method", "NET"}, {"path", std::to_string(Number)}, {"message", Number}, {"body_size", Message.Num()}};
				// Anything but a login is recorded with its raw bytes and gets no answer.
				if (Number != 0)
				{
					Record["body_base64"] = Base64(Message);
					Host.Records().Add(Name, Record);
					return;
				}
				TArray<uint8> Copy = Message;
				FVeskIOStream Stream(Copy);
				Stream.Seek(24);
				FString Account;
				FString Password;
				Stream >> Account >> Password;
				const bool bComplete = Copy.Num() >= 24 && !Stream.HasError();
				const std::string AccountText = ToUtf8(Account);
				// The password itself is never recorded.
				Record["account"] = AccountText;
				Record["password_size"] = Password.Len();
				Record["complete"] = bComplete;
				// Recorded before the script is asked, so refused and malformed logins show up as
				// well.
				Host.Records().Add(Name, Record);

				const std::optional<FFailureRule> Rule = Host.Script().Find(Name, "NET", "0");
				if (Rule && Rule->Action == EFailureAction::Refuse)
				{
					return;
				}
				if (Rule && Rule->Action == EFailureAction::Malformed)
				{
					FNetMessageWriter Writer(1, Channel.GetGuid(), 3);
					// 40 stands where the length of the user record belongs, but only the 4 bytes
					// of two characters follow, so a reader runs out of data inside the record.
					Writer.Stream << (uint8)ELoginType::LOGIN_SUCCESS << (int32)40;
					const char Partial[] = {'{', 0, '"', 0};
					Writer.Stream.Write(Partial, sizeof(Partial));
					Channel.Send(Writer.Bytes);
					return;
				}

				ELoginType Result = ELoginType::LOGIN_ERROR;
				FServerUserData Data;
				const auto Found = Table.find(AccountText);
				// Comes before the lookup's result is used, because the account text of a cut
				// message may itself be incomplete.
				if (!bComplete)
				{
					Result = ELoginType::LOGIN_ERROR;
				}
				else if (Found == Table.end())
				{
					Result = ELoginType::LOGIN_ACCOUNT_WRONG;
				}
				else if (HashPassword(ToUtf8(Password), Found->second.Salt, Found->second.Iterations) != Found->second.Hash)
				{
					Result = ELoginType::LOGIN_WRONG_PASSWORD;
				}
				else
				{
					Result = ELoginType::LOGIN_SUCCESS;
					Data = Found->second.Data;
				}
				// Applied after the real check, so a scripted success with the right password
				// still carries the user's own record.
				if (Rule && Rule->Action == EFailureAction::Status && Rule->Source.contains("login"))
				{
					Result = (ELoginType)Rule->Source["login"].get<uint8>();
					// A scripted success without a matching login has no record yet; it gets user
					// id 1 and the account text as its login.
					if (Result == ELoginType::LOGIN_SUCCESS && Data.UserLogin.IsEmpty())
					{
						Data.UserID = 1;
						Data.UserLogin = Account;
					}
				}

				FLinkGateStatus Gate;
				if (Result == ELoginType::LOGIN_SUCCESS)
				{
					unsigned char Random[16];
					RAND_bytes(Random, sizeof(Random));
					const std::string CRC = ToHex(Random, sizeof(Random));
					Data.CRC = FromUtf8(CRC);
					if (Rule && Rule->Source.contains("user_id"))
					{
						Data.UserID = Rule->Source["user_id"].get<int32>();
					}
					// Must come after a scripted "user_id" has been applied: the chat server
					// accepts only the registered pair, and the client is sent this same id and
					// CRC.
					FAccountDirectory::Get().Issue(Data.UserID, CRC);
					// Looked up at each login rather than at Start, so the two services need no
					// fixed starting order.
					const int ChatPort = Host.FindPort(ChatServerName);
					Gate.GateIndex = ChatPort > 0 ? 0 : -1;
					if (ChatPort > 0)
					{
						Gate.GateAddress.IP = 0x7F000001u;
						Gate.GateAddress.Port = (uint32)ChatPort;
					}
					if (Rule && Rule->Source.contains("gate_index"))
					{
						Gate.GateIndex = Rule->Source["gate_index"].get<int32>();
					}
				}
				FString UserJson;
				ServerCommon::UserDataToJson(Data, UserJson);
				// The last argument is the count of values streamed below: result, user record and
				// gate.
				FNetMessageWriter Writer(1, Channel.GetGuid(), 3);
				Writer.Stream << (uint8)Result << UserJson << Gate;
				Channel.Send(Writer.Bytes);
			}

		private:
			std::string Name;
			FHost& Host;
			std::string LogFile;
			std::string ChatServerName;
			std::map<std::string, FUser> Table;
			// Why the users file cannot serve; empty when it can.
			std::string BadTable;
		};
	}

	LOCALCLOUD_REGISTER_SERVICE("account_server", [](const FServiceContext& Context) { return std::make_unique<FAccountServer>(Context); });
}
