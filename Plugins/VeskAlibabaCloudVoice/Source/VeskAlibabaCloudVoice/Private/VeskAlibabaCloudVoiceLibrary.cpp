/*
 * Offers the plugin's functions as static calls. Most of them forward to the single manager, which
 * is created on first use and lives until ReleaseAlibabaCloudVoice; callbacks are wrapped into the
 * native delegate type on the way. The configuration getters copy from the global configuration,
 * and the sound functions go straight to the MCI commands of the sound handle.
 */
#include "VeskAlibabaCloudVoiceLibrary.h"
#include "Sound/VeskSoundHandle.h"
#include "VeskAlibabaCloudVoiceGameThread.h"
#include "VeskAlibabaCloudVoiceManage.h"
#include "VeskNlsGlobalConfig.h"

#include "Async/Async.h"
#include "Containers/StringConv.h"
#include "Misc/Base64.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <string>

IMPLEMENT_VESK_CLASS(UVeskAlibabaCloudVoiceLibrary, "/Script/VeskAlibabaCloudVoice")
{
	VESK_FUNCTION(GenerateToken);
	VESK_FUNCTION(GetGlobalNlsInfo);
	VESK_FUNCTION(GetGlobalNlsLogConfig);
	VESK_FUNCTION(GetGlobalUserInfo);
	VESK_FUNCTION(GetSendAudioSleepTime);
	VESK_FUNCTION(IsExpire);
	VESK_FUNCTION(PCMToWAVByMemory);
	VESK_FUNCTION(ReleaseAlibabaCloudVoice);
	VESK_FUNCTION(SetDirectHost);
	VESK_FUNCTION(SetNlsLogConfig);
	VESK_FUNCTION(SetUseSysGetAddrInfo);
	VESK_FUNCTION(VeskPlaySoundByAudio);
	VESK_FUNCTION(VeskPlaySoundByAudioByAsynchronous);
	VESK_FUNCTION(VeskPlaySoundByFile);
	VESK_FUNCTION(VeskPlaySoundByMemory);
	VESK_FUNCTION(VeskSpeechSynthesizer);
	VESK_FUNCTION(VeskSpeechSynthesizerByProgram);
	VESK_FUNCTION(VeskStopSound);
	VESK_FUNCTION(SpeechRecognizer);
	VESK_FUNCTION(SpeechSynthesizer);
	VESK_FUNCTION(SpeechSynthesizerRealTime);
	VESK_FUNCTION(StartRecording);
	VESK_FUNCTION(StartSpeechTranscriber);
	VESK_FUNCTION(StartWorkThread);
	VESK_FUNCTION(StopRecording);
	VESK_FUNCTION(StopSpeechTranscriber);
	VESK_FUNCTION(WAVSaveLocalDisk);
}

// Hands the new token to the caller only. The global configuration keeps its old one; EnsureToken
// in the manager is what stores a token there.
bool UVeskAlibabaCloudVoiceLibrary::GenerateToken(FString& OutToken, int32& OutExpireTime)
{
	return FVeskAlibabaCloudVoiceManage::Get()->GenerateToken(OutToken, OutExpireTime);
}

void UVeskAlibabaCloudVoiceLibrary::GetGlobalNlsInfo(FNlsInfo& OutConfig)
{
	// Does not create the manager, whose Init loads the ini file into this configuration.
	OutConfig = FVeskNlsGlobalConfig::Get().NlsInfo;
}

void UVeskAlibabaCloudVoiceLibrary::GetGlobalNlsLogConfig(FNlsLogConfig& OutConfig)
{
	OutConfig = FVeskNlsGlobalConfig::Get().LogConfig;
}

void UVeskAlibabaCloudVoiceLibrary::GetGlobalUserInfo(FNlsUserInfo& OutUserInfo)
{
	OutUserInfo = FVeskNlsGlobalConfig::Get().UserInfo;
	// Empties the secret in the caller's copy only; the global configuration keeps it, since
	// GenerateToken needs it to apply for a token.
	OutUserInfo.Secret.Empty();
}

int32 UVeskAlibabaCloudVoiceLibrary::GetSendAudioSleepTime(int32 DataSize, int32 SampleRate, int32 CompressRate)
{
	return FVeskAlibabaCloudVoiceManage::GetSendAudioSleepTime(DataSize, SampleRate, CompressRate);
}

bool UVeskAlibabaCloudVoiceLibrary::IsExpire(int32 InExpireTime)
{
	return FVeskAlibabaCloudVoiceManage::Get()->IsExpire(InExpireTime);
}

bool UVeskAlibabaCloudVoiceLibrary::PCMToWAVByMemory(const TArray<uint8>& InPCMData, TArray<uint8>& OutWAVData, int32 InChannels, int32 InSampleRate)
{
	// The channel count is checked before the cast, because 65537 would otherwise become 1. A
	// refused count leaves OutWAVData untouched; PCMToWAV reports success as 0.
	return InChannels > 0 && InChannels <= MAX_uint16 && PCMToWAV((uint16)InChannels, InSampleRate, InPCMData, OutWAVData) == 0;
}

// The callback is wrapped by value, so the caller's delegate need not outlive this call. The same
// holds for the other speech functions below.
void UVeskAlibabaCloudVoiceLibrary::VeskSpeechSynthesizer(const FNlsInfo& InCofigInfo, FNlsCallbackDelegate InCallbackDelegate, FString InConent, FString InAudioFile)
{
	FVeskAlibabaCloudVoiceManage::Get()->VeskSpeechSynthesizer(InCofigInfo, WrapNlsCallbackDelegate(InCallbackDelegate), InConent, InAudioFile);
}

void UVeskAlibabaCloudVoiceLibrary::VeskSpeechSynthesizerByProgram(const FNlsInfo& InCofigInfo, FNlsCallbackDelegate InCallbackDelegate, FString InConent, FString InAudioFile)
{
	FVeskAlibabaCloudVoiceManage::Get()->VeskSpeechSynthesizerByProgram(InCofigInfo, WrapNlsCallbackDelegate(InCallbackDelegate), InConent, InAudioFile);
}

void UVeskAlibabaCloudVoiceLibrary::SpeechSynthesizer(const FNlsInfo& InCofigInfo, FNlsCallbackDelegate InCallbackDelegate, FString InConent, FString InAudioFile)
{
	FVeskAlibabaCloudVoiceManage::Get()->SpeechSynthesizer(InCofigInfo, WrapNlsCallbackDelegate(InCallbackDelegate), InConent, InAudioFile);
}

void UVeskAlibabaCloudVoiceLibrary::SpeechSynthesizerRealTime(const FNlsInfo& InCofigInfo, FNlsCallbackDelegate InCallbackDelegate, FString InConent, FString InAudioFile)
{
	FVeskAlibabaCloudVoiceManage::Get()->SpeechSynthesizerRealTime(InCofigInfo, WrapNlsCallbackDelegate(InCallbackDelegate), InConent, InAudioFile);
}

void UVeskAlibabaCloudVoiceLibrary::SpeechRecognizer(FString InSpeechPath, const FNlsInfo& InCofigInfo, FNlsCallbackDelegate InCallbackDelegate)
{
	FVeskAlibabaCloudVoiceManage::Get()->SpeechRecognizer(InSpeechPath, InCofigInfo, WrapNlsCallbackDelegate(InCallbackDelegate));
}

void UVeskAlibabaCloudVoiceLibrary::StartSpeechTranscriber(int32& OutHandle, const FNlsInfo& InCofigInfo, FNlsCallbackDelegate InCallbackDelegate)
{
	FVeskAlibabaCloudVoiceManage::Get()->StartSpeechTranscriber(OutHandle, InCofigInfo, WrapNlsCallbackDelegate(InCallbackDelegate));
}

void UVeskAlibabaCloudVoiceLibrary::StopSpeechTranscriber(int32 InHandle)
{
	FVeskAlibabaCloudVoiceManage::Get()->StopSpeechTranscriber(InHandle);
}

void UVeskAlibabaCloudVoiceLibrary::StartRecording(int32& OutHandle, FString InSavePath, double Overtime)
{
	FVeskAlibabaCloudVoiceManage::Get()->StartRecording(OutHandle, InSavePath, Overtime);
}

bool UVeskAlibabaCloudVoiceLibrary::StopRecording(int32 InHandle)
{
	return FVeskAlibabaCloudVoiceManage::Get()->StopRecording(InHandle);
}

bool UVeskAlibabaCloudVoiceLibrary::WAVSaveLocalDisk(FString InPath, const TArray<uint8>& InWAVData)
{
	// Writes the bytes as they are and adds no header, so raw PCM has to go through
	// PCMToWAVByMemory first.
	return FFileHelper::SaveArrayToFile(InWAVData, *InPath);
}

// The Base64 text holds the UTF-8 path of a sound file, not the audio itself. It reverses
// EncodePathBase64 of the manager; text that is not valid Base64 gives an empty path.
FString UVeskAlibabaCloudVoiceLibrary::DecodeAudioPath(const FString& InBase64)
{
	TArray<uint8> Bytes;
	if (!FBase64::Decode(InBase64, Bytes))
	{
		return FString();
	}
	// The decoded bytes have no terminating zero, which the conversion below needs; the
	// std::string adds it.
	const std::string Text((const char*)Bytes.GetData(), (size_t)Bytes.Num());
	return FString(UTF8_TO_TCHAR(Text.c_str()));
}

// Holds the calling thread until the file has been played. The result is true even when an MCI
// command failed, as such failures are at most logged.
bool UVeskAlibabaCloudVoiceLibrary::VeskPlaySoundByAudio(FString InBase64)
{
	FVeskSoundHandle::PlayFileBlocking(DecodeAudioPath(InBase64));
	return true;
}

// Decodes the path on the calling thread and plays it on a worker, so the call returns at once and
// reports no result.
void UVeskAlibabaCloudVoiceLibrary::VeskPlaySoundByAudioByAsynchronous(FString InBase64)
{
	FString Path = DecodeAudioPath(InBase64);
	AsyncTask(ENamedThreads::AnyNormalThreadNormalTask, [Path = MoveTemp(Path)]() { FVeskSoundHandle::PlayFileBlocking(Path); });
}

bool UVeskAlibabaCloudVoiceLibrary::VeskPlaySoundByFile(FString InFilePath)
{
	FPaths::ConvertRelativePathToFull(InFilePath);
	return false;
}

bool UVeskAlibabaCloudVoiceLibrary::VeskPlaySoundByMemory(const TArray<uint8>& InSoundPtr)
{
	return false;
}

bool UVeskAlibabaCloudVoiceLibrary::VeskStopSound()
{
	// False when MCI refuses the command, for example because nothing is open under the alias.
	return FVeskSoundHandle::StopMusic();
}

void UVeskAlibabaCloudVoiceLibrary::StartWorkThread(int32 InNum)
{
	FVeskAlibabaCloudVoiceManage::Get()->StartWorkThread(InNum);
}

void UVeskAlibabaCloudVoiceLibrary::SetNlsLogConfig(FString InLogPath)
{
	// Changes the log path only; file size and file count still come from the global log
	// configuration.
	FVeskAlibabaCloudVoiceManage::Get()->SetNlsLogConfig(InLogPath);
}

void UVeskAlibabaCloudVoiceLibrary::SetDirectHost(FString InIP)
{
	FVeskAlibabaCloudVoiceManage::Get()->SetDirectHost(InIP);
}

void UVeskAlibabaCloudVoiceLibrary::SetUseSysGetAddrInfo(bool bEnable)
{
	FVeskAlibabaCloudVoiceManage::Get()->SetUseSysGetAddrInfo(bEnable);
}

// Blocks until the running speech bodies have ended. Handles given out before are unknown
// afterwards, and the next call that needs the manager creates a new one and loads the
// configuration again.
void UVeskAlibabaCloudVoiceLibrary::ReleaseAlibabaCloudVoice()
{
	FVeskAlibabaCloudVoiceManage::Destroy();
}
