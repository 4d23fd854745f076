// "chat_server": the chat server as a net channel peer.
//   9 {int32 UserID, FString CRC}: checked against what the account server
//     issued; accepted: message 10 {0, Token, AppKey, ExpireTime} with a token
//     from the speech service's exchange ({-1, "", "", 0} when it refuses);
//     refused: message 8 with the reason, then 11 and the link is closed.
//   4 {int32 chatter, uint8 mode, uint8 command, FString body}: the body goes to
//     the chat service (streamed), every piece back as 5 {command, piece, 0, 0},
//     the end as 6 {command, status, whole text or error body, success}; an
//     image answer as {"Type": the asked response_format, "URL": [addresses of
//     the chat service's /images/<name>?encoding=base64]}; before a
//     verification: 8 and 6 with 401; while one runs: 15 {1};
//     a service that cannot be reached: 15 {0} and 6 {command, 502, text, 0}.
//   13: the running request is cancelled; 14 {1} when there was one, else {0}.
// Config entry: {"kind": "chat_server", "port": 0, "chat_service": "chat",
//   "chat_key": "sk-localcloud", "speech_service": "speech", "access_key_id",
//   "access_key_secret", "app_key"}. LOCALCLOUD_CHAT_URL (http://host:port) and
//   LOCALCLOUD_CHAT_KEY name another OpenAI-compatible service instead.
// Failure script, method "NET", path = message number: "refuse" closes the
// link (a dropped chat link); "status" on 4 answers 6 with that status and "body".
#include <httplib.h>

#include "Host.h"
#include "Net/NetPeer.h"

#include "MirevoCommon.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

namespace LocalCloud
{
	namespace
	{
		// Connects chat clients on a net channel with an HTTP chat service. OnMessage runs on the
		// loop thread, where it reads a message, records it, applies the failure script and hands
		// it to Verify, Chat or the cancel branch. Verify checks the id and CRC issued at login,
		// and chat requests are turned down until that has succeeded. HTTP calls block, so they
		// run on worker threads, which hand their results back through FNetLoop's Post; sessions
		// and channels are touched on the loop alone. Each request has a shared atomic flag that
		// is true while it runs, and clearing it cancels the request.
		struct FSession
		{
			bool bVerified = false;
			std::shared_ptr<std::atomic<bool>> Running;
		};

		// Workers hold a plain this pointer, so the object must outlive them: Stop has to join
		// them before it is destroyed.
		class FChatServer : public IService, public INetPeerHandler
		{
		public:
			explicit FChatServer(const FServiceContext& Context)
				: Name(Context.Name)
				, Host(Context.Host)
				, LogFile(Context.Config.value("log_file", std::string()))
				, ChatService(Context.Config.value("chat_service", std::string("chat")))
				, ChatKey(Context.Config.value("chat_key", std::string("sk-localcloud")))
				, SpeechService(Context.Config.value("speech_service", std::string("speech")))
				, AccessKeyId(Context.Config.value("access_key_id", std::string("localcloud-id")))
				, AccessKeySecret(Context.Config.value("access_key_secret", std::string("localcloud-secret")))
				, AppKey(Context.Config.value("app_key", std::string("localcloud-appkey")))
			{
				if (const char* Url = std::getenv("LOCALCLOUD_CHAT_URL"))
				{
					OutsideChatUrl = Url;
					const char* Key = std::getenv("LOCALCLOUD_CHAT_KEY");
					// An outside service gets its own key or none at all; the config's chat_key is
					// dropped even when LOCALCLOUD_CHAT_KEY is not set.
					ChatKey = Key != nullptr ? Key : "";
				}
			}

			int Start(int Port) override
			{
				return FNetLoop::Get().Open(*this, Port, LogFile);
			}

			// Stops in three steps: clear all flags so that downloads break off, join the workers,
			// close the port. The port comes last because workers may post to the loop for this
			// handler until they are joined.
			void Stop() override
			{
				{
					std::lock_guard<std::mutex> Lock(WorkerMutex);
					// Set under the same lock that Spawn takes, so no worker can be added after
					// the list has been taken for joining.
					bStopping = true;
					for (const std::weak_ptr<std::atomic<bool>>& Flag : Flags)
					{
						// Flags of requests that are long gone no longer lock and are skipped.
						if (std::shared_ptr<std::atomic<bool>> Running = Flag.lock())
						{
							Running->store(false);
						}
					}
				}
				std::vector<std::thread> Joining;
				{
					std::lock_guard<std::mutex> Lock(WorkerMutex);
					// Taken out under the lock but joined without it, so a Spawn on the loop
					// thread is not held up while a worker finishes.
					Joining.swap(Workers);
				}
				for (std::thread& Worker : Joining)
				{
					Worker.join();
				}
				FNetLoop::Get().Close(*this);
			}

			void OnMessage(FVeskChannel& Channel, uint32 Number, const TArray<uint8>& Message) override
			{
				Json Record = {{"method", "NET"}, {"path", std::to_string(Number)}, {"message", Number}, {"body_size", Message.Num()}, {"body_base64", Base64(Message)}};
				TArray<uint8> Copy = Message;
				FVeskIOStream Stream(Copy);
				Stream.Seek(24);
				// The guid is part of the key, so a later link with another guid on the same
				// channel object gets a session of its own.
				const FChannelKey Key{&Channel, Channel.GetGuid()};
				// The first message of a link creates its session here, not yet verified.
				FSession& Session = Sessions[Key];
				const std::optional<FFailureRule> Rule = Host.Script().Find(Name, "NET", std::to_string(Number));
				if (Number == 9)
				{
					int32 UserID = 0;
					FString CRC;
					Stream >> UserID >> CRC;
					Record["user_id"] = UserID;
					Record["crc"] = ToUtf8(CRC);
				}
				else if (Number == 4)
				{
					int32 Chatter = 0;
					uint8 Mode = 0;
					uint8 Command = 0;
					FString Body;
					Stream >> Chatter >> Mode >> Command >> Body;
					Record["chatter"] = Chatter;
					Record["mode"] = Mode;
					Record["command"] = Command;
					Record["body"] = ToUtf8(Body);
					Record["complete"] = !Stream.HasError() && Copy.Num() >= 24;
				}
				// Recorded before the script and the dispatch, so refused and unknown messages are
				// kept too.
				Host.Records().Add(Name, Record);

				if (Rule && Rule->Action == EFailureAction::Refuse)
				{
					// Session refers into the map and is dangling after this, so nothing below may
					// use it; hence the return. Verify does the same when it refuses a user.
					Sessions.erase(Key);
					CloseLater(Key);
					return;
				}
				switch (Number)
				{
				case 9:
					Verify(Channel, Key, Session, Record["user_id"].get<int32>(), Record["crc"].get<std::string>());
					break;
				case 4:
					Chat(Channel, Key, Session, Record, Rule);
					break;
				case 13:
				{
					// Clears the flag and learns in one step whether the request was still
					// running. One that has already ended has cleared its own flag, so the answer
					// is then 0.
					const bool bCancelled = Session.Running && Session.Running->exchange(false);
					Session.Running.reset();
					FNetMessageWriter Writer(14, Channel.GetGuid(), 1);
					Writer.Stream << (uint8)(bCancelled ? 1 : 0);
					Channel.Send(Writer.Bytes);
					break;
				}
				default:
					break;
				}
			}

		private:
			static void SendText(FVeskChannel& Channel, const FString& Text, bool bForce = false)
			{
				FNetMessageWriter Writer(8, Channel.GetGuid(), 1);
				Writer.Stream << Text;
				Channel.Send(Writer.Bytes, bForce);
			}

			// Ends a chat request, good or bad: Content is the whole answer on success and the
			// error text otherwise.
			static void SendEnd(FVeskChannel& Channel, uint8 Command, int32 Status, const std::string& Content, bool bSuccess)
			{
				FNetMessageWriter Writer(6, Channel.GetGuid(), 4);
				Writer.Stream << Command << Status << FromUtf8(Content) << (uint8)(bSuccess ? 1 : 0);
				Channel.Send(Writer.Bytes);
			}

			static void SendState(FVeskChannel& Channel, ERequestStateResponsesType State)
			{
				FNetMessageWriter Writer(15, Channel.GetGuid(), 1);
				Writer.Stream << State;
				Channel.Send(Writer.Bytes);
			}

			// A refused user gets the reason, message 11 and a closed link. An accepted one may
			// chat at once: the speech token is fetched on a worker, and a failure there shows in
			// message 10 but does not undo the verification.
			void Verify(FVeskChannel& Channel, const FChannelKey& Key, FSession& Session, int32 UserID, const std::string& CRC)
			{
				if (!FAccountDirectory::Get().Verify(UserID, CRC))
				{
					Session.bVerified = false;
					// Forced: the link closes right after, which would drop queued parts.
					SendText(Channel, TEXT("User verification failed."), true);
					FNetMessageWriter Writer(11, Channel.GetGuid(), 0);
					Channel.Send(Writer.Bytes, true);
					Sessions.erase(Key);
					CloseLater(Key);
					return;
				}
				Session.bVerified = true;
				Spawn([this, Key] {
					std::string Token;
					long long Expire = 0;
					const int SpeechPort = Host.FindPort(SpeechService);
					if (SpeechPort > 0)
					{
						httplib::Client Client("127.0.0.1", SpeechPort);
						// This request has no cancel flag, so Stop has to wait for it; the timeout
						// keeps a silent service from holding it forever.
						Client.set_read_timeout(10, 0);
						const Json Body = {{"AccessKeyId", AccessKeyId}, {"AccessKeySecret", AccessKeySecret}};
						// No answer, another status or an unexpected body all leave Token empty,
						// which becomes the -1 reply below.
						if (httplib::Result Answer = Client.Post("/token", Body.dump(), "application/json"); Answer && Answer->status == 200)
						{
							const Json Parsed = Json::parse(Answer->body, nullptr, false);
							if (Parsed.is_object() && Parsed.contains("Token") && Parsed["Token"].is_object())
							{
								Token = Parsed["Token"].value("Id", std::string());
								Expire = Parsed["Token"].value("ExpireTime", 0LL);
							}
						}
					}
					FNetLoop::Get().Post(*this, [this, Key, Token, Expire] {
						// The link may have closed while the request ran, so the channel is
						// checked before it is used.
						if (!Key.IsCurrent())
						{
							return;
						}
						FNetMessageWriter Writer(10, Key.Channel->GetGuid(), 4);
						const bool bHave = !Token.empty();
						Writer.Stream << (int32)(bHave ? 0 : -1) << FromUtf8(bHave ? Token : std::string()) << FromUtf8(bHave ? AppKey : std::string()) << (int32)Expire;
						Key.Channel->Send(Writer.Bytes);
					});
				});
			}

			// The checks go from verification to a running request to the script, so a scripted
			// status reaches only a request that would otherwise have been sent on.
			void Chat(FVeskChannel& Channel, const FChannelKey& Key, FSession& Session, const Json& Record, const std::optional<FFailureRule>& Rule)
			{
				const uint8 Command = Record.value("command", (uint8)0);
				if (!Session.bVerified)
				{
					SendText(Channel, TEXT("Please log in before chatting."));
					SendEnd(Channel, Command, 401, "not verified", false);
					return;
				}
				// One request at a time per session. The second gets just the state and no message
				// 6, so the end that arrives later belongs to the first.
				if (Session.Running && Session.Running->load())
				{
					SendState(Channel, ERequestStateResponsesType::ZARU_THE_TASK_ONGOING);
					return;
				}
				if (Rule && Rule->Action == EFailureAction::Status)
				{
					SendEnd(Channel, Command, Rule->Status, Rule->Body, false);
					return;
				}
				// Shared by the session, the worker and the posted pieces, so it stays valid when
				// the session is erased in the middle of a request.
				auto Running = std::make_shared<std::atomic<bool>>(true);
				Session.Running = Running;
				{
					std::lock_guard<std::mutex> Lock(WorkerMutex);
					// Kept as a weak pointer: Stop can reach the flag, but the list does not keep
					// it alive.
					Flags.push_back(Running);
				}
				const uint8 Mode = Record.value("mode", (uint8)0);
				const std::string Body = Record.value("body", std::string());
				Spawn([this, Key, Running, Command, Mode, Body] { Ask(Key, Running, Command, Mode, Body); });
			}

			// Runs on a worker: the chat service's answer, handed piece by piece to the loop.
			void Ask(const FChannelKey& Key, const std::shared_ptr<std::atomic<bool>>& Running, uint8 Command, uint8 Mode, const std::string& Body)
			{
				std::unique_ptr<httplib::Client> Client;
				// An outside address goes before the local service. Without either, Client stays
				// empty and the request ends with 502.
				if (!OutsideChatUrl.empty())
				{
					Client = std::make_unique<httplib::Client>(OutsideChatUrl);
				}
				else if (const int Port = Host.FindPort(ChatService); Port > 0)
				{
					Client = std::make_unique<httplib::Client>("127.0.0.1", Port);
				}
				// Posts the end of the request to the loop. The flag is cleared before message 6
				// goes out, so a client that sends its next request on receiving it is not told
				// that one is still running.
				auto Finish = [this, Key, Running, Command](int32 Status, std::string Content, bool bSuccess, bool bUnreachable) {
					FNetLoop::Get().Post(*this, [Key, Running, Command, Status, Content, bSuccess, bUnreachable] {
						if (!Key.IsCurrent())
						{
							return;
						}
						Running->store(false);
						if (bUnreachable)
						{
							SendState(*Key.Channel, ERequestStateResponsesType::ZARU_ERROR);
						}
						SendEnd(*Key.Channel, Command, Status, Content, bSuccess);
					});
				};
				if (!Client)
				{
					Finish(502, "no chat service", false, true);
					return;
				}
				Client->set_read_timeout(60, 0);
				const bool bImage = Command == (uint8)EZARUCommand::ZARU_IMAGEENGINE;
				Json Request = Json::parse(Body, nullptr, false);
				if (!Request.is_object())
				{
					Finish(400, "the request body is not a JSON object", false, false);
					return;
				}
				if (!bImage)
				{
					// Set whatever the client asked for, because the receiver below takes text
					// answers apart as a stream of events.
					Request["stream"] = true;
				}
				// The client downloads the pictures of an image answer from the
				// addresses of an {"Type", "URL": [...]} list, each as Base64 text
				// of the picture: the service is asked for addresses.
				const std::string ImageType = bImage && Request.contains("response_format") && Request["response_format"].is_string() ? Request["response_format"].get<std::string>() : std::string("url");
				// The asked format has been saved in ImageType first, since it goes back to the
				// client as "Type": a request for "b64_json" is sent on as "url" but answered with
				// the type "b64_json".
				if (bImage)
				{
					Request["response_format"] = "url";
				}
				httplib::Request Http;
				Http.method = "POST";
				Http.path = bImage ? "/v1/images/generations" : (Mode == 4 ? "/v1/chat/completions" : "/v1/completions");
				Http.headers.emplace("Content-Type", "application/json");
				if (!ChatKey.empty())
				{
					Http.headers.emplace("Authorization", "Bearer " + ChatKey);
				}
				Http.body = Request.dump();
				std::string Raw;
				std::string Pending;
				std::string Whole;
				// Called for each chunk that arrives. It may hold the locals by reference because
				// send below returns only when the transfer is over.
				Http.content_receiver = [&](const char* Data, size_t Size, uint64_t, uint64_t) {
					if (!Running->load())
					{
						// Returning false makes httplib break off the transfer, which is how a
						// cancel reaches the worker. It takes effect when the next chunk arrives.
						return false;
					}
					// Keeps the untouched answer: image answers are parsed from it as a whole, and
					// the text of an error answer is passed on from it.
					Raw.append(Data, Size);
					if (bImage)
					{
						return true;
					}
					// A chunk can end in the middle of a line. The rest waits here until its line
					// break arrives, and one chunk may also complete several lines.
					Pending.append(Data, Size);
					for (size_t End; (End = Pending.find('\n')) != std::string::npos;)
					{
						std::string Line = Pending.substr(0, End);
						Pending.erase(0, End + 1);
						if (!Line.empty() && Line.back() == '\r')
						{
							Line.pop_back();
						}
						// True unless the line starts with "data:", so blank lines and other event
						// fields are passed over.
						if (Line.rfind("data:", 0) != 0)
						{
							continue;
						}
						// One space after the colon is optional: "data: {}" is read from index 6
						// and "data:{}" from index 5. A closing "[DONE]" is not JSON, so it parses
						// to a discarded value and is skipped below.
						const Json Event = Json::parse(Line.substr(Line.size() > 5 && Line[5] == ' ' ? 6 : 5), nullptr, false);
						if (!Event.is_object() || !Event.contains("choices") || !Event["choices"].is_array() || Event["choices"].empty())
						{
							continue;
						}
						const Json& Choice = Event["choices"][0];
						std::string Piece;
						// Chat completions stream their text in "delta", plain completions in
						// "text"; the path chosen above decides which one arrives.
						if (Choice.contains("delta") && Choice["delta"].is_object())
						{
							Piece = Choice["delta"].value("content", std::string());
						}
						else
						{
							Piece = Choice.value("text", std::string());
						}
						// Events without text, such as one that only names the role, send nothing
						// to the client.
						if (Piece.empty())
						{
							continue;
						}
						Whole += Piece;
						FNetLoop::Get().Post(*this, [Key, Running, Command, Piece] {
							// Checked again on the loop: a piece posted before a cancel must not
							// reach the client after message 14. Each request has its own flag, so
							// late pieces cannot slip into the next request either.
							if (!Key.IsCurrent() || !Running->load())
							{
								return;
							}
							FNetMessageWriter Writer(5, Key.Channel->GetGuid(), 4);
							Writer.Stream << Command << FromUtf8(Piece) << (int32)0 << (int32)0;
							Key.Channel->Send(Writer.Bytes);
						});
					}
					return true;
				};
				const httplib::Result Answer = Client->send(Http);
				// Must come before the test of Answer: a cancelled transfer also fails, and would
				// be reported as a service that cannot be reached.
				if (!Running->load())
				{
					return; // cancelled: 14 has told the client
				}
				if (!Answer)
				{
					Finish(502, "the chat service cannot be reached", false, true);
					return;
				}
				const bool bOk = Answer->status == 200;
				if (bOk && bImage)
				{
					const Json Generated = Json::parse(Raw, nullptr, false);
					Json List{{"Type", ImageType}, {"URL", Json::array()}};
					// An answer without a "data" list still ends as a success, with an empty "URL"
					// list.
					if (Generated.is_object() && Generated.contains("data") && Generated["data"].is_array())
					{
						for (const Json& Item : Generated["data"])
						{
							if (Item.is_object() && Item.contains("url") && Item["url"].is_string())
							{
								List["URL"].push_back(Item["url"].get<std::string>() + "?encoding=base64");
							}
						}
					}
					Finish(Answer->status, List.dump(), true, false);
					return;
				}
				// A success carries the joined pieces, any other status the service's own error
				// body.
				Finish(Answer->status, bOk && !bImage ? Whole : Raw, bOk, false);
			}

			// Not from inside the channel's own delivery: after this pass's ticks.
			void CloseLater(const FChannelKey& Key)
			{
				FNetLoop::Get().Post(*this, [Key] {
					// Another closing may have come first, so a link that is no longer current is
					// left alone.
					if (Key.IsCurrent())
					{
						Key.Channel->CloseConnetion();
					}
				});
			}

			// Once Stop has begun, the work is dropped without a word. A finished thread stays in
			// Workers until Stop joins it.
			void Spawn(std::function<void()> Work)
			{
				std::lock_guard<std::mutex> Lock(WorkerMutex);
				if (!bStopping)
				{
					Workers.emplace_back(std::move(Work));
				}
			}

			std::string Name;
			FHost& Host;
			std::string LogFile;
			std::string ChatService;
			std::string ChatKey;
			std::string SpeechService;
			std::string AccessKeyId;
			std::string AccessKeySecret;
			std::string AppKey;
			// Stays empty unless LOCALCLOUD_CHAT_URL is set; Ask then uses the service named by
			// ChatService.
			std::string OutsideChatUrl;
			// Loop thread only.
			std::map<FChannelKey, FSession> Sessions;
			// Guards Workers, Flags and bStopping, which the loop thread and the caller of Stop
			// may use at the same time.
			std::mutex WorkerMutex;
			std::vector<std::thread> Workers;
			std::vector<std::weak_ptr<std::atomic<bool>>> Flags;
			bool bStopping = false;
		};
	}

	LOCALCLOUD_REGISTER_SERVICE("chat_server", [](const FServiceContext& Context) { return std::make_unique<FChatServer>(Context); });
}
