// Worker bodies that use the speech manager: each counts itself while it
// lives, and the manager is not freed before none is left
// (FVeskAlibabaCloudVoiceManage::WaitForSpeechBodies).
#pragma once

struct FVeskSpeechBodyScope
{
	FVeskSpeechBodyScope();
	~FVeskSpeechBodyScope();
	FVeskSpeechBodyScope(const FVeskSpeechBodyScope&) = delete;
	FVeskSpeechBodyScope& operator=(const FVeskSpeechBodyScope&) = delete;
};
