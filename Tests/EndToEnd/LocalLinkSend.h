// Sends one local-link message from a client peer: the channel's head for
// Number and ParamNum, then the parameters Params writes. Shared by the
// end-to-end fixture and the local server benchmark, which speak as the client.
#pragma once

#include "Channel/VeskChannel.h"
#include "Stream/VeskIOStream.h"

#include <functional>

namespace VeskEndToEnd
{
	inline void SendLocalLinkMessage(FVeskChannel& Channel, uint32 Number, uint8 ParamNum, const std::function<void(FVeskIOStream&)>& Params)
	{
		TArray<uint8> Message;
		FVeskIOStream Stream(Message);
		Stream << Channel.MakeHead(Number, ParamNum);
		Params(Stream);
		Channel.Send(Message);
	}
}
