#include "VeskAlibabaCloudVoiceLibrary.h"
#include "Sound/VeskSoundHandle.h"
#include "VeskAlibabaCloudVoiceGameThread.h"
#include "VeskAlibabaCloudVoiceManage.h"

#include "Async/Async.h"
#include "Containers/StringConv.h"
#include "Misc/Base64.h"
#include "Misc/Paths.h"

#include <string>

IMPLEMENT_VESK_CLASS(UVeskAlibabaCloudVoiceLibrary, "/Script/VeskAlibabaCloudVoice") {}

void UVeskAlibabaCloudVoiceLibrary::VeskSpeechSynthesizer(const FNlsInfo& InCofigInfo, FNlsCallbackDelegate InCallbackDelegate, FString InConent, FString InAudioFile)
{
	FVeskAlibabaCloudVoiceManage::Get()->VeskSpeechSynthesizer(InCofigInfo, WrapNlsCallbackDelegate(InCallbackDelegate), InConent, InAudioFile);
}

void UVeskAlibabaCloudVoiceLibrary::SpeechSynthesizer(const FNlsInfo& InCofigInfo, FNlsCallbackDelegate InCallbackDelegate, FString InConent, FString InAudioFile)
{
	FVeskAlibabaCloudVoiceManage::Get()->SpeechSynthesizer(InCofigInfo, WrapNlsCallbackDelegate(InCallbackDelegate), InConent, InAudioFile);
}

FString UVeskAlibabaCloudVoiceLibrary::DecodeAudioPath(const FString& InBase64)
{
	TArray<uint8> Bytes;
	if (!FBase64::Decode(InBase64, Bytes))
	{
		return FString();
	}
	const std::string Text((const char*)Bytes.GetData(), (size_t)Bytes.Num());
	return FString(UTF8_TO_TCHAR(Text.c_str()));
}

bool UVeskAlibabaCloudVoiceLibrary::VeskPlaySoundByAudio(FString InBase64)
{
	FVeskSoundHandle::PlayFileBlocking(DecodeAudioPath(InBase64));
	return true;
}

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
	return FVeskSoundHandle::StopMusic();
}

void UVeskAlibabaCloudVoiceLibrary::StartWorkThread(int32 InNum)
{
	FVeskAlibabaCloudVoiceManage::Get()->StartWorkThread(InNum);
}

void UVeskAlibabaCloudVoiceLibrary::SetNlsLogConfig(FString InLogPath)
{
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

void UVeskAlibabaCloudVoiceLibrary::ReleaseAlibabaCloudVoice()
{
	FVeskAlibabaCloudVoiceManage::Destroy();
}
