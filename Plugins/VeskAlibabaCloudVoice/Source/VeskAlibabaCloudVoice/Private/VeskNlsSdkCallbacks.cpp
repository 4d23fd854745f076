/*
 * Receives the speech SDK's events and turns them into log lines, delegate calls and wake-ups for
 * waiting requests. Each callback gets its request's context as user data, logs the event with
 * recognised text shortened, and in most cases passes a full copy to the context's delegate
 * through the game thread. The started and channel-closed callbacks also store an outcome and
 * trigger the context's event. Synthesised audio is gathered chunk by chunk in the context and
 * written to a file on completion.
 */
#include "VeskNlsSdkCallbacks.h"
#include "VeskAlibabaCloudVoiceGameThread.h"
#include "VeskAlibabaCloudVoiceManage.h"

#include "Containers/StringConv.h"
#include "Misc/FileHelper.h"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace
{
	// Accepts null and gives an empty string for it. The converted buffer lasts only for the
	// expression, so it is copied into an FString here.
	FString Utf8(const char* Text)
	{
		return Text ? FString(UTF8_TO_TCHAR(Text)) : FString();
	}

	// Every occurrence of a recognised text in Text becomes its summary.
	void ReplaceSecrets(std::string& Text, const std::vector<std::pair<std::string, std::string>>& Secrets)
	{
		for (const auto& [Secret, Summary] : Secrets)
		{
			// The search resumes after the inserted summary because a summary can contain the text
			// it replaces. The one-letter text "c" becomes <1 characters: "...">, which has a "c"
			// in it, and searching from the same place would never end.
			for (size_t At = Text.find(Secret); At != std::string::npos; At = Text.find(Secret, At + Summary.size()))
			{
				Text.replace(At, Secret.size(), Summary);
			}
		}
	}

	// Redacts every string value of Value; false (Value partly redacted) when
	// it nests deeper than a reply does, which is then not written out again.
	bool RedactStrings(nlohmann::ordered_json& Value, const std::vector<std::pair<std::string, std::string>>& Secrets, int32 Depth = 0)
	{
		if (Value.is_string())
		{
			ReplaceSecrets(Value.get_ref<std::string&>(), Secrets);
		}
		else if (Value.is_structured())
		{
			// The outermost value has depth 0, so containers are entered down to depth 31 and one
			// at depth 32 stops the walk. This bounds the recursion.
			if (Depth >= 32)
			{
				return false;
			}
			// Iterating over an object visits its values, so keys are left as they are.
			for (nlohmann::ordered_json& Item : Value)
			{
				if (!RedactStrings(Item, Secrets, Depth + 1))
				{
					return false;
				}
			}
		}
		return true;
	}

	FString NameOf(const AlibabaNls::NlsEvent& Event)
	{
		return GetNlsEventTypeName((uint8)Event.getMsgType());
	}

	FString IdOf(const FNlsParamCallBack& Context)
	{
		return Context.ID.ToString(EGuidFormats::Digits);
	}

	// Prints the event name with the request's ID, which ties the lines of one request together.
	void LogHead(const AlibabaNls::NlsEvent& Event, const FNlsParamCallBack& Context, ELogVerbosity::Type Verbosity = ELogVerbosity::Log)
	{
		LogOnGameThread(Verbosity, TEXT("%s: %s"), *NameOf(Event), *IdOf(Context));
	}

	void LogAllResponse(const AlibabaNls::NlsEvent& Event, ELogVerbosity::Type Verbosity = ELogVerbosity::Log)
	{
		LogOnGameThread(Verbosity, TEXT("%s: all response=%s"), *NameOf(Event), *RedactedAllResponse(Event));
	}

	// The request's context the SDK hands back as user data; null when the
	// event or the context is missing, and the callback then does nothing.
	FNlsParamCallBack* ContextOf(const AlibabaNls::NlsEvent* Event, void* Param)
	{
		return Event ? static_cast<FNlsParamCallBack*>(Param) : nullptr;
	}

	// The delegate may run later, on the game thread, so it is given a copy that no longer depends
	// on the SDK's event.
	void Deliver(const AlibabaNls::NlsEvent& Event, const FNlsParamCallBack& Context)
	{
		DeliverOnGameThread(Context.NativeCallback, MakeNlsEventCopy(Event));
	}

	// An event a request's body waits for: logged, delivered, its outcome
	// set, and then the waiting body woken.
	void EndWait(AlibabaNls::NlsEvent* Event, void* Param, ENlsParamCallBackType Outcome)
	{
		FNlsParamCallBack* Context = ContextOf(Event, Param);
		if (!Context)
		{
			return;
		}
		LogHead(*Event, *Context);
		LogAllResponse(*Event);
		Deliver(*Event, *Context);
		Context->Type = Outcome;
		// The last touch of the context: the waiting body may go on and free it.
		Context->WaitEvent->Trigger();
	}
}

// Shows the length and a short beginning: a 10-character text shows 3 characters, one of 5 shows
// 2, and a single character shows none. Empty text gives an empty string, not a summary of zero
// characters.
FString SummarizeSpeechText(const FString& Text)
{
	if (Text.IsEmpty())
	{
		return FString();
	}
	// Never the whole text, however short: at most three characters and less than half.
	const int32 Shown = FMath::Min(3, Text.Len() / 2);
	return FString::Printf(TEXT("<%d characters: \"%s...\">"), Text.Len(), *Text.Left(Shown));
}

// Gives the full reply for logging, with the result, display and spoken texts replaced by their
// summaries. When the event has none of these, the reply is returned as it came.
FString RedactedAllResponse(const AlibabaNls::NlsEvent& Event)
{
	using FSecret = std::pair<std::string, std::string>;
	std::vector<FSecret> Secrets;
	for (const char* Text : {Event.getResult(), Event.getDisplayText(), Event.getSpokenText()})
	{
		// Empty texts must be left out: an empty search string matches at every position, and
		// ReplaceSecrets would keep inserting summaries without end.
		if (Text && *Text)
		{
			Secrets.emplace_back(Text, TCHAR_TO_UTF8(*SummarizeSpeechText(Utf8(Text))));
		}
	}
	std::string All = Event.getAllResponse();
	if (Secrets.empty())
	{
		return Utf8(All.c_str());
	}
	// The reply is read as JSON so that a recognised text is found as the
	// value it is, whatever escapes the reply wrote it with.
	nlohmann::ordered_json Reply = nlohmann::ordered_json::parse(All, nullptr, false);
	// With exceptions turned off, a malformed reply yields a discarded value instead of throwing.
	// That case and a reply nested too deeply both go on to the plain text replacement below.
	if (!Reply.is_discarded() && RedactStrings(Reply, Secrets))
	{
		// An indent of -1 keeps the output on one line, and the replace handler substitutes
		// invalid UTF-8 where dump would otherwise throw.
		return Utf8(Reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
	}
	// All still holds the original reply, as the redaction above changed only the parsed tree.
	ReplaceSecrets(All, Secrets);
	return Utf8(All.c_str());
}

// The texts are copied in full, so listeners receive what the log lines only summarise. Do not log
// the copy's texts directly.
FNlsEvent MakeNlsEventCopy(const AlibabaNls::NlsEvent& Event)
{
	FNlsEvent Out;
	Out.MsgType = (ENlsEventType)(uint8)Event.getMsgType();
	Out.StatusCode = Event.getStatusCode();
	Out.TaskId = Utf8(Event.getTaskId());
	Out.Result = Utf8(Event.getResult());
	Out.DisplayText = Utf8(Event.getDisplayText());
	Out.SpokenText = Utf8(Event.getSpokenText());
	Out.SentenceTimeOutStatus = Event.getSentenceTimeOutStatus();
	Out.SentenceIndex = Event.getSentenceIndex();
	Out.SentenceBeginTime = Event.getSentenceBeginTime();
	Out.SentenceConfidence = Event.getSentenceConfidence();
	return Out;
}

void NlsSpeechOnStarted(AlibabaNls::NlsEvent* Event, void* Param)
{
	EndWait(Event, Param, ENlsParamCallBackType::CALLBACK_SUCCESS);
}

// An interim event: it is logged and delivered, but Type and WaitEvent stay untouched, so a
// waiting body is not woken.
void NlsSpeechOnResultChanged(AlibabaNls::NlsEvent* Event, void* Param)
{
	FNlsParamCallBack* Context = ContextOf(Event, Param);
	if (!Context)
	{
		return;
	}
	LogHead(*Event, *Context);
	LogOnGameThread(ELogVerbosity::Log, TEXT("%s: status code=%d, task id=%s, index=%d, time=%d, begin_time=%d, result=%s"), *NameOf(*Event), Event->getStatusCode(),
		*Utf8(Event->getTaskId()), Event->getSentenceIndex(), Event->getSentenceTime(), Event->getSentenceBeginTime(), *SummarizeSpeechText(Utf8(Event->getResult())));
	LogAllResponse(*Event);
	Deliver(*Event, *Context);
}

// Handled exactly like a changed result; the log lines still differ because the name comes from
// the event itself.
void NlsSpeechOnSentenceEnd(AlibabaNls::NlsEvent* Event, void* Param)
{
	NlsSpeechOnResultChanged(Event, Param);
}

void NlsSpeechOnSentenceBegin(AlibabaNls::NlsEvent* Event, void* Param)
{
	FNlsParamCallBack* Context = ContextOf(Event, Param);
	if (!Context)
	{
		return;
	}
	LogHead(*Event, *Context);
	LogOnGameThread(ELogVerbosity::Log, TEXT("%s: status code=%d, task id=%s, index=%d, time=%d"), *NameOf(*Event), Event->getStatusCode(), *Utf8(Event->getTaskId()),
		Event->getSentenceIndex(), Event->getSentenceTime());
	LogAllResponse(*Event);
	Deliver(*Event, *Context);
}

// Logs and delivers the completion without waking a waiting body.
void NlsSpeechOnCompleted(AlibabaNls::NlsEvent* Event, void* Param)
{
	FNlsParamCallBack* Context = ContextOf(Event, Param);
	if (!Context)
	{
		return;
	}
	LogHead(*Event, *Context);
	LogOnGameThread(ELogVerbosity::Log, TEXT("%s: status code=%d, task id=%s"), *NameOf(*Event), Event->getStatusCode(), *Utf8(Event->getTaskId()));
	// Saves only for a finished synthesis that has both audio and a file name; a recognition
	// completion passes by. The save comes before delivery, so the write has been attempted by the
	// time a listener runs.
	if (Event->getMsgType() == AlibabaNls::NlsEvent::SynthesisCompleted && Context->BinaryData.Num() > 0 && !Context->AudioFullFile.IsEmpty())
	{
		FFileHelper::SaveArrayToFile(Context->BinaryData, *Context->AudioFullFile);
	}
	Deliver(*Event, *Context);
}

void NlsSpeechOnTaskFailed(AlibabaNls::NlsEvent* Event, void* Param)
{
	FNlsParamCallBack* Context = ContextOf(Event, Param);
	if (!Context)
	{
		return;
	}
	// A handle of -1 means there is no transcriber to stop.
	if (Context->Handle != -1)
	{
		FVeskAlibabaCloudVoiceManage::Get()->StopSpeechTranscriber(Context->Handle);
	}
	LogHead(*Event, *Context, ELogVerbosity::Error);
	LogOnGameThread(ELogVerbosity::Error, TEXT("%s: Code = %i, ErrorMsg = %s"), *NameOf(*Event), Event->getStatusCode(), *Utf8(Event->getErrorMessage()));
	LogAllResponse(*Event, ELogVerbosity::Error);
	// Records the failure without triggering WaitEvent; among these callbacks only the started and
	// channel-closed ones do that.
	Context->Type = ENlsParamCallBackType::CALLBACK_FAIL;
	Deliver(*Event, *Context);
}

// The stored outcome replaces whatever Type held, including an earlier CALLBACK_FAIL. The context
// may be freed once this has triggered the event.
void NlsSpeechOnChannelClosed(AlibabaNls::NlsEvent* Event, void* Param)
{
	EndWait(Event, Param, ENlsParamCallBackType::CALLBACK_CHANNEL_CLOSED_SUCCESS);
}

// Appends the chunk to the context in order of arrival, for NlsSpeechOnCompleted to save. Chunks
// are logged but not delivered to the delegate.
void NlsSpeechOnBinaryDataReceived(AlibabaNls::NlsEvent* Event, void* Param)
{
	FNlsParamCallBack* Context = ContextOf(Event, Param);
	if (!Context)
	{
		return;
	}
	const std::vector<unsigned char> Data = Event->getBinaryData();
	if (!Data.empty())
	{
		Context->BinaryData.Append(Data.data(), (int32)Data.size());
	}
	LogOnGameThread(ELogVerbosity::Log, TEXT("%s: all ErrorMessage=%s"), *NameOf(*Event), *Utf8(Event->getErrorMessage()));
	LogAllResponse(*Event);
}

// Logs the target audio file and delivers the event, leaving the outcome and the wait alone.
void NlsSpeechOnMetaInfo(AlibabaNls::NlsEvent* Event, void* Param)
{
	FNlsParamCallBack* Context = ContextOf(Event, Param);
	if (!Context)
	{
		return;
	}
	LogOnGameThread(ELogVerbosity::Log, TEXT("%s:AudioFullFile: %s"), *NameOf(*Event), *Context->AudioFullFile);
	LogAllResponse(*Event);
	Deliver(*Event, *Context);
}
