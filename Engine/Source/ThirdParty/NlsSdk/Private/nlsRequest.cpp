// Built as C++17: the websocket library's headers do not compile as C++20.
#include "nlsRequest.h"
#include "nlsClient.h"
#include "speechRecognizerRequest.h"
#include "speechSynthesizerRequest.h"
#include "speechTranscriberRequest.h"

#include <nlohmann/json.hpp>
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

namespace AlibabaNls
{
	using FClient = websocketpp::client<websocketpp::config::asio_client>;

	namespace
	{
		const char* const DefaultGatewayUrl = "ws://127.0.0.1:18220/ws/v1";

		// 32 hex digits of 4 random bits each, 128 bits in all. The lock is needed because
		// requests on different threads share the one generator.
		std::string NewTaskId()
		{
			static std::mutex Mutex;
			static std::mt19937_64 Random{std::random_device{}()};
			std::lock_guard<std::mutex> Lock(Mutex);
			static const char* Hex = "0123456789abcdef";
			std::string Id;
			for (int i = 0; i < 32; ++i)
			{
				Id += Hex[Random() & 15];
			}
			return Id;
		}
	}

	// One event type's callback. User is handed back as given and is not owned; a null Method
	// means that such events are dropped.
	struct FCallbackSlot
	{
		NlsCallbackMethod Method = nullptr;
		void* User = nullptr;
	};

	// Everything of one request that its threads share. Work posted to the
	// client's threads holds it by shared pointer, so it outlives the request.
	struct FNlsRequestState : std::enable_shared_from_this<FNlsRequestState>
	{
		// Runs from Idle to Connecting, then to Open and Closed, or to Failed. Nothing leads back
		// to Idle, the one phase start accepts, so a retry needs a new request.
		enum class EPhase
		{
			Idle,
			Connecting,
			Open,
			Failed,
			Closed,
		};

		std::string Kind;
		std::string Url;
		nlohmann::ordered_json Params = nlohmann::ordered_json::object();
		FCallbackSlot Callbacks[NlsEvent::Message + 1];
		std::string TaskId;

		// Guards the phase, the cancel flag, the endpoint and its thread. It is not held together
		// with DispatchMutex, so the two need no lock order; keep it so by calling Enqueue after
		// letting go of it.
		std::mutex Mutex;
		std::condition_variable PhaseWake;
		EPhase Phase = EPhase::Idle;
		bool bCancelled = false;
		std::unique_ptr<FClient> Endpoint;
		websocketpp::connection_hdl Connection;
		std::thread IoThread;

		// Callback order: one drain at a time walks Pending.
		std::mutex DispatchMutex;
		std::condition_variable DispatchIdle;
		std::deque<NlsEvent> Pending;
		// True from the Enqueue that schedules a drain until that drain ends. Events that arrive
		// meanwhile are picked up by the same loop, which keeps callbacks in arrival order and one
		// at a time.
		bool bDraining = false;
		bool bReleased = false;
		bool bInCallback = false;
		// Lets shutdown tell that it was called from inside a callback, where waiting for that
		// callback would hang.
		std::thread::id CallbackThread;

		void Enqueue(NlsEvent Event)
		{
			{
				std::lock_guard<std::mutex> Lock(DispatchMutex);
				if (bReleased)
				{
					return;
				}
				Pending.push_back(std::move(Event));
				if (bDraining)
				{
					return;
				}
				bDraining = true;
			}
			// The posted work owns a reference, so the state lives until the drain is done even if
			// the request is deleted first.
			std::shared_ptr<FNlsRequestState> Self = shared_from_this();
			if (!NlsClient::getInstance(true)->postWork([Self] { Self->Drain(); }))
			{
				// No work thread runs: the callbacks run on the websocket's own thread.
				Drain();
			}
		}

		void Drain()
		{
			std::unique_lock<std::mutex> Lock(DispatchMutex);
			while (!bReleased && !Pending.empty())
			{
				NlsEvent Event = std::move(Pending.front());
				Pending.pop_front();
				const FCallbackSlot Slot = Callbacks[Event.getMsgType() <= NlsEvent::Message ? Event.getMsgType() : NlsEvent::Message];
				if (!Slot.Method)
				{
					continue;
				}
				bInCallback = true;
				CallbackThread = std::this_thread::get_id();
				// With the lock let go, the callback may set callbacks or release its own request,
				// and the websocket thread can go on queueing.
				Lock.unlock();
				Slot.Method(&Event, Slot.User);
				Lock.lock();
				bInCallback = false;
				DispatchIdle.notify_all();
			}
			bDraining = false;
			DispatchIdle.notify_all();
		}

		void SetPhase(EPhase NewPhase)
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			Phase = NewPhase;
			PhaseWake.notify_all();
		}

		// False unless the connection is open and not cancelled. True means that the library took
		// the frame, not that the gateway received it.
		bool Send(const std::string& Payload, websocketpp::frame::opcode::value Op)
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			if (Phase != EPhase::Open || bCancelled || !Endpoint)
			{
				return false;
			}
			websocketpp::lib::error_code Error;
			Endpoint->send(Connection, Payload, Op, Error);
			return !Error;
		}

		// Ends the websocket thread. start calls it after a failed connect and shutdown on
		// release; a second call finds no thread to join.
		void StopIo()
		{
			std::unique_ptr<FClient> Closing;
			std::thread Joining;
			{
				std::lock_guard<std::mutex> Lock(Mutex);
				if (Endpoint && Phase == EPhase::Open)
				{
					websocketpp::lib::error_code Ignored;
					Endpoint->close(Connection, websocketpp::close::status::normal, "released", Ignored);
				}
				if (Endpoint)
				{
					Endpoint->stop();
				}
				// Taken out under the lock but joined outside it, because the handlers on that
				// thread take the same lock.
				Joining = std::move(IoThread);
			}
			if (Joining.joinable())
			{
				// A request released in a callback that runs on the websocket thread arrives here
				// on that thread, which cannot join itself.
				if (Joining.get_id() == std::this_thread::get_id())
				{
					Joining.detach();
				}
				else
				{
					Joining.join();
				}
			}
		}

		~FNlsRequestState()
		{
			// Destroying a joinable std::thread ends the program, so one that StopIo has not taken
			// is dealt with here.
			if (IoThread.joinable())
			{
				if (IoThread.get_id() == std::this_thread::get_id())
				{
					IoThread.detach();
				}
				else
				{
					IoThread.join();
				}
			}
		}
	};

	INlsRequest::INlsRequest(const char* Kind)
		: State(std::make_shared<FNlsRequestState>())
	{
		State->Kind = Kind;
	}

	INlsRequest::~INlsRequest()
	{
		shutdown();
	}

	std::string INlsRequest::getDefaultGatewayUrl()
	{
		const char* Env = std::getenv("VESK_NLS_GATEWAY_URL");
		return Env && *Env ? std::string(Env) : std::string(DefaultGatewayUrl);
	}

	int INlsRequest::getConnectTimeoutMs()
	{
		const char* Env = std::getenv("VESK_NLS_CONNECT_TIMEOUT_MS");
		// Zero, a negative value or text that does not start with a number falls back to 5000 ms;
		// "250" gives 250.
		const int Value = Env ? std::atoi(Env) : 0;
		return Value > 0 ? Value : 5000;
	}

	// Type must lie between TaskFailed and Message, as it indexes the array directly.
	void INlsRequest::setCallback(NlsEvent::EventType Type, NlsCallbackMethod Callback, void* User)
	{
		std::lock_guard<std::mutex> Lock(State->DispatchMutex);
		State->Callbacks[Type] = FCallbackSlot{Callback, User};
	}

	// Params is sent once, in the Start frame, so a value set after that has no effect. Setting a
	// key again replaces its value. No lock is taken here, so finish setting before start.
	void INlsRequest::setParam(const std::string& Key, const std::string& Value)
	{
		State->Params[Key] = Value;
	}

	void INlsRequest::setParam(const std::string& Key, int Value)
	{
		State->Params[Key] = Value;
	}

	void INlsRequest::setParam(const std::string& Key, bool Value)
	{
		State->Params[Key] = Value;
	}

	int INlsRequest::setUrl(const char* value)
	{
		State->Url = value ? value : "";
		return 0;
	}

	// Credentials go in the Start payload's header only, never in the address.
	int INlsRequest::setAppKey(const char* value) { setParam("appkey", std::string(value ? value : "")); return 0; }
	// The std::string is needed in these setters: a bare char pointer converts to bool more
	// readily than to std::string, so the bool overload would store true in place of the text.
	int INlsRequest::setToken(const char* value) { setParam("token", std::string(value ? value : "")); return 0; }
	int INlsRequest::setFormat(const char* value) { setParam("format", std::string(value ? value : "")); return 0; }
	int INlsRequest::setSampleRate(int value) { setParam("sample_rate", value); return 0; }
	int INlsRequest::setOutputFormat(const char* value) { setParam("output_format", std::string(value ? value : "")); return 0; }
	int INlsRequest::setPayloadParam(const char* value) { setParam("payload_param", std::string(value ? value : "")); return 0; }
	int INlsRequest::setCustomizationId(const char* value) { setParam("customization_id", std::string(value ? value : "")); return 0; }
	int INlsRequest::setVocabularyId(const char* value) { setParam("vocabulary_id", std::string(value ? value : "")); return 0; }

	// Connects, waits for the handshake and sends the Start frame while the caller blocks: 0 when
	// that frame was taken, otherwise -1. A connect that fails is told by the result alone,
	// without an event.
	int INlsRequest::start()
	{
		std::shared_ptr<FNlsRequestState> S = State;
		{
			std::lock_guard<std::mutex> Lock(S->Mutex);
			if (S->Phase != FNlsRequestState::EPhase::Idle)
			{
				return -1;
			}
			S->Phase = FNlsRequestState::EPhase::Connecting;
		}
		const std::string Url = S->Url.empty() ? getDefaultGatewayUrl() : S->Url;
		const int TimeoutMs = getConnectTimeoutMs();
		S->TaskId = NewTaskId();
		auto Endpoint = std::make_unique<FClient>();
		Endpoint->clear_access_channels(websocketpp::log::alevel::all);
		Endpoint->clear_error_channels(websocketpp::log::elevel::all);
		websocketpp::lib::error_code Error;
		Endpoint->init_asio(Error);
		if (Error)
		{
			S->SetPhase(FNlsRequestState::EPhase::Failed);
			return -1;
		}
		Endpoint->set_open_handshake_timeout(TimeoutMs);
		FNlsRequestState* Raw = S.get();
		// The handlers hold a plain pointer because the state will own the endpoint: a shared
		// pointer would tie the two in a cycle that is never freed.
		Endpoint->set_open_handler([Raw](websocketpp::connection_hdl) { Raw->SetPhase(FNlsRequestState::EPhase::Open); });
		Endpoint->set_fail_handler([Raw](websocketpp::connection_hdl) {
			// Before the open, a failure just wakes start, which returns -1. After it, the loss is
			// told by a Close event with status -1.
			bool bWasOpen = false;
			{
				std::lock_guard<std::mutex> Lock(Raw->Mutex);
				bWasOpen = Raw->Phase == FNlsRequestState::EPhase::Open;
				Raw->Phase = bWasOpen ? FNlsRequestState::EPhase::Closed : FNlsRequestState::EPhase::Failed;
				Raw->PhaseWake.notify_all();
			}
			if (bWasOpen)
			{
				Raw->Enqueue(NlsEvent::MakeClose(-1, "connection lost", Raw->TaskId));
			}
		});
		Endpoint->set_close_handler([Raw](websocketpp::connection_hdl Hdl) {
			int Code = 0;
			std::string Reason;
			{
				std::lock_guard<std::mutex> Lock(Raw->Mutex);
				Raw->Phase = FNlsRequestState::EPhase::Closed;
				Raw->PhaseWake.notify_all();
				websocketpp::lib::error_code Ignored;
				if (FClient::connection_ptr Con = Raw->Endpoint->get_con_from_hdl(Hdl, Ignored))
				{
					Code = Con->get_remote_close_code();
					Reason = Con->get_remote_close_reason();
				}
			}
			Raw->Enqueue(NlsEvent::MakeClose(Code, Reason, Raw->TaskId));
		});
		Endpoint->set_message_handler([Raw](websocketpp::connection_hdl, FClient::message_ptr Message) {
			{
				std::lock_guard<std::mutex> Lock(Raw->Mutex);
				// Stops new frames after cancel; events already in Pending are still delivered.
				if (Raw->bCancelled)
				{
					return;
				}
			}
			if (Message->get_opcode() == websocketpp::frame::opcode::binary)
			{
				const std::string& Payload = Message->get_payload();
				Raw->Enqueue(NlsEvent::MakeBinary(std::vector<unsigned char>(Payload.begin(), Payload.end()), Raw->TaskId));
				return;
			}
			bool bOk = false;
			NlsEvent Event = NlsEvent::FromJson(Message->get_payload(), bOk);
			if (bOk)
			{
				Raw->Enqueue(std::move(Event));
			}
		});
		FClient::connection_ptr Con = Endpoint->get_connection(Url, Error);
		if (Error || !Con)
		{
			S->SetPhase(FNlsRequestState::EPhase::Failed);
			return -1;
		}
		{
			// Held until the endpoint, the connection and the thread are all stored: a handler
			// that fires at once waits for this lock and then finds them set.
			std::lock_guard<std::mutex> Lock(S->Mutex);
			S->Connection = Con->get_handle();
			// Comes before run, since run returns at once when there is nothing to do.
			Endpoint->connect(Con);
			S->Endpoint = std::move(Endpoint);
			FClient* Client = S->Endpoint.get();
			S->IoThread = std::thread([Client] {
				websocketpp::lib::error_code Ignored;
				Client->run();
			});
		}
		bool bOpen = false;
		{
			std::unique_lock<std::mutex> Lock(S->Mutex);
			// One second more than the library's own handshake limit, 6000 ms for the default
			// 5000, so its fail handler normally answers first.
			S->PhaseWake.wait_for(Lock, std::chrono::milliseconds(TimeoutMs + 1000), [&S] { return S->Phase != FNlsRequestState::EPhase::Connecting; });
			bOpen = S->Phase == FNlsRequestState::EPhase::Open;
			if (S->Phase == FNlsRequestState::EPhase::Connecting)
			{
				S->Phase = FNlsRequestState::EPhase::Failed;
			}
		}
		if (!bOpen)
		{
			S->StopIo();
			return -1;
		}
		nlohmann::ordered_json Start;
		Start["header"] = {{"name", "Start"}, {"kind", S->Kind}, {"task_id", S->TaskId}};
		Start["payload"] = S->Params;
		if (!S->Send(Start.dump(), websocketpp::frame::opcode::text))
		{
			return -1;
		}
		NlsClient::getInstance(true)->log(LogInfo, S->Kind + " task " + S->TaskId + " started");
		return 0;
	}

	// Asks the gateway to finish and leaves the connection open, so results that follow still
	// reach the callbacks, unlike after cancel.
	int INlsRequest::stop()
	{
		nlohmann::ordered_json Stop;
		Stop["header"] = {{"name", "Stop"}, {"task_id", State->TaskId}};
		return State->Send(Stop.dump(), websocketpp::frame::opcode::text) ? 0 : -1;
	}

	// Sets the flag as it begins the close, so that Send refuses and new frames are dropped while
	// the close is under way. The Close event follows when the close handler runs.
	int INlsRequest::cancel()
	{
		std::lock_guard<std::mutex> Lock(State->Mutex);
		if (State->Phase != FNlsRequestState::EPhase::Open || !State->Endpoint)
		{
			return -1;
		}
		State->bCancelled = true;
		websocketpp::lib::error_code Ignored;
		State->Endpoint->close(State->Connection, websocketpp::close::status::normal, "cancel", Ignored);
		return 0;
	}

	// Each accepted call is one binary frame and returns its length, 3200 for 3200 bytes. Type has
	// no effect.
	int INlsRequest::sendAudio(const unsigned char* Data, unsigned int Length, int Type)
	{
		if (!Data && Length > 0)
		{
			return -1;
		}
		return State->Send(std::string((const char*)Data, Length), websocketpp::frame::opcode::binary) ? (int)Length : -1;
	}

	// The order matters: first no new callback can begin, then a running one is waited for, then
	// the websocket thread is ended. A repeated call, as from the destructor, finds nothing left
	// to stop.
	void INlsRequest::shutdown()
	{
		if (!State)
		{
			return;
		}
		{
			std::unique_lock<std::mutex> Lock(State->DispatchMutex);
			State->bReleased = true;
			State->Pending.clear();
			// A callback that runs now ends before the caller may free its user data.
			if (State->CallbackThread != std::this_thread::get_id())
			{
				State->DispatchIdle.wait(Lock, [this] { return !State->bInCallback; });
			}
		}
		// Called after DispatchMutex is released, because the thread joined here may be waiting
		// for it in Enqueue.
		State->StopIo();
	}

	SpeechSynthesizerRequest::SpeechSynthesizerRequest(int Version)
		: INlsRequest("synthesizer")
	{
		setParam("version", Version);
	}

	int SpeechSynthesizerRequest::setText(const char* value) { setParam("text", std::string(value ? value : "")); return 0; }
	int SpeechSynthesizerRequest::setVoice(const char* value) { setParam("voice", std::string(value ? value : "")); return 0; }
	int SpeechSynthesizerRequest::setVolume(int value) { setParam("volume", value); return 0; }
	int SpeechSynthesizerRequest::setSpeechRate(int value) { setParam("speech_rate", value); return 0; }
	int SpeechSynthesizerRequest::setPitchRate(int value) { setParam("pitch_rate", value); return 0; }
	int SpeechSynthesizerRequest::setEnableSubtitle(bool value) { setParam("enable_subtitle", value); return 0; }

	SpeechTranscriberRequest::SpeechTranscriberRequest()
		: INlsRequest("transcriber")
	{
	}

	int SpeechTranscriberRequest::setIntermediateResult(bool value) { setParam("enable_intermediate_result", value); return 0; }
	int SpeechTranscriberRequest::setPunctuationPrediction(bool value) { setParam("enable_punctuation_prediction", value); return 0; }
	int SpeechTranscriberRequest::setInverseTextNormalization(bool value) { setParam("enable_inverse_text_normalization", value); return 0; }
	int SpeechTranscriberRequest::setMaxSentenceSilence(int value) { setParam("max_sentence_silence", value); return 0; }

	SpeechRecognizerRequest::SpeechRecognizerRequest()
		: INlsRequest("recognizer")
	{
	}

	int SpeechRecognizerRequest::setIntermediateResult(bool value) { setParam("enable_intermediate_result", value); return 0; }
	int SpeechRecognizerRequest::setPunctuationPrediction(bool value) { setParam("enable_punctuation_prediction", value); return 0; }
	int SpeechRecognizerRequest::setInverseTextNormalization(bool value) { setParam("enable_inverse_text_normalization", value); return 0; }
	int SpeechRecognizerRequest::setEnableVoiceDetection(bool value) { setParam("enable_voice_detection", value); return 0; }
	int SpeechRecognizerRequest::setMaxStartSilence(int value) { setParam("max_start_silence", value); return 0; }
	int SpeechRecognizerRequest::setMaxEndSilence(int value) { setParam("max_end_silence", value); return 0; }

	SpeechSynthesizerRequest* NlsClient::createSynthesizerRequest(int version, const char* sdkName, bool isLongConnection)
	{
		// The caller owns the request and gives it back through releaseSynthesizerRequest. sdkName
		// and isLongConnection have no effect.
		return new SpeechSynthesizerRequest(version);
	}

	void NlsClient::releaseSynthesizerRequest(SpeechSynthesizerRequest* request)
	{
		// The destructor's shutdown waits for a running callback, so the callbacks' user data can
		// be freed on return, unless this is called from such a callback. Null does nothing.
		delete request;
	}

	SpeechTranscriberRequest* NlsClient::createTranscriberRequest(const char* sdkName, bool isLongConnection)
	{
		return new SpeechTranscriberRequest();
	}

	void NlsClient::releaseTranscriberRequest(SpeechTranscriberRequest* request)
	{
		delete request;
	}

	SpeechRecognizerRequest* NlsClient::createRecognizerRequest(const char* sdkName, bool isLongConnection)
	{
		return new SpeechRecognizerRequest();
	}

	void NlsClient::releaseRecognizerRequest(SpeechRecognizerRequest* request)
	{
		delete request;
	}

	// Counts code points, not bytes: "a" (1 byte), "é" (2) and "€" (3) together give 3. Null gives
	// 0, and invalid sequences are not reported.
	int NlsClient::calculateUtf8Chars(const char* value)
	{
		int Count = 0;
		for (const unsigned char* P = (const unsigned char*)value; P && *P; ++P)
		{
			// Every byte that does not continue a sequence starts a character.
			if ((*P & 0xC0) != 0x80)
			{
				++Count;
			}
		}
		return Count;
	}
}
