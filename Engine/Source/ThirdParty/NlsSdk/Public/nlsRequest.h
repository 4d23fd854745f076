// Stand-in for the cloud speech SDK's request base: one websocket task on the gateway, its parameters and callbacks.
//
// The gateway is the address given by setUrl, else VESK_NLS_GATEWAY_URL, else
// the local cloud's ws://127.0.0.1:18220/ws/v1. start opens the websocket and
// sends {"header": {"name": "Start", "kind": ...}, "payload": {parameters set}};
// sendAudio sends binary frames; stop sends {"header": {"name": "Stop"}}.
// Callbacks run on the client's work threads, one at a time per request and
// in the order the gateway produced them; the close of the websocket is the
// Close event, always the last. After release no callback runs any more.
#pragma once

#include "nlsEvent.h"

#include <memory>
#include <string>

namespace AlibabaNls
{
	struct FNlsRequestState;

	class NLS_SDK_API INlsRequest
	{
	public:
		// 0 once the task's Start went out; -1 when the gateway cannot be reached
		// (refused at once; a silent gateway after the connect time-out) or the
		// request already ran.
		int start();
		// 0 when the Stop went out, -1 when no task runs.
		int stop();
		// Closes the websocket at once; no callback but Close follows.
		int cancel();
		// Binary frame of Length bytes; -1 when no task runs. Type (the encoder) is kept for the record only.
		int sendAudio(const unsigned char* Data, unsigned int Length, int Type = 0);
		int sendAudio(const char* Data, unsigned int Length, int Type = 0) { return sendAudio((const unsigned char*)Data, Length, Type); }

		int setUrl(const char* value);
		int setAppKey(const char* value);
		int setToken(const char* value);
		int setFormat(const char* value);
		int setSampleRate(int value);
		int setOutputFormat(const char* value);
		int setPayloadParam(const char* value);
		int setCustomizationId(const char* value);
		int setVocabularyId(const char* value);

		// The gateway this request reaches when setUrl was not called.
		static std::string getDefaultGatewayUrl();
		// Connect and handshake limit of start, in milliseconds (default 5000);
		// VESK_NLS_CONNECT_TIMEOUT_MS overrides it.
		static int getConnectTimeoutMs();

	protected:
		explicit INlsRequest(const char* Kind);
		virtual ~INlsRequest();
		INlsRequest(const INlsRequest&) = delete;
		INlsRequest& operator=(const INlsRequest&) = delete;

		void setCallback(NlsEvent::EventType Type, NlsCallbackMethod Callback, void* User);
		void setParam(const std::string& Key, const std::string& Value);
		void setParam(const std::string& Key, int Value);
		void setParam(const std::string& Key, bool Value);
		// Stops every callback for good and closes the websocket; waits for a callback that runs now.
		void shutdown();

		friend class NlsClient;
		std::shared_ptr<FNlsRequestState> State;
	};
}
