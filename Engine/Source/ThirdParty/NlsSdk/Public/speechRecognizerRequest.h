// Stand-in for the cloud speech SDK's recognizer request (AlibabaNls::SpeechRecognizerRequest): one utterance in, one result out.
#pragma once

#include "nlsRequest.h"

namespace AlibabaNls
{
	// Adds the recognizer's parameters and callbacks to the request base. Each setOn method binds
	// one fixed event type through setCallback, so the gateway's answers reach the handler by
	// their type. The task itself is run by the inherited start, sendAudio and stop.
	class NLS_SDK_API SpeechRecognizerRequest : public INlsRequest
	{
	public:
		int setIntermediateResult(bool value);
		int setPunctuationPrediction(bool value);
		int setInverseTextNormalization(bool value);
		int setEnableVoiceDetection(bool value);
		int setMaxStartSilence(int value);
		int setMaxEndSilence(int value);

		void setOnRecognitionStarted(NlsCallbackMethod event, void* param = nullptr) { setCallback(NlsEvent::RecognitionStarted, event, param); }
		void setOnRecognitionResultChanged(NlsCallbackMethod event, void* param = nullptr) { setCallback(NlsEvent::RecognitionResultChanged, event, param); }
		void setOnRecognitionCompleted(NlsCallbackMethod event, void* param = nullptr) { setCallback(NlsEvent::RecognitionCompleted, event, param); }
		void setOnTaskFailed(NlsCallbackMethod event, void* param = nullptr) { setCallback(NlsEvent::TaskFailed, event, param); }
		void setOnChannelClosed(NlsCallbackMethod event, void* param = nullptr) { setCallback(NlsEvent::Close, event, param); }

	private:
		friend class NlsClient;
		// Private, as is the destructor: NlsClient, the friend, creates and deletes the object,
		// and a delete elsewhere does not compile.
		SpeechRecognizerRequest();
		~SpeechRecognizerRequest() override = default;
	};
}
