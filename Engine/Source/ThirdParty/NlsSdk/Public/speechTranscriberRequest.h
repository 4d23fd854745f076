// Stand-in for the cloud speech SDK's transcriber request (AlibabaNls::SpeechTranscriberRequest): a live audio stream cut into sentences.
#pragma once

#include "nlsRequest.h"

namespace AlibabaNls
{
	// Adds the transcriber's parameters and callbacks to the request base. Besides start, change
	// and completion of the whole transcription it has handlers for the begin and end of a
	// sentence, so one running task can report many sentences.
	class NLS_SDK_API SpeechTranscriberRequest : public INlsRequest
	{
	public:
		int setIntermediateResult(bool value);
		int setPunctuationPrediction(bool value);
		int setInverseTextNormalization(bool value);
		int setMaxSentenceSilence(int value);

		// Binds TranscriptionStarted, not the recognizer's RecognitionStarted: the two request
		// kinds share just TaskFailed and Close among their event types.
		void setOnTranscriptionStarted(NlsCallbackMethod event, void* param = nullptr) { setCallback(NlsEvent::TranscriptionStarted, event, param); }
		void setOnTranscriptionResultChanged(NlsCallbackMethod event, void* param = nullptr) { setCallback(NlsEvent::TranscriptionResultChanged, event, param); }
		void setOnTranscriptionCompleted(NlsCallbackMethod event, void* param = nullptr) { setCallback(NlsEvent::TranscriptionCompleted, event, param); }
		void setOnSentenceBegin(NlsCallbackMethod event, void* param = nullptr) { setCallback(NlsEvent::SentenceBegin, event, param); }
		void setOnSentenceEnd(NlsCallbackMethod event, void* param = nullptr) { setCallback(NlsEvent::SentenceEnd, event, param); }
		void setOnTaskFailed(NlsCallbackMethod event, void* param = nullptr) { setCallback(NlsEvent::TaskFailed, event, param); }
		void setOnChannelClosed(NlsCallbackMethod event, void* param = nullptr) { setCallback(NlsEvent::Close, event, param); }

	private:
		friend class NlsClient;
		// Private, so an instance comes from NlsClient's createTranscriberRequest and goes back
		// through its release method.
		SpeechTranscriberRequest();
		~SpeechTranscriberRequest() override = default;
	};
}
