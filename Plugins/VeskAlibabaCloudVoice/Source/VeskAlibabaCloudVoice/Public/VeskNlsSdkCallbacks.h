// The speech SDK's event callbacks of every SDK request: log, hand a copy to the caller's delegate, move the request context on.
#pragma once

#include "VeskAlibabaCloudVoiceType.h"

#include "nlsEvent.h"

// The user data of each is the request's FNlsParamCallBack; none of them frees it.
void NlsSpeechOnStarted(AlibabaNls::NlsEvent* Event, void* Param);
void NlsSpeechOnResultChanged(AlibabaNls::NlsEvent* Event, void* Param);
void NlsSpeechOnCompleted(AlibabaNls::NlsEvent* Event, void* Param);
void NlsSpeechOnSentenceBegin(AlibabaNls::NlsEvent* Event, void* Param);
void NlsSpeechOnSentenceEnd(AlibabaNls::NlsEvent* Event, void* Param);
void NlsSpeechOnTaskFailed(AlibabaNls::NlsEvent* Event, void* Param);
void NlsSpeechOnChannelClosed(AlibabaNls::NlsEvent* Event, void* Param);
void NlsSpeechOnBinaryDataReceived(AlibabaNls::NlsEvent* Event, void* Param);
void NlsSpeechOnMetaInfo(AlibabaNls::NlsEvent* Event, void* Param);

// The FNlsEvent copy of an SDK event (Index, SentenceTime, Msg, Audio, Data keep their defaults).
FNlsEvent MakeNlsEventCopy(const AlibabaNls::NlsEvent& Event);

// What a log line may show of recognised speech: its length and a short prefix.
FString SummarizeSpeechText(const FString& Text);

// The gateway's whole answer, with every recognised text in it cut to its summary.
FString RedactedAllResponse(const AlibabaNls::NlsEvent& Event);
