// Stand-in for the cloud speech SDK's event (AlibabaNls::NlsEvent): one answer of the gateway as the callbacks see it.
#pragma once

#include "nlsGlobal.h"

#include <string>
#include <vector>

namespace AlibabaNls
{
	// An event is filled by the static factories FromJson, MakeBinary and MakeClose; there are no
	// setters, so a callback can read it but not change it through this interface. A default-made
	// event has the type Message, zero numbers and empty texts.
	class NLS_SDK_API NlsEvent
	{
	public:
		// Same numbering as the system's own event kinds.
		enum EventType
		{
			// The values count up from 0, so SentenceEnd is 8, Close 16 and Message 17. A name put
			// in the middle shifts those after it and breaks the shared numbering.
			TaskFailed = 0,
			RecognitionStarted,
			RecognitionCompleted,
			RecognitionResultChanged,
			WakeWordVerificationCompleted,
			TranscriptionStarted,
			SentenceBegin,
			TranscriptionResultChanged,
			SentenceEnd,
			SentenceSemantics,
			TranscriptionCompleted,
			SynthesisStarted,
			SynthesisCompleted,
			Binary,
			MetaInfo,
			DialogResultGenerated,
			Close,
			Message,
		};

		NlsEvent() = default;
		// A text answer: {"header": {"name", "status", "status_text", "task_id"}, "payload": {...}}.
		static NlsEvent FromJson(const std::string& Text, bool& bOk);
		static NlsEvent MakeBinary(std::vector<unsigned char> Data, const std::string& TaskId);
		static NlsEvent MakeClose(int StatusCode, const std::string& Reason, const std::string& TaskId);

		EventType getMsgType() const { return Type; }
		int getStatusCode() const { return StatusCode; }
		// The text getters point into the event's own strings, so copy the text if it must outlive
		// the event.
		const char* getTaskId() const { return TaskId.c_str(); }
		const char* getResult() const { return Result.c_str(); }
		const char* getDisplayText() const { return DisplayText.c_str(); }
		const char* getSpokenText() const { return SpokenText.c_str(); }
		const char* getErrorMessage() const { return ErrorMessage.c_str(); }
		const char* getAllResponse() const { return AllResponse.c_str(); }
		int getSentenceTimeOutStatus() const { return SentenceTimeOutStatus; }
		int getSentenceIndex() const { return SentenceIndex; }
		int getSentenceTime() const { return SentenceTime; }
		int getSentenceBeginTime() const { return SentenceBeginTime; }
		double getSentenceConfidence() const { return SentenceConfidence; }
		// Returns a copy of the whole buffer; call it once and keep the result.
		std::vector<unsigned char> getBinaryData() const { return BinaryData; }

	private:
		EventType Type = Message;
		int StatusCode = 0;
		std::string TaskId;
		std::string Result;
		std::string DisplayText;
		std::string SpokenText;
		std::string ErrorMessage;
		std::string AllResponse;
		int SentenceTimeOutStatus = 0;
		int SentenceIndex = 0;
		int SentenceTime = 0;
		int SentenceBeginTime = 0;
		double SentenceConfidence = 0.0;
		std::vector<unsigned char> BinaryData;
	};

	// A plain function pointer cannot capture, so the receiver's state travels in the void
	// pointer, the param of the setOn methods.
	typedef void (*NlsCallbackMethod)(NlsEvent*, void*);
}
