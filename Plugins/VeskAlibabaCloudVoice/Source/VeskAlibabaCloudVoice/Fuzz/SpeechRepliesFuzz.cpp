// Any text as the speech service's replies: the REST answer of a synthesis
// request or status poll, and a gateway event as the callbacks copy and log
// it. Nothing read may reach outside the text, and a log line never shows
// more of a recognised text than its summary.
#include "Containers/StringConv.h"
#include "VeskAlibabaCloudVoiceType.h"
#include "VeskNlsSdkCallbacks.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
	const FString Text = VeskUtf8ToString(Bytes);

	FSpeechSynthesizerResponded Responded;
	JsonToSpeechSynthesizerResponded(Text, Responded);

	bool bOk = false;
	const AlibabaNls::NlsEvent Event = AlibabaNls::NlsEvent::FromJson(Bytes, bOk);
	const FNlsEvent Copy = MakeNlsEventCopy(Event);
	RedactedAllResponse(Event);
	SummarizeSpeechText(Copy.Result);
	GetNlsEventTypeName((uint8)Copy.MsgType);
	return 0;
}
