// Stand-in for the cloud speech SDK's shared declarations (nlsCppSdk): log levels and the exported names.
#pragma once

#define NLS_SDK_API

namespace AlibabaNls
{
	enum LogLevel
	{
		LogError = 1,
		LogWarning = 2,
		LogInfo = 3,
		LogDebug = 4,
	};
}
