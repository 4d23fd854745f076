// Script-facing entry points of the cloud speech client: tokens, the global
// settings, synthesis, recognition, transcription, recording, sound playback,
// SDK settings and the PCM-to-WAV conversion. Each forwards to the speech
// manager (made on first use) or to the configuration store.
#pragma once

#include "VeskAlibabaCloudVoiceType.h"
#include "UObject/Object.h"

UCLASS()
class UVeskAlibabaCloudVoiceLibrary : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UVeskAlibabaCloudVoiceLibrary, UObject)

public:
	// A new token for the configured AccessKey; not stored. False leaves the outputs as they were.
	UFUNCTION(BlueprintCallable)
	static bool GenerateToken(FString& OutToken, int32& OutExpireTime);
	UFUNCTION(BlueprintCallable)
	static void GetGlobalNlsInfo(FNlsInfo& OutConfig);
	UFUNCTION(BlueprintCallable)
	static void GetGlobalNlsLogConfig(FNlsLogConfig& OutConfig);
	// The credentials without the AccessKey secret, which content never gets.
	UFUNCTION(BlueprintCallable)
	static void GetGlobalUserInfo(FNlsUserInfo& OutUserInfo);
	// Milliseconds DataSize bytes of 16-bit mono audio last; 0 for a SampleRate below 500.
	UFUNCTION(BlueprintCallable)
	static int32 GetSendAudioSleepTime(int32 DataSize, int32 SampleRate, int32 CompressRate);
	// True when fewer than 10 seconds remain before InExpireTime.
	UFUNCTION(BlueprintCallable)
	static bool IsExpire(int32 InExpireTime);
	// Appends the WAV file of the samples to OutWAVData (PCMToWAV); false when
	// there are no channels or no sample rate.
	UFUNCTION(BlueprintCallable)
	static bool PCMToWAVByMemory(const TArray<uint8>& InPCMData, TArray<uint8>& OutWAVData, int32 InChannels, int32 InSampleRate);
	UFUNCTION(BlueprintCallable)
	static void ReleaseAlibabaCloudVoice();
	UFUNCTION(BlueprintCallable)
	static void SetDirectHost(FString InIP);
	UFUNCTION(BlueprintCallable)
	static void SetNlsLogConfig(FString InLogPath);
	UFUNCTION(BlueprintCallable)
	static void SetUseSysGetAddrInfo(bool bEnable);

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
	static void VeskSpeechSynthesizer(const FNlsInfo& InCofigInfo, FNlsCallbackDelegate InCallbackDelegate, FString InConent, FString InAudioFile);
	UFUNCTION(BlueprintCallable)
	static void VeskSpeechSynthesizerByProgram(const FNlsInfo& InCofigInfo, FNlsCallbackDelegate InCallbackDelegate, FString InConent, FString InAudioFile);
	UFUNCTION(BlueprintCallable)
	static bool VeskStopSound();
	UFUNCTION(BlueprintCallable)
	static void SpeechRecognizer(FString InSpeechPath, const FNlsInfo& InCofigInfo, FNlsCallbackDelegate InCallbackDelegate);
	UFUNCTION(BlueprintCallable)
	static void SpeechSynthesizer(const FNlsInfo& InCofigInfo, FNlsCallbackDelegate InCallbackDelegate, FString InConent, FString InAudioFile);
	UFUNCTION(BlueprintCallable)
	static void SpeechSynthesizerRealTime(const FNlsInfo& InCofigInfo, FNlsCallbackDelegate InCallbackDelegate, FString InConent, FString InAudioFile);
	UFUNCTION(BlueprintCallable)
	static void StartRecording(int32& OutHandle, FString InSavePath, double Overtime);
	UFUNCTION(BlueprintCallable)
	static void StartSpeechTranscriber(int32& OutHandle, const FNlsInfo& InCofigInfo, FNlsCallbackDelegate InCallbackDelegate);
	UFUNCTION(BlueprintCallable)
	static void StartWorkThread(int32 InNum);
	UFUNCTION(BlueprintCallable)
	static bool StopRecording(int32 InHandle);
	UFUNCTION(BlueprintCallable)
	static void StopSpeechTranscriber(int32 InHandle);
	UFUNCTION(BlueprintCallable)
	static bool WAVSaveLocalDisk(FString InPath, const TArray<uint8>& InWAVData);

	// The path a Base64 text names: its bytes read as UTF-8; empty when it does not decode.
	static FString DecodeAudioPath(const FString& InBase64);
};
