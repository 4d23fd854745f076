// "nls_gateway": the cloud speech service's websocket gateway ("/ws/v1") as the speech SDK reaches it.
//
// A task is one websocket. The client sends {"header": {"name": "Start", "kind":
// "synthesizer" | "transcriber" | "recognizer", "task_id"}, "payload": {...}},
// audio as binary frames and {"header": {"name": "Stop"}}; the gateway answers
// {"header": {"name", "status", "status_text", "task_id"}, "payload": {...}}:
//   synthesizer  the text spoken by espeak-ng ("format" pcm: raw 16-bit mono,
//                wav: a WAV file; at "sample_rate") as binary frames of
//                "piece_bytes", then SynthesisCompleted, then the close.
//   transcriber  TranscriptionStarted; pocketsphinx (English model) cuts the
//                stream into sentences: SentenceBegin, TranscriptionResultChanged
//                every "partial_ms" of speech when intermediate results are asked,
//                SentenceEnd with the text; on Stop the open sentence ends,
//                TranscriptionCompleted, the close.
//   recognizer   RecognitionStarted, RecognitionResultChanged, and on Stop
//                RecognitionCompleted with the whole text, the close.
// Audio is 16-bit mono PCM at 16000 Hz (the model's rate).
//
// Failure script (FFailureScript; "method" is the task kind in upper case,
// "*" at the connect): path "/ws/v1" refuse: the handshake is refused; stall:
// open but silent for ever. "/ws/v1/start", "/ws/v1/audio" (first frame),
// "/ws/v1/stop": status: TaskFailed with "status" x 100000 (403: 40300000)
// and "body" as its text, then
// the close; refuse: the close without a word; stall: nothing more (at stop:
// no close after stop).
//
// Scripted replies (for tests of the callers' state machines): the config entry
// "replies": {"<kind>": [steps]} makes a task of that kind answer only by its
// steps, in order: {"send": "<event name>", "status": n, "status_text": "...",
// "payload": {...}}, {"binary": <bytes>}, {"await": "stop" | "audio"} (goes
// on once a Stop or an audio frame has come), {"close": true}.
//
// Records: the connect, Start (parameters; credentials only by length), Stop
// (audio bytes received). Texts recognised are never recorded nor printed.
//
// Built as C++17: the websocket library's headers do not compile as C++20.
#include "Host.h"
#include "Speech/EspeakVoice.h"

#include <pocketsphinx.h>
#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <mutex>
#include <thread>

#ifndef LOCALCLOUD_POCKETSPHINX_MODEL
// Must be a string literal, also when set by the build: StartRecognition joins it to the file
// names by literal concatenation.
#define LOCALCLOUD_POCKETSPHINX_MODEL "/usr/share/pocketsphinx/model/en-us"
#endif

namespace LocalCloud
{
	namespace
	{
		using FServer = websocketpp::server<websocketpp::config::asio>;

		// Writes the low byte first whatever the machine's byte order: -2 is 0xFFFE and becomes FE
		// FF. The cast to unsigned keeps the sign out of the shift.
		std::string SamplesToBytes(const std::vector<int16_t>& Samples)
		{
			std::string Out;
			Out.reserve(Samples.size() * 2);
			for (int16_t Sample : Samples)
			{
				Out.push_back(char(uint16_t(Sample) & 0xff));
				Out.push_back(char(uint16_t(Sample) >> 8));
			}
			return Out;
		}

		std::string Upper(std::string Text)
		{
			for (char& C : Text)
			{
				// toupper is undefined for negative values, which a plain char above 0x7F may
				// have.
				C = char(std::toupper((unsigned char)C));
			}
			return Text;
		}

		// FSession and FSpeechGateway use each other, so the session's methods that call the
		// gateway are defined after both classes.
		class FSpeechGateway;

		// One task: its messages handled in arrival order on a thread of its own,
		// so recognition never holds up the gateway's network thread.
		class FSession : public std::enable_shared_from_this<FSession>
		{
		public:
			FSession(FSpeechGateway& InGateway, websocketpp::connection_hdl InHdl)
				: Gateway(InGateway)
				, Hdl(std::move(InHdl))
			{
			}
			~FSession();

			// The thread is started by the first piece of work, so a connection that sends nothing
			// costs none. bRunning is never reset, so a session has at most one thread in its
			// life.
			void Post(std::function<void()> Work)
			{
				{
					std::lock_guard<std::mutex> Lock(Mutex);
					if (!bRunning)
					{
						bRunning = true;
						std::shared_ptr<FSession> Self = shared_from_this();
						// The thread owns a reference to the session, which therefore stays alive
						// until Run returns, even after the gateway has dropped it from its map.
						Worker = std::thread([Self] { Self->Run(); });
					}
					Queue.push_back(std::move(Work));
				}
				Wake.notify_one();
			}

			// Asks the thread to finish but does not discard anything: Run leaves only when the
			// queue is empty.
			void End()
			{
				{
					std::lock_guard<std::mutex> Lock(Mutex);
					bEnding = true;
				}
				Wake.notify_one();
			}

			// Call End first, or this waits for ever. The thread is moved out under the lock but
			// joined outside it, because Run needs Mutex to take its remaining work. A second call
			// finds no thread and returns at once.
			void Join()
			{
				std::thread Joining;
				{
					std::lock_guard<std::mutex> Lock(Mutex);
					Joining = std::move(Worker);
				}
				if (Joining.joinable())
				{
					Joining.join();
				}
			}

			void OnText(const std::string& Text);
			void OnBinary(const std::string& Data);

		private:
			void Run()
			{
				for (;;)
				{
					std::function<void()> Work;
					{
						std::unique_lock<std::mutex> Lock(Mutex);
						Wake.wait(Lock, [this] { return bEnding || !Queue.empty(); });
						// The wait ends with an empty queue only when bEnding is set, so this is
						// the one way out of the loop.
						if (Queue.empty())
						{
							return;
						}
						Work = std::move(Queue.front());
						Queue.pop_front();
					}
					// Runs without the lock, so the network thread can go on posting during a long
					// recognition or synthesis.
					Work();
				}
			}

			void SendEvent(const std::string& Name, const Json& Payload = Json::object(), int Status = 20000000, const std::string& StatusText = "GATEWAY|SUCCESS|Success.");
			void SendBinary(const std::string& Data);
			void Close();
			// Applies the script at a phase; true when the task must go no further.
			bool Scripted(const std::string& Phase);
			void StartRecognition();
			void RunSteps();
			// The scripted reply of this task and the position in it. An empty list means the task
			// is answered by the real synthesis or recognition. Like the members further down,
			// these four are used on the session's thread only.
			std::vector<Json> Steps;
			size_t NextStep = 0;
			bool bStopSeen = false;
			bool bScriptedAudioSeen = false;
			void Feed(const std::string& Data);
			void EndSentence();
			// 16000 samples a second are 16 a millisecond: 48000 samples give 3000. The clock is
			// the audio received, not the time of day.
			int AudioMs() const { return int(SamplesSeen / 16); }

			FSpeechGateway& Gateway;
			websocketpp::connection_hdl Hdl;
			std::mutex Mutex;
			std::condition_variable Wake;
			std::deque<std::function<void()>> Queue;
			std::thread Worker;
			bool bRunning = false;
			bool bEnding = false;

			// Touched on the session's thread only.
			std::string Kind;
			std::string TaskId;
			Json Params;
			bool bStarted = false;
			// Set by Close and by a scripted stall; work still in the queue then finds it and does
			// nothing more.
			bool bDone = false;
			// True once the "audio" phase of the failure script has been dealt with, so that it is
			// asked for the first frame only.
			bool bAudioSeen = false;
			ps_decoder_t* Decoder = nullptr;
			cmd_ln_t* DecoderConfig = nullptr;
			bool bInSentence = false;
			// Texts of the recognizer's finished utterances, joined by spaces; the one still open
			// is added at Stop.
			std::string RecognisedText;
			int SentenceIndex = 1;
			int SentenceBeginMs = 0;
			int LastPartialMs = 0;
			long long SamplesSeen = 0;
			long long BytesReceived = 0;
			// Set while OddByte holds the first half of a sample whose second half comes with the
			// next frame.
			bool bOddByte = false;
			char OddByte = 0;
		};

		// Network events arrive on IoThread, which looks up the connection's session and leaves
		// the work to that session's thread. Sessions answer through Send and CloseConnection from
		// their own threads, so the gateway has to outlive their use of it.
		class FSpeechGateway : public IService
		{
		public:
			explicit FSpeechGateway(const FServiceContext& Context)
				: Host(Context.Host)
				, Name(Context.Name)
				, Config(Context.Config)
			{
				// At least 1, because the synthesis loop advances by this amount and would never
				// end with 0.
				PieceBytes = std::max(1, Config.value("piece_bytes", 3200));
				PartialMs = std::max(50, Config.value("partial_ms", 600));
			}

			~FSpeechGateway() override { Stop(); }

			// Returns the port in use, or 0 on failure. The handlers are set before listening
			// starts, so no connection can come in without them.
			int Start(int Port) override
			{
				websocketpp::lib::error_code Error;
				Server.clear_access_channels(websocketpp::log::alevel::all);
				Server.clear_error_channels(websocketpp::log::elevel::all);
				Server.init_asio(Error);
				if (Error)
				{
					return 0;
				}
				Server.set_reuse_addr(true);
				Server.set_validate_handler([this](websocketpp::connection_hdl Hdl) { return Validate(Hdl); });
				Server.set_open_handler([this](websocketpp::connection_hdl Hdl) { Open(Hdl); });
				Server.set_close_handler([this](websocketpp::connection_hdl Hdl) { Closed(Hdl); });
				Server.set_fail_handler([this](websocketpp::connection_hdl Hdl) { Closed(Hdl); });
				Server.set_message_handler([this](websocketpp::connection_hdl Hdl, FServer::message_ptr Message) {
					std::shared_ptr<FSession> Session = Find(Hdl);
					// Stalled connections have no session, nor do those already closed; their
					// messages are dropped here.
					if (!Session)
					{
						return;
					}
					if (Message->get_opcode() == websocketpp::frame::opcode::binary)
					{
						Session->OnBinary(Message->get_payload());
					}
					else
					{
						Session->OnText(Message->get_payload());
					}
				});
				Server.listen(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), (unsigned short)Port), Error);
				if (Error)
				{
					return 0;
				}
				Server.start_accept(Error);
				if (Error)
				{
					return 0;
				}
				asio::error_code PortError;
				// With Port 0 the system picks a free port, so the real number has to be read back
				// from the socket.
				const int Bound = Server.get_local_endpoint(PortError).port();
				IoThread = std::thread([this] { Server.run(); });
				return PortError ? 0 : Bound;
			}

			// The exchange lets only the first call do the work, as the destructor calls this
			// again after an explicit Stop. Must not run on IoThread, which it joins.
			void Stop() override
			{
				if (bStopped.exchange(true))
				{
					return;
				}
				websocketpp::lib::error_code Ignored;
				Server.stop_listening(Ignored);
				std::map<void*, std::shared_ptr<FSession>> Ending;
				{
					std::lock_guard<std::mutex> Lock(Mutex);
					// Taken out under the lock and joined without it, so that Closed and Find on
					// the network thread are not held up meanwhile.
					Ending.swap(Sessions);
				}
				for (auto& Entry : Ending)
				{
					Entry.second->End();
					Entry.second->Join();
				}
				// Comes after the sessions have been joined, so the work they had queued could
				// still be sent. It makes Server.run return, without which the join below would
				// not end.
				Server.stop();
				if (IoThread.joinable())
				{
					IoThread.join();
				}
			}

			void Send(websocketpp::connection_hdl Hdl, const std::string& Data, websocketpp::frame::opcode::value Op)
			{
				// The client may be gone by the time a session answers; the error is taken and
				// dropped instead of being thrown on the session's thread.
				websocketpp::lib::error_code Ignored;
				Server.send(Hdl, Data, Op, Ignored);
			}

			void CloseConnection(websocketpp::connection_hdl Hdl)
			{
				websocketpp::lib::error_code Ignored;
				Server.close(Hdl, websocketpp::close::status::normal, "", Ignored);
			}

			std::optional<FFailureRule> Rule(const std::string& Method, const std::string& Path) { return Host.Script().Find(Name, Method, Path); }
			void Record(const Json& Fields) { Host.Records().Add(Name, Fields); }

			// Sessions read the configuration from their own threads without a lock; that holds
			// because these values are not changed after the constructor.
			FHost& Host;
			const std::string Name;
			const Json Config;
			int PieceBytes = 3200;
			int PartialMs = 600;

		private:
			// Decides on the handshake, before Open. The connect is recorded first, so refused
			// ones show up in the records too.
			bool Validate(websocketpp::connection_hdl Hdl)
			{
				websocketpp::lib::error_code Ignored;
				FServer::connection_ptr Con = Server.get_con_from_hdl(Hdl, Ignored);
				const std::string Path = Con ? Con->get_resource() : std::string();
				Record(Json{{"method", "GET"}, {"path", Path}});
				// The resource includes any query string, so only its beginning is compared.
				if (Path.rfind("/ws/v1", 0) != 0)
				{
					return false;
				}
				const std::optional<FFailureRule> Found = Rule("GET", "/ws/v1");
				if (Found && Found->Action == EFailureAction::Refuse)
				{
					return false;
				}
				if (Found && Found->Action == EFailureAction::Stall)
				{
					std::lock_guard<std::mutex> Lock(Mutex);
					// Marks the connection by its address. The handshake succeeds, but Open then
					// makes no session, so nothing ever answers.
					Silent.insert(Hdl.lock().get());
				}
				return true;
			}

			void Open(websocketpp::connection_hdl Hdl)
			{
				std::lock_guard<std::mutex> Lock(Mutex);
				void* Key = Hdl.lock().get();
				if (Silent.count(Key))
				{
					return;
				}
				Sessions[Key] = std::make_shared<FSession>(*this, Hdl);
			}

			// Serves closed and failed connections alike, and one without a session is fine. The
			// address is removed from Silent because a later connection may be allocated at the
			// same place and would be silent as well.
			void Closed(websocketpp::connection_hdl Hdl)
			{
				std::shared_ptr<FSession> Session;
				{
					std::lock_guard<std::mutex> Lock(Mutex);
					void* Key = Hdl.lock().get();
					Silent.erase(Key);
					const auto It = Sessions.find(Key);
					if (It != Sessions.end())
					{
						Session = It->second;
						Sessions.erase(It);
					}
				}
				if (Session)
				{
					// Its thread ends after the work queued so far; it holds the session itself.
					Session->End();
					// Joining waits for the queued work, which may be a whole synthesis, so it is
					// done on a separate thread rather than on the network thread.
					std::thread([Session] { Session->Join(); }).detach();
				}
			}

			std::shared_ptr<FSession> Find(websocketpp::connection_hdl Hdl)
			{
				std::lock_guard<std::mutex> Lock(Mutex);
				const auto It = Sessions.find(Hdl.lock().get());
				return It == Sessions.end() ? nullptr : It->second;
			}

			FServer Server;
			std::thread IoThread;
			std::atomic<bool> bStopped{false};
			std::mutex Mutex;
			std::map<void*, std::shared_ptr<FSession>> Sessions;
			std::set<void*> Silent;
		};

		// Decoder and configuration are both null for tasks that never reached recognition, and
		// Decoder alone is null when the model could not be loaded.
		FSession::~FSession()
		{
			if (Decoder)
			{
				ps_free(Decoder);
			}
			if (DecoderConfig)
			{
				cmd_ln_free_r(DecoderConfig);
			}
			// Destroying a joinable std::thread terminates the program, and the last reference may
			// be released on that very thread, which cannot join itself.
			if (Worker.joinable())
			{
				Worker.detach();
			}
		}

		void FSession::SendEvent(const std::string& EventName, const Json& Payload, int Status, const std::string& StatusText)
		{
			Json Message;
			Message["header"] = {{"name", EventName}, {"status", Status}, {"status_text", StatusText}, {"task_id", TaskId}};
			Message["payload"] = Payload;
			Gateway.Send(Hdl, Message.dump(), websocketpp::frame::opcode::text);
		}

		void FSession::SendBinary(const std::string& Data)
		{
			Gateway.Send(Hdl, Data, websocketpp::frame::opcode::binary);
		}

		void FSession::Close()
		{
			// Only stops the handling of messages. The session's thread goes on waiting until the
			// gateway's close handler calls End.
			bDone = true;
			Gateway.CloseConnection(Hdl);
		}

		// Looks for a rule under the task kind and phase, such as TRANSCRIBER and "/ws/v1/stop". A
		// caller that gets true must return at once, since the failure has already been sent or
		// the task silenced.
		bool FSession::Scripted(const std::string& Phase)
		{
			const std::optional<FFailureRule> Found = Gateway.Rule(Upper(Kind), "/ws/v1/" + Phase);
			if (!Found)
			{
				return false;
			}
			switch (Found->Action)
			{
			case EFailureAction::Status:
			case EFailureAction::Malformed:
				// The rule's HTTP-like status becomes the gateway's eight-digit code (403: 40300000).
				SendEvent("TaskFailed", Json::object(), Found->Status * 100000, Found->Body.empty() ? std::string("scripted failure") : Found->Body);
				Close();
				break;
			case EFailureAction::Refuse:
				Close();
				break;
			case EFailureAction::Stall:
				// The connection stays open, but with bDone set every later message is ignored.
				bDone = true;
				break;
			}
			return true;
		}

		// Called on the network thread; the parsing and all that follows run on the session's
		// thread. The work holds a reference to the session and its own copy of the text. Anything
		// that is not an object with a header is ignored, as is a second Start.
		void FSession::OnText(const std::string& Text)
		{
			std::shared_ptr<FSession> Self = shared_from_this();
			Post([Self, Text] {
				if (Self->bDone)
				{
					return;
				}
				const Json Message = Json::parse(Text, nullptr, false);
				if (!Message.is_object() || !Message.contains("header") || !Message["header"].is_object())
				{
					return;
				}
				const std::string What = Message["header"].value("name", std::string());
				if (What == "Start" && !Self->bStarted)
				{
					Self->bStarted = true;
					Self->Kind = Message["header"].value("kind", std::string());
					Self->TaskId = Message["header"].value("task_id", std::string());
					Self->Params = Message.contains("payload") && Message["payload"].is_object() ? Message["payload"] : Json::object();
					// A copy, so that Params keeps the values as the client sent them while the
					// record shows lengths only.
					Json Recorded = Self->Params;
					for (const char* Secret : {"token", "appkey"})
					{
						if (Recorded.contains(Secret) && Recorded[Secret].is_string())
						{
							Recorded[Secret] = "<" + std::to_string(Recorded[Secret].get<std::string>().size()) + " characters>";
						}
					}
					Self->Gateway.Record(Json{{"method", Upper(Self->Kind)}, {"path", "/ws/v1/start"}, {"task_id", Self->TaskId}, {"params", Recorded}});
					// The failure script is asked before the configured replies, so a rule for the
					// start also applies to a kind with scripted steps.
					if (Self->Scripted("start"))
					{
						return;
					}
					if (Self->Gateway.Config.contains("replies") && Self->Gateway.Config["replies"].contains(Self->Kind))
					{
						for (const Json& Step : Self->Gateway.Config["replies"][Self->Kind])
						{
							Self->Steps.push_back(Step);
						}
						Self->bAudioSeen = true;
						// Plays the steps up to the first "await" not yet met; later frames and
						// Stop carry on from there.
						Self->RunSteps();
						return;
					}
					if (Self->Kind == "synthesizer")
					{
						// For this kind the "audio" phase belongs to the first piece sent, so
						// binary frames from the client must not trigger it.
						Self->bAudioSeen = true;
						std::vector<int16_t> Samples;
						const int Rate = Self->Params.value("sample_rate", 16000);
						if (!SpeakWithEspeak(Self->Params.value("text", std::string()), Self->Params.value("voice", std::string()), Rate, Samples))
						{
							Self->SendEvent("TaskFailed", Json::object(), 40000000, "GATEWAY|BAD_REQUEST|synthesis failed");
							Self->Close();
							return;
						}
						const std::string Audio =
							Self->Params.value("format", std::string("pcm")) == "wav" ? MakeMonoWav(Samples, Rate) : SamplesToBytes(Samples);
						// With 3200 bytes a piece, 8000 bytes go out as 3200, 3200 and 1600:
						// substr shortens the last one. At 16000 Hz a full piece is 100 ms of
						// sound.
						for (size_t At = 0; At < Audio.size(); At += (size_t)Self->Gateway.PieceBytes)
						{
							Self->SendBinary(Audio.substr(At, (size_t)Self->Gateway.PieceBytes));
							// Asked after the first piece is out, so a scripted failure hits the
							// client in the middle of the audio.
							if (At == 0 && Self->Scripted("audio"))
							{
								return;
							}
						}
						Self->SendEvent("SynthesisCompleted");
						return;
					}
					if (Self->Kind == "transcriber" || Self->Kind == "recognizer")
					{
						// Sent before the model is loaded, so a client sees the started event even
						// when TaskFailed follows.
						Self->SendEvent(Self->Kind == "transcriber" ? "TranscriptionStarted" : "RecognitionStarted");
						Self->StartRecognition();
						return;
					}
					Self->SendEvent("TaskFailed", Json::object(), 40000001, "GATEWAY|BAD_REQUEST|unknown task kind");
					Self->Close();
					return;
				}
				if (What == "Stop" && Self->bStarted && !Self->Steps.empty())
				{
					Self->Gateway.Record(Json{{"method", Upper(Self->Kind)}, {"path", "/ws/v1/stop"}, {"task_id", Self->TaskId}, {"audio_bytes", Self->BytesReceived}});
					// Stays set, so an "await" for the stop that is reached later passes at once.
					// The "stop" phase of the failure script is not asked for scripted replies.
					Self->bStopSeen = true;
					Self->RunSteps();
					return;
				}
				if (What == "Stop" && Self->bStarted)
				{
					Self->Gateway.Record(Json{{"method", Upper(Self->Kind)}, {"path", "/ws/v1/stop"}, {"task_id", Self->TaskId}, {"audio_bytes", Self->BytesReceived}});
					if (Self->Scripted("stop"))
					{
						return;
					}
					if (Self->Kind == "transcriber")
					{
						// A sentence the client has been told about must get its SentenceEnd
						// before the task completes.
						if (Self->bInSentence)
						{
							Self->EndSentence();
						}
						Self->SendEvent("TranscriptionCompleted");
					}
					else if (Self->Kind == "recognizer" && Self->Decoder)
					{
						// Ending the utterance makes the decoder finish its last hypothesis, which
						// is then added to the earlier ones: "hello" and "world" give "hello
						// world".
						ps_end_utt(Self->Decoder);
						int32 Score = 0;
						const char* Hyp = ps_get_hyp(Self->Decoder, &Score);
						std::string Text = Self->RecognisedText;
						if (Hyp && *Hyp)
						{
							Text += (Text.empty() ? "" : " ") + std::string(Hyp);
						}
						Self->SendEvent("RecognitionCompleted", Json{{"result", Text}, {"time", Self->AudioMs()}});
					}
					Self->Close();
				}
			});
		}

		void FSession::OnBinary(const std::string& Data)
		{
			std::shared_ptr<FSession> Self = shared_from_this();
			Post([Self, Data] {
				// Counted before the checks, so the total in the Stop record also includes frames
				// that came before Start.
				Self->BytesReceived += (long long)Data.size();
				if (Self->bDone || !Self->bStarted)
				{
					return;
				}
				if (!Self->Steps.empty())
				{
					Self->bScriptedAudioSeen = true;
					Self->RunSteps();
					return;
				}
				if (!Self->bAudioSeen)
				{
					Self->bAudioSeen = true;
					if (Self->Scripted("audio"))
					{
						return;
					}
				}
				Self->Feed(Data);
			});
		}

		// Continues at NextStep each time it is called. With send, await stop, send, close, Start
		// plays the first send and halts at the await; Stop sets bStopSeen, and the next call
		// plays the rest. Close sets bDone, which ends the loop even if steps remain.
		void FSession::RunSteps()
		{
			while (!bDone && NextStep < Steps.size())
			{
				const Json& Step = Steps[NextStep];
				if (Step.contains("await"))
				{
					const std::string What = Step.value("await", std::string());
					if ((What == "stop" && !bStopSeen) || (What == "audio" && !bScriptedAudioSeen))
					{
						// NextStep is left on the await, so the next call tests it again.
						return;
					}
				}
				else if (Step.contains("send"))
				{
					SendEvent(Step.value("send", std::string()), Step.value("payload", Json::object()), Step.value("status", 20000000),
						Step.value("status_text", std::string("GATEWAY|SUCCESS|Success.")));
				}
				else if (Step.contains("binary"))
				{
					// Filler of the given length, not real sound; a negative count sends an empty
					// frame.
					SendBinary(std::string(size_t(std::max(0, Step.value("binary", 0))), '\x11'));
				}
				else if (Step.value("close", false))
				{
					Close();
				}
				++NextStep;
			}
		}

		void FSession::StartRecognition()
		{
			// The sentence ends after this much silence (pocketsphinx counts 10 ms frames).
			const int Silence = std::max(10, Params.value("max_sentence_silence", 800) / 10);
			// The default of 800 ms becomes 80 frames, and less than 10 frames, 100 ms, is raised
			// to 10. The string has to live through the call below, which gets only a pointer to
			// it.
			const std::string PostSpeech = std::to_string(Silence);
			DecoderConfig = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", LOCALCLOUD_POCKETSPHINX_MODEL "/en-us", "-lm", LOCALCLOUD_POCKETSPHINX_MODEL "/en-us.lm.bin",
				"-dict", LOCALCLOUD_POCKETSPHINX_MODEL "/cmudict-en-us.dict", "-logfn", "/dev/null", "-vad_postspeech", PostSpeech.c_str(), nullptr);
			Decoder = DecoderConfig ? ps_init(DecoderConfig) : nullptr;
			if (!Decoder)
			{
				SendEvent("TaskFailed", Json::object(), 50000000, "GATEWAY|INTERNAL_ERROR|recogniser unavailable");
				Close();
				return;
			}
			// From here on an utterance is always open between frames: whoever ends one starts the
			// next, except at the final Stop.
			ps_start_utt(Decoder);
		}

		// Turns a frame into samples, low byte first, runs the decoder over them and reports
		// changes between speech and silence. Those are looked at once a frame, so the times sent
		// are those at the end of the frame that showed the change.
		void FSession::Feed(const std::string& Data)
		{
			if (!Decoder)
			{
				return;
			}
			std::vector<int16_t> Samples;
			Samples.reserve(Data.size() / 2 + 1);
			size_t At = 0;
			// Frames may split a sample. With 3 and then 5 bytes, the first gives one sample and
			// keeps a byte; the second joins that byte to its first one and adds two more, so 8
			// bytes make 4 samples.
			if (bOddByte && !Data.empty())
			{
				Samples.push_back(int16_t(uint16_t((unsigned char)OddByte) | uint16_t((unsigned char)Data[0]) << 8));
				bOddByte = false;
				At = 1;
			}
			for (; At + 1 < Data.size(); At += 2)
			{
				Samples.push_back(int16_t(uint16_t((unsigned char)Data[At]) | uint16_t((unsigned char)Data[At + 1]) << 8));
			}
			if (At < Data.size())
			{
				bOddByte = true;
				OddByte = Data[At];
			}
			if (Samples.empty())
			{
				return;
			}
			// The two FALSE flags mean that the search runs right away and that this block is not
			// the whole utterance.
			ps_process_raw(Decoder, Samples.data(), Samples.size(), FALSE, FALSE);
			SamplesSeen += (long long)Samples.size();
			const bool bSpeech = ps_get_in_speech(Decoder) != 0;
			const bool bIntermediate = Params.value("enable_intermediate_result", false);
			if (Kind == "recognizer")
			{
				// Each stretch of speech ends an utterance of the decoder; the task's text is all of them.
				if (bSpeech && !bInSentence)
				{
					bInSentence = true;
				}
				else if (!bSpeech && bInSentence)
				{
					bInSentence = false;
					ps_end_utt(Decoder);
					int32 Score = 0;
					const char* Hyp = ps_get_hyp(Decoder, &Score);
					if (Hyp && *Hyp)
					{
						// Copied before ps_start_utt, as the text belongs to the decoder and the
						// new utterance replaces it.
						RecognisedText += (RecognisedText.empty() ? "" : " ") + std::string(Hyp);
					}
					ps_start_utt(Decoder);
				}
				if (bIntermediate && AudioMs() - LastPartialMs >= Gateway.PartialMs)
				{
					// Moved on even when there is no text yet, so the next attempt waits a full
					// interval. With 600 ms and frames of 100 ms, attempts fall at 600, 1200 and
					// so on.
					LastPartialMs = AudioMs();
					int32 Score = 0;
					const char* Hyp = ps_get_hyp(Decoder, &Score);
					if (Hyp && *Hyp)
					{
						SendEvent("RecognitionResultChanged", Json{{"result", Hyp}, {"time", AudioMs()}});
					}
				}
				return;
			}
			if (bSpeech && !bInSentence)
			{
				bInSentence = true;
				SentenceBeginMs = AudioMs();
				// Starts the interval anew, so the first partial result comes PartialMs after the
				// sentence began: at 1600 for one begun at 1000, with frames of 100 ms.
				LastPartialMs = AudioMs();
				SendEvent("SentenceBegin", Json{{"index", SentenceIndex}, {"time", AudioMs()}});
			}
			if (bInSentence && bSpeech && bIntermediate && AudioMs() - LastPartialMs >= Gateway.PartialMs)
			{
				LastPartialMs = AudioMs();
				int32 Score = 0;
				const char* Hyp = ps_get_hyp(Decoder, &Score);
				if (Hyp && *Hyp)
				{
					SendEvent("TranscriptionResultChanged", Json{{"index", SentenceIndex}, {"time", AudioMs()}, {"result", Hyp}});
				}
			}
			if (bInSentence && !bSpeech)
			{
				EndSentence();
			}
		}

		// Needs a decoder with an open utterance, and leaves a new one open for the next Feed.
		// SentenceEnd is sent even when nothing was recognised, with an empty result, so that each
		// SentenceBegin gets its partner.
		void FSession::EndSentence()
		{
			ps_end_utt(Decoder);
			int32 Score = 0;
			const char* Hyp = ps_get_hyp(Decoder, &Score);
			// The decoder gives the probability as a logarithm to base 1.0001 by default, and
			// 0.0001 is nearly the natural logarithm of that base: -5000 becomes exp(-0.5), about
			// 0.61. The result is clamped to 0..1 below.
			const double Confidence = std::exp(double(ps_get_prob(Decoder)) * 0.0001);
			SendEvent("SentenceEnd", Json{{"index", SentenceIndex}, {"time", AudioMs()}, {"begin_time", SentenceBeginMs}, {"result", Hyp ? Hyp : ""},
				{"confidence", std::min(1.0, std::max(0.0, Confidence))}});
			bInSentence = false;
			// Raised only after the event is out, so begin, partial results and end of one
			// sentence share an index.
			++SentenceIndex;
			ps_start_utt(Decoder);
		}
	}

	LOCALCLOUD_REGISTER_SERVICE("nls_gateway", [](const FServiceContext& Context) { return std::make_unique<FSpeechGateway>(Context); });
}
