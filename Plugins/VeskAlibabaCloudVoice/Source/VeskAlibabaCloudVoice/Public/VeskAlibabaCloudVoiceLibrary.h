// Script-facing entry points of the cloud speech client: REST synthesis, sound playback, SDK settings.
#pragma once

#include "VeskAlibabaCloudVoiceType.h"
#include "UObject/Object.h"

UCLASS()
class UVeskAlibabaCloudVoiceLibrary : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UVeskAlibabaCloudVoiceLibrary, UObject)

public:
	UFUNCTION(BlueprintCallable)
	static void VeskSpeechSynthesizer(const FNlsInfo& InCofigInfo, FNlsCallbackDelegate InCallbackDelegate, FString InConent, FString InAudioFile);
	UFUNCTION(BlueprintCallable)
	static void SpeechSynthesizer(const FNlsInfo& InCofigInfo, FNlsCallbackDelegate InCallbackDelegate, FString InConent, FString InAudioFile);

	// Plays the file whose path InBase64 encodes (the form SaveLocalSound hands back), to its end.
	UFUNCTION(BlueprintCallable)
	static bool VeskPlaySoundByAudio(FString InBase64);
	UFUNCTION(BlueprintCallable)
	static void VeskPlaySoundByAudioByAsynchronous(FString InBase64);
	UFUNCTION(BlueprintCallable)
	static bool VeskPlaySoundByFile(FString InFilePath);
	UFUNCTION(BlueprintCallable)
	static bool VeskPlaySoundByMemory(const TArray<uint8>& InSoundPtr);
	UFUNCTION(BlueprintCallable)
	static bool VeskStopSound();

	UFUNCTION(BlueprintCallable)
	static void StartWorkThread(int32 InNum);
	UFUNCTION(BlueprintCallable)
	static void SetNlsLogConfig(FString InLogPath);
	UFUNCTION(BlueprintCallable)
	static void SetDirectHost(FString InIP);
	UFUNCTION(BlueprintCallable)
	static void SetUseSysGetAddrInfo(bool bEnable);
	UFUNCTION(BlueprintCallable)
	static void ReleaseAlibabaCloudVoice();

	// The path a Base64 text names: its bytes read as UTF-8; empty when it does not decode.
	static FString DecodeAudioPath(const FString& InBase64);
};
