// The speech client's process-wide settings, filled once from Config/NlsConfig.ini.
#pragma once

#include "VeskAlibabaCloudVoiceType.h"

class FVeskNlsGlobalConfig
{
public:
	static FVeskNlsGlobalConfig& Get();

	// Reads every key once per process; a key the file lacks is written with
	// the field's current value and the file flushed at once.
	void LoadConfig(const FString& FileName);
	// Writes NlsUserConfig/ExpireTime of UserInfo into the file (made absolute) and flushes it.
	void SaveExpireTime(const FString& FileName);

	void ReadOrAddString(const TCHAR* Section, const TCHAR* Key, FString& Field, const FString& FileName);
	void ReadOrAddInt(const TCHAR* Section, const TCHAR* Key, int32& Field, const FString& FileName);
	void ReadOrAddBool(const TCHAR* Section, const TCHAR* Key, bool& Field, const FString& FileName);

	// Back to the initial values with nothing loaded, for tests that load again.
	void ResetForTesting();

	FNlsLogConfig LogConfig;
	FNlsUserInfo UserInfo;
	FNlsInfo NlsInfo;
	bool bLoaded = false;
};
