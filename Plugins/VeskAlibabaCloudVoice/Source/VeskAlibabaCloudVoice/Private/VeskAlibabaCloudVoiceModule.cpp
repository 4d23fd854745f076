// The speech module: nothing at start-up; at shutdown the speech SDK instance
// and the speech manager go.
#include "VeskAlibabaCloudVoiceManage.h"

#include "Modules/ModuleManager.h"

#include "nlsClient.h"

class FVeskAlibabaCloudVoiceModule : public IModuleInterface
{
public:
	virtual void ShutdownModule() override
	{
		AlibabaNls::NlsClient::releaseInstance();
		FVeskAlibabaCloudVoiceManage::Destroy();
	}
};

IMPLEMENT_MODULE(FVeskAlibabaCloudVoiceModule, VeskAlibabaCloudVoice)
