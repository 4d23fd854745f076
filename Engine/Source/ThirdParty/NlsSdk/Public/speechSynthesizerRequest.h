// Stand-in for the cloud speech SDK's synthesizer request (AlibabaNls::SpeechSynthesizerRequest): text in, audio frames out.
#pragma once

#include "nlsRequest.h"

namespace AlibabaNls
{
	// Adds text and voice parameters to the request base and binds handlers by event type. The
	// sound arrives as Binary events, separate from SynthesisCompleted, so a caller that wants
	// audio needs the setOnBinaryDataReceived handler.
	class NLS_SDK_API SpeechSynthesizerRequest : public INlsRequest
	{
	public:
		int setText(const char* value);
		int setVoice(const char* value);
		int setVolume(int value);
		int setSpeechRate(int value);
		int setPitchRate(int value);
		int setEnableSubtitle(bool value);

		void setOnSynthesisCompleted(NlsCallbackMethod event, void* param = nullptr) { setCallback(NlsEvent::SynthesisCompleted, event, param); }
		void setOnTaskFailed(NlsCallbackMethod event, void* param = nullptr) { setCallback(NlsEvent::TaskFailed, event, param); }
		void setOnChannelClosed(NlsCallbackMethod event, void* param = nullptr) { setCallback(NlsEvent::Close, event, param); }
		void setOnBinaryDataReceived(NlsCallbackMethod event, void* param = nullptr) { setCallback(NlsEvent::Binary, event, param); }
		void setOnMetaInfo(NlsCallbackMethod event, void* param = nullptr) { setCallback(NlsEvent::MetaInfo, event, param); }

	private:
		friend class NlsClient;
		// Construction and destruction are left to NlsClient, the friend; callers get and return
		// the object through its create and release methods.
		SpeechSynthesizerRequest(int Version);
		~SpeechSynthesizerRequest() override = default;
	};
}
