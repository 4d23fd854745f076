// "speech": the cloud speech service's REST side and its token exchange.
//
//   POST /stream/v1/tts            one sentence: {"appkey","text","voice","sample_rate","format",...}
//                                  with the token in X-NLS-Token; answers a WAV spoken by espeak-ng
//                                  at the asked sample rate (16-bit mono).
//   POST /rest/v1/tts/async        long text: {"payload":{"tts_request":{...}},"header":{"appkey","token"}};
//                                  answers a task id.
//   GET  /rest/v1/tts/async?appkey=...&task_id=...&token=...   task state. QUEUEING, RUNNING
//                                  ("polls" times, default 1) then SUCCESS with "audio_address".
//   GET  /rest/v1/tts/audio/<task>.wav    the finished audio.
//   POST /token                    {"AccessKeyId","AccessKeySecret"}: {"Token":{"Id","ExpireTime"}}.
//
// Config entry: {"kind": "speech", "port": 0, "polls": 1, "token_lifetime": 86400,
//   "access_keys": {"id": "secret"}, "tokens": ["..."]}. Without "access_keys" any
// non-empty pair gets a token; without "tokens" any non-empty token is accepted
// besides the issued ones.
#include "HttpService.h"
#include "Speech/EspeakVoice.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace LocalCloud
{
	namespace
	{
		// Returns the prefix followed by 32 lowercase hex digits from 16 random bytes. With an
		// empty or lowercase prefix, the result fits the [0-9a-z]+ pattern of the download route;
		// a prefix with capitals or punctuation would give audio addresses that the route never
		// matches.
		std::string RandomId(const char* Prefix)
		{
			unsigned char Bytes[16];
			RAND_bytes(Bytes, sizeof(Bytes));
			static const char* Hex = "0123456789abcdef";
			std::string Id = Prefix;
			for (unsigned char B : Bytes)
			{
				// High half first, so the byte 0xA7 becomes "a7". The bytes are unsigned, which
				// keeps both indexes within 0 to 15.
				Id += Hex[B >> 4];
				Id += Hex[B & 15];
			}
			return Id;
		}

		// A long-text job. Its audio is complete before the task is stored; PollsLeft only decides
		// how many more polls report it as unfinished.
		struct FTask
		{
			std::string Wav;
			int PollsLeft = 0;
		};

		class FSpeechService : public FHttpService
		{
		public:
			explicit FSpeechService(const FServiceContext& Context)
				: FHttpService(Context)
			{
				// A negative count is raised to 0, which makes the first poll answer SUCCESS.
				Polls = std::max(0, Config.value("polls", 1));
				TokenLifetime = Config.value("token_lifetime", 86400LL);
				// Presence of the object turns the check on, not its content: an empty
				// "access_keys" object refuses every pair.
				if (Config.contains("access_keys") && Config["access_keys"].is_object())
				{
					bCheckKeys = true;
					for (auto It = Config["access_keys"].begin(); It != Config["access_keys"].end(); ++It)
					{
						// A secret that is not a JSON string throws here, so the service fails to
						// construct instead of running with a partial key list.
						AccessKeys[It.key()] = It.value().get<std::string>();
					}
				}
				if (Config.contains("tokens") && Config["tokens"].is_array())
				{
					// With an empty "tokens" array the check is still on, and only tokens handed
					// out by ExchangeToken are accepted.
					bCheckTokens = true;
					for (const Json& Token : Config["tokens"])
					{
						// Configured tokens share one set with the issued ones, so TokenAccepted
						// needs a single lookup.
						Issued.insert(Token.get<std::string>());
					}
				}
			}

		protected:
			void RegisterRoutes() override
			{
				Route("POST", "/stream/v1/tts", [this](const httplib::Request& Request, httplib::Response& Response) { ShortText(Request, Response); });
				Route("POST", "/rest/v1/tts/async", [this](const httplib::Request& Request, httplib::Response& Response) { CreateTask(Request, Response); });
				Route("GET", "/rest/v1/tts/async", [this](const httplib::Request& Request, httplib::Response& Response) { PollTask(Request, Response); });
				// The capture group is the task id that Download reads as matches[1]; adding a
				// group before it would shift that index.
				Route("GET", R"(/rest/v1/tts/audio/([0-9a-z]+)\.wav)", [this](const httplib::Request& Request, httplib::Response& Response) { Download(Request, Response); });
				Route("POST", "/token", [this](const httplib::Request& Request, httplib::Response& Response) { ExchangeToken(Request, Response); });
			}

		private:
			// The HTTP status is repeated inside the JSON body, so a client that only reads the
			// body still sees it.
			static void Fail(httplib::Response& Response, int Status, int Code, const std::string& Why)
			{
				Response.status = Status;
				Response.set_content(Json{{"status", Status}, {"error_code", Code}, {"error_message", Why}}.dump(), "application/json");
			}

			// Takes Mutex itself. The mutex is not recursive, so a caller must not hold it
			// already; PollTask therefore checks the token before it locks.
			bool TokenAccepted(const std::string& Token)
			{
				std::lock_guard<std::mutex> Lock(Mutex);
				// An empty token is refused in both modes. The set is consulted only when "tokens"
				// was configured.
				return !Token.empty() && (!bCheckTokens || Issued.count(Token));
			}

			// Text, voice and rate of a request, or false with the answer set.
			bool Synthesize(const Json& Settings, httplib::Response& Response, std::string& OutWav)
			{
				const std::string Text = Settings.value("text", std::string());
				const int SampleRate = Settings.value("sample_rate", 16000);
				const std::string Format = Settings.value("format", std::string("wav"));
				if (Text.empty())
				{
					Fail(Response, 400, 40000001, "text is empty");
					return false;
				}
				// Both bounds are inclusive: 8000 and 48000 pass, 7999 and 48001 get a 400. A
				// request that names neither field passes with wav at 16000.
				if (Format != "wav" || SampleRate < 8000 || SampleRate > 48000)
				{
					Fail(Response, 400, 40000002, "only wav between 8000 and 48000 Hz");
					return false;
				}
				std::vector<int16_t> Samples;
				// Runs without Mutex held, so a long synthesis does not block polls, downloads or
				// token checks on other threads.
				if (!SpeakWithEspeak(Text, Settings.value("voice", std::string()), SampleRate, Samples))
				{
					Fail(Response, 500, 50000000, "synthesis failed");
					return false;
				}
				// The header must carry the same rate the samples were made at, otherwise the
				// audio plays at the wrong speed and pitch.
				OutWav = MakeMonoWav(Samples, SampleRate);
				return true;
			}

			void ShortText(const httplib::Request& Request, httplib::Response& Response)
			{
				// The token comes in a header here, so it is checked before the body is parsed: a
				// bad token with a broken body answers 403, not 400.
				if (!TokenAccepted(Request.get_header_value("X-NLS-Token")))
				{
					Fail(Response, 403, 40000000, "token is invalid");
					return;
				}
				// The last argument turns parse exceptions off; malformed text yields a discarded
				// value, which the next test catches.
				const Json Body = Json::parse(Request.body, nullptr, false);
				if (Body.is_discarded() || !Body.is_object() || Body.value("appkey", std::string()).empty())
				{
					Fail(Response, 400, 40000003, "body is not the request or lacks appkey");
					return;
				}
				std::string Wav;
				// On false, Synthesize has already written the error answer, so there is nothing
				// left to do.
				if (Synthesize(Body, Response, Wav))
				{
					Response.set_content(Wav, "audio/mpeg");
				}
			}

			void CreateTask(const httplib::Request& Request, httplib::Response& Response)
			{
				const Json Body = Json::parse(Request.body, nullptr, false);
				// The order matters: indexing a const Json with a missing key is undefined, so
				// each contains() must come before the [] that relies on it. Unlike in ShortText,
				// the token sits inside the body, so the shape is checked first and a malformed
				// body answers 400 whatever its token.
				if (Body.is_discarded() || !Body.is_object() || !Body.contains("payload") || !Body["payload"].contains("tts_request") || !Body.contains("header"))
				{
					Fail(Response, 400, 40000003, "body is not the long-text request");
					return;
				}
				if (!TokenAccepted(Body["header"].value("token", std::string())))
				{
					Fail(Response, 403, 40000000, "token is invalid");
					return;
				}
				FTask Task;
				// Synthesis finishes within this request. A failure is therefore reported at once
				// and leaves no task behind, and a poll never has to report a failed one.
				if (!Synthesize(Body["payload"]["tts_request"], Response, Task.Wav))
				{
					return;
				}
				Task.PollsLeft = Polls;
				const std::string Id = RandomId("");
				{
					// Locked just for the insertion, after the slow synthesis. The task is in the
					// map before its id is sent, so an immediate poll finds it.
					std::lock_guard<std::mutex> Lock(Mutex);
					Tasks[Id] = Task;
				}
				Response.set_content(Json{{"status", 200}, {"error_code", 20000000}, {"error_message", "SUCCESS"}, {"request_id", RandomId("r")}, {"data", {{"task_id", Id}}}}.dump(),
					"application/json");
			}

			void PollTask(const httplib::Request& Request, httplib::Response& Response)
			{
				if (Request.get_param_value("appkey").empty() || !TokenAccepted(Request.get_param_value("token")))
				{
					Fail(Response, 403, 40000000, "token is invalid");
					return;
				}
				const std::string Id = Request.get_param_value("task_id");
				// Held to the end because Found points into Tasks and the countdown below changes
				// the entry; two polls at once must not both use the same step.
				std::lock_guard<std::mutex> Lock(Mutex);
				auto Found = Tasks.find(Id);
				if (Found == Tasks.end())
				{
					Fail(Response, 404, 40400000, "no such task");
					return;
				}
				Json Data{{"task_id", Id}, {"audio_address", ""}, {"notify_custom", ""}, {"sentences", Json::array()}};
				std::string State = "SUCCESS";
				if (Found->second.PollsLeft > 0)
				{
					// With "polls" at 3, successive polls answer QUEUEING, QUEUEING, RUNNING, then
					// SUCCESS. With the default of 1 they answer RUNNING, then SUCCESS. The count
					// stops at 0, so later polls keep answering SUCCESS.
					State = Found->second.PollsLeft > 1 ? "QUEUEING" : "RUNNING";
					--Found->second.PollsLeft;
				}
				else
				{
					// Built from the Host header the client sent, so the address uses the name and
					// port by which the client already reached this service. Until then the field
					// stays an empty string.
					Data["audio_address"] = "http://" + Request.get_header_value("Host") + "/rest/v1/tts/audio/" + Id + ".wav";
				}
				// The state travels in "error_message"; an unfinished task still answers status
				// 200 and the success code.
				Response.set_content(Json{{"status", 200}, {"error_code", 20000000}, {"error_message", State}, {"request_id", RandomId("r")}, {"data", Data}}.dump(), "application/json");
			}

			void Download(const httplib::Request& Request, httplib::Response& Response)
			{
				// Held while the audio is copied into the response. The task stays in the map, so
				// the same address can be fetched again.
				std::lock_guard<std::mutex> Lock(Mutex);
				auto Found = Tasks.find(Request.matches[1].str());
				if (Found == Tasks.end())
				{
					Fail(Response, 404, 40400000, "no such audio");
					return;
				}
				Response.set_content(Found->second.Wav, "audio/wav");
			}

			void ExchangeToken(const httplib::Request& Request, httplib::Response& Response)
			{
				const Json Body = Json::parse(Request.body, nullptr, false);
				// value() throws on anything but an object, so a malformed or non-object body is
				// turned into empty strings and refused below as an unknown key.
				const std::string Id = Body.is_object() ? Body.value("AccessKeyId", std::string()) : std::string();
				const std::string Secret = Body.is_object() ? Body.value("AccessKeySecret", std::string()) : std::string();
				bool bKnown = !Id.empty() && !Secret.empty();
				if (bKnown && bCheckKeys)
				{
					auto Found = AccessKeys.find(Id);
					// The end() test must come first, since Found may not be dereferenced for an
					// unknown id. AccessKeys is filled only in the constructor, so it is read
					// without the lock.
					bKnown = Found != AccessKeys.end() && Found->second == Secret;
				}
				if (!bKnown)
				{
					// This refusal uses "Code" and "Message" instead of the fields Fail writes, as
					// the token exchange has its own answer format.
					Response.status = 403;
					Response.set_content(Json{{"Code", "InvalidAccessKeyId"}, {"Message", "access key refused"}}.dump(), "application/json");
					return;
				}
				const std::string Token = RandomId("");
				{
					// The token is stored before it is sent, so the client can use it as soon as
					// the answer arrives.
					std::lock_guard<std::mutex> Lock(Mutex);
					Issued.insert(Token);
				}
				// ExpireTime is an absolute time in seconds: issued at 1700000000 with the default
				// lifetime, it is 1700086400.
				Response.set_content(Json{{"Token", {{"Id", Token}, {"ExpireTime", (long long)std::time(nullptr) + TokenLifetime}}}}.dump(), "application/json");
			}

			int Polls = 1;
			long long TokenLifetime = 86400;
			bool bCheckKeys = false;
			bool bCheckTokens = false;
			std::map<std::string, std::string> AccessKeys;
			// Guards Issued and Tasks, which change while requests run. The settings above are
			// written only in the constructor and need no lock.
			std::mutex Mutex;
			std::set<std::string> Issued;
			std::map<std::string, FTask> Tasks;
		};
	}

	LOCALCLOUD_REGISTER_SERVICE("speech", [](const FServiceContext& Context) { return std::make_unique<FSpeechService>(Context); });
}
