/*
 * Holds the process-wide speech settings and keeps them in step with an ini file through GConfig.
 * Loading happens once: each key found in the file replaces the default in memory, and each
 * missing key is added to the file with that default. After that the fields in memory are what the
 * program uses, and only the expiry time has a way back to the file here. The reset puts back the
 * defaults and allows another load.
 */
#include "VeskNlsGlobalConfig.h"

#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"

// The instance is built on the first call, so its defaults, including the environment override for
// the URL, are taken at that moment.
FVeskNlsGlobalConfig& FVeskNlsGlobalConfig::Get()
{
	static FVeskNlsGlobalConfig Instance;
	return Instance;
}

// Clearing bLoaded is what lets the next LoadConfig read the file again; the file itself is not
// touched.
void FVeskNlsGlobalConfig::ResetForTesting()
{
	LogConfig = FNlsLogConfig();
	UserInfo = FNlsUserInfo();
	NlsInfo = FNlsInfo();
	bLoaded = false;
}

// Field serves as both default and result: it must hold the default on entry, because that value
// is written when the key is missing. The flush writes the file at once, and false keeps it in the
// cache for the reads that follow.
void FVeskNlsGlobalConfig::ReadOrAddString(const TCHAR* Section, const TCHAR* Key, FString& Field, const FString& FileName)
{
	if (!GConfig->GetString(Section, Key, Field, FileName))
	{
		GConfig->SetString(Section, Key, *Field, FileName);
		GConfig->Flush(false, FileName);
	}
}

void FVeskNlsGlobalConfig::ReadOrAddInt(const TCHAR* Section, const TCHAR* Key, int32& Field, const FString& FileName)
{
	if (!GConfig->GetInt(Section, Key, Field, FileName))
	{
		GConfig->SetInt(Section, Key, Field, FileName);
		GConfig->Flush(false, FileName);
	}
}

void FVeskNlsGlobalConfig::ReadOrAddBool(const TCHAR* Section, const TCHAR* Key, bool& Field, const FString& FileName)
{
	if (!GConfig->GetBool(Section, Key, Field, FileName))
	{
		GConfig->SetBool(Section, Key, Field, FileName);
		GConfig->Flush(false, FileName);
	}
}

void FVeskNlsGlobalConfig::LoadConfig(const FString& FileName)
{
	// Once loaded, later calls do nothing, even with another file name. A null GConfig returns
	// before bLoaded is set, so a later call can still load.
	if (bLoaded || GConfig == nullptr)
	{
		return;
	}
	bLoaded = true;
	ReadOrAddString(TEXT("NlsLogConfig"), TEXT("NlsPath"), LogConfig.NlsPath, FileName);
	ReadOrAddInt(TEXT("NlsLogConfig"), TEXT("LogFileSize"), LogConfig.LogFileSize, FileName);
	ReadOrAddInt(TEXT("NlsLogConfig"), TEXT("LogFileNum"), LogConfig.LogFileNum, FileName);
	// The expiry time is read from the file, but the token is not loaded here.
	ReadOrAddInt(TEXT("NlsUserConfig"), TEXT("ExpireTime"), UserInfo.ExpireTime, FileName);
	ReadOrAddString(TEXT("NlsUserConfig"), TEXT("AppKey"), UserInfo.AppKey, FileName);
	ReadOrAddString(TEXT("NlsUserConfig"), TEXT("ID"), UserInfo.ID, FileName);
	ReadOrAddString(TEXT("NlsUserConfig"), TEXT("Secret"), UserInfo.Secret, FileName);
	ReadOrAddString(TEXT("NlsUserConfig"), TEXT("URL"), UserInfo.URL, FileName);
	// The helper takes an int32 reference, so the enumerator passes through a local. A stored 257
	// becomes 1 after the cast to a byte.
	int32 Encoding = (int32)NlsInfo.EncodingFormat;
	ReadOrAddInt(TEXT("NlsSection"), TEXT("EncodingFormat"), Encoding, FileName);
	// Only the low byte is kept, as the enumeration holds one.
	NlsInfo.EncodingFormat = (ENlsAudioEncodingFormat)(uint8)Encoding;
	ReadOrAddInt(TEXT("NlsSection"), TEXT("SampleRate"), NlsInfo.SampleRate, FileName);
	ReadOrAddInt(TEXT("NlsSection"), TEXT("MaxStartSilence"), NlsInfo.MaxStartSilence, FileName);
	ReadOrAddInt(TEXT("NlsSection"), TEXT("MaxEndSilence"), NlsInfo.MaxEndSilence, FileName);
	ReadOrAddBool(TEXT("NlsSection"), TEXT("bEnableVoiceDetection"), NlsInfo.bEnableVoiceDetection, FileName);
	ReadOrAddBool(TEXT("NlsSection"), TEXT("bIntermediateResult"), NlsInfo.bIntermediateResult, FileName);
	ReadOrAddBool(TEXT("NlsSection"), TEXT("bPunctuationPrediction"), NlsInfo.bPunctuationPrediction, FileName);
	ReadOrAddBool(TEXT("NlsSection"), TEXT("bInverseTextNormalization"), NlsInfo.bInverseTextNormalization, FileName);
	ReadOrAddInt(TEXT("NlsSection"), TEXT("MaxSentenceSilence"), NlsInfo.MaxSentenceSilence, FileName);
	ReadOrAddString(TEXT("NlsSection"), TEXT("CustomizationId"), NlsInfo.CustomizationId, FileName);
	ReadOrAddString(TEXT("NlsSection"), TEXT("VocabularyId"), NlsInfo.VocabularyId, FileName);
	ReadOrAddString(TEXT("NlsSection"), TEXT("PayloadParam"), NlsInfo.PayloadParam, FileName);
	ReadOrAddString(TEXT("NlsSection"), TEXT("OutputFormat"), NlsInfo.OutputFormat, FileName);
	ReadOrAddString(TEXT("NlsSection"), TEXT("Teller"), NlsInfo.Teller, FileName);
	ReadOrAddInt(TEXT("NlsSection"), TEXT("VolumeValue"), NlsInfo.VolumeValue, FileName);
	ReadOrAddInt(TEXT("NlsSection"), TEXT("SpeechRate"), NlsInfo.SpeechRate, FileName);
	ReadOrAddInt(TEXT("NlsSection"), TEXT("PitchRate"), NlsInfo.PitchRate, FileName);
	ReadOrAddBool(TEXT("NlsSection"), TEXT("bEnableSubtitle"), NlsInfo.bEnableSubtitle, FileName);
}

// Writes only ExpireTime, from the value now in UserInfo, so set that first. GConfig must already
// exist, as it is used here without the null test that LoadConfig makes.
void FVeskNlsGlobalConfig::SaveExpireTime(const FString& FileName)
{
	const FString FullName = FPaths::ConvertRelativePathToFull(FileName);
	GConfig->SetInt(TEXT("NlsUserConfig"), TEXT("ExpireTime"), UserInfo.ExpireTime, FullName);
	GConfig->Flush(false, FullName);
}
