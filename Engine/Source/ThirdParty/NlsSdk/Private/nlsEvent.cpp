/*
 * Turns the gateway's JSON frames, audio bytes and connection closes into NlsEvent values.
 * FromJson reads the header first, then the optional payload, through Text and Number, which give
 * a default in place of a missing or mistyped field, so one odd field does not spoil the frame.
 * MakeBinary and MakeClose build events that have no such JSON frame behind them.
 */
#include "nlsEvent.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <type_traits>

namespace AlibabaNls
{
	namespace
	{
		// The position is the EventType value: SentenceEnd at index 8 becomes EventType 8. The
		// order must follow the enum, and Message is left out because it stands for unknown names.
		const char* const Names[] = {"TaskFailed", "RecognitionStarted", "RecognitionCompleted", "RecognitionResultChanged", "WakeWordVerificationCompleted",
			"TranscriptionStarted", "SentenceBegin", "TranscriptionResultChanged", "SentenceEnd", "SentenceSemantics", "TranscriptionCompleted", "SynthesisStarted",
			"SynthesisCompleted", "Binary", "MetaInfo", "DialogResultGenerated", "Close"};

		std::string Text(const nlohmann::json& Object, const char* Key)
		{
			const auto It = Object.find(Key);
			return It != Object.end() && It->is_string() ? It->get<std::string>() : std::string();
		}

		// A number the field cannot hold gives the default, like a missing one.
		template <typename T>
		T Number(const nlohmann::json& Object, const char* Key, T Default)
		{
			const auto It = Object.find(Key);
			if (It == Object.end() || !It->is_number())
			{
				return Default;
			}
			const double Value = It->get<double>();
			if constexpr (std::is_integral_v<T>)
			{
				// For int the top limit is 2147483648, exclusive: 2147483647.5 passes and is cut
				// to 2147483647, while 2147483648 gives the default. The negated test also turns
				// away NaN.
				if (!(Value >= double(std::numeric_limits<T>::min()) && Value < double(std::numeric_limits<T>::max()) + 1.0))
				{
					return Default;
				}
				return It->is_number_float() ? T(Value) : It->get<T>();
			}
			return std::isfinite(Value) ? T(Value) : Default;
		}
	}

	NlsEvent NlsEvent::FromJson(const std::string& Json, bool& bOk)
	{
		NlsEvent Event;
		// Stored before any check, so a rejected frame still shows its text.
		Event.AllResponse = Json;
		bOk = false;
		// With exceptions off, bad JSON parses to a discarded value, which is no object and so is
		// rejected below.
		const nlohmann::json Root = nlohmann::json::parse(Json, nullptr, false);
		if (!Root.is_object() || !Root.contains("header") || !Root["header"].is_object())
		{
			return Event;
		}
		const nlohmann::json& Header = Root["header"];
		const std::string Name = Text(Header, "name");
		// A name outside the table stays Message and still counts as read.
		Event.Type = Message;
		for (int i = 0; i < (int)(sizeof(Names) / sizeof(Names[0])); ++i)
		{
			if (Name == Names[i])
			{
				Event.Type = (EventType)i;
			}
		}
		Event.StatusCode = Number<int>(Header, "status", 0);
		Event.TaskId = Text(Header, "task_id");
		Event.ErrorMessage = Text(Header, "status_text");
		if (Root.contains("payload") && Root["payload"].is_object())
		{
			const nlohmann::json& Payload = Root["payload"];
			Event.Result = Text(Payload, "result");
			Event.DisplayText = Text(Payload, "display_text");
			Event.SpokenText = Text(Payload, "spoken_text");
			Event.SentenceTimeOutStatus = Number<int>(Payload, "sentence_time_out_status", 0);
			Event.SentenceIndex = Number<int>(Payload, "index", 0);
			Event.SentenceTime = Number<int>(Payload, "time", 0);
			Event.SentenceBeginTime = Number<int>(Payload, "begin_time", 0);
			Event.SentenceConfidence = Number<double>(Payload, "confidence", 0.0);
		}
		bOk = true;
		return Event;
	}

	NlsEvent NlsEvent::MakeBinary(std::vector<unsigned char> Data, const std::string& TaskId)
	{
		NlsEvent Event;
		Event.Type = Binary;
		Event.TaskId = TaskId;
		Event.BinaryData = std::move(Data);
		return Event;
	}

	NlsEvent NlsEvent::MakeClose(int StatusCode, const std::string& Reason, const std::string& TaskId)
	{
		NlsEvent Event;
		Event.Type = Close;
		Event.StatusCode = StatusCode;
		Event.TaskId = TaskId;
		Event.ErrorMessage = Reason;
		// This JSON is made here, not received; its keys come out sorted, as in
		// {"channelClosed":{"reason":"connection lost","status":-1}}.
		Event.AllResponse = nlohmann::json{{"channelClosed", {{"status", StatusCode}, {"reason", Reason}}}}.dump();
		return Event;
	}
}
