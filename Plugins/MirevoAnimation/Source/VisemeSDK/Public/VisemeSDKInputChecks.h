// The checks the latent request functions make of their inputs before they
// queue anything; each writes its message into OutError when it fails.
#pragma once

#include "VisemeSDKTypes.h"

namespace VisemeSDKInputChecks
{
	bool IsValid(const FVisemeSDKATLInput& Input, FString& OutError);
	bool IsValid(const FVisemeSDKChatInput& Input, FString& OutError);
	bool IsValid(const FVisemeSDKTTSInput& Input, FString& OutError);
	// By mode: the chat input for the modes with chat, the speech input for
	// speech and lip-sync, nothing for any other value.
	bool IsValid(const FVisemeSDKComboInput& Input, FString& OutError);
}
