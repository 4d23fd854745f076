// Any text as the speech gateway's event frame and as the token exchange's
// answer: both readers keep to the text, and what they read is what the text
// holds.
#include "nlsEvent.h"
#include "nlsTokenAnswer.h"
#include "VeskFuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const std::string Text(reinterpret_cast<const char*>(Data), Size);

	bool bOk = false;
	const AlibabaNls::NlsEvent Event = AlibabaNls::NlsEvent::FromJson(Text, bOk);
	VeskFuzzCheck(std::strcmp(Event.getAllResponse(), Text.c_str()) == 0);
	VeskFuzzCheck(Event.getMsgType() >= AlibabaNls::NlsEvent::TaskFailed && Event.getMsgType() <= AlibabaNls::NlsEvent::Message);
	if (!bOk)
	{
		VeskFuzzCheck(Event.getMsgType() == AlibabaNls::NlsEvent::Message && std::string(Event.getTaskId()).empty() && std::string(Event.getResult()).empty());
	}

	std::string Token = "before";
	unsigned int Expire = 7;
	if (!AlibabaNlsCommon::ReadTokenAnswer(Text, Token, Expire))
	{
		VeskFuzzCheck(Token == "before" && Expire == 7);
	}
	return 0;
}
