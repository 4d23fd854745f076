// The chat request shortcut of MirevoCommon: one call that sends a command's text straight to the
// outside chat service through the chat client of VeskChatGPT.
#pragma once

#include "CoreMinimal.h"
#include "HTTP/VeskChatGPTHttp.h"

namespace MirevoCommon
{
	// Where "/Image:" requests go: the chat service's image generation
	// (base URL plus "v1/images/generations") unless the environment variable
	// MIREVOCOMMON_IMAGE_URL names another address.
	MIREVOCOMMON_API FString GetImageGenerationURL();

	// Sends Content with the headers "chatter_id" and (for the three command
	// texts) "Command"; the request ID, or the zero GUID when Client is null or
	// refuses (no key, busy).
	MIREVOCOMMON_API FGuid RequestChat(TSharedPtr<FVeskChatGPTHttp> Client, EVeskGPTMode Mode, int32 ChatterID, const FString& Command, const FString& Content);
}
