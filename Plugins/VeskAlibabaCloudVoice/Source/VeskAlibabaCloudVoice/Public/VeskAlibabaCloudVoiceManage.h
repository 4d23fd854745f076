// The process-wide cloud speech manager: token upkeep, handles, REST synthesis and its answers.
#pragma once

#include "VeskAlibabaCloudVoiceType.h"
#include "HAL/CriticalSection.h"
#include "Interfaces/IHttpRequest.h"
#include "Templates/Function.h"

class FVeskSoundHandle;

// Appends a WAV file of 16-bit PCM (Channels, SampleRate), written by the WAV
// file module, to Out: the 44-byte RIFF header and the whole frames of PCM.
// Returns 0, or -1 (Out unchanged) when there is no such format.
int32 PCMToWAV(uint16 Channels, int32 SampleRate, const TArray<uint8>& PCM, TArray<uint8>& Out);
struct FVeskAlibabaCloudVoiceHttpDelegates;

class FVeskAlibabaCloudVoiceManage
{
public:
	// Made on first use; the first call loads NlsConfig.ini and applies the SDK log settings.
	static FVeskAlibabaCloudVoiceManage* Get();
	static void Destroy();

	void Init();

	// Token upkeep.
	bool EnsureToken();
	bool GenerateToken(FString& OutToken, int32& OutExpireTime);
	bool IsExpire(int32 InExpireTime) const;
	// Seconds since 1970; the clock seam of the token upkeep.
	static void SetNowForTesting(TFunction<int64()> Now);
	static int64 NowSeconds();

	// Handle table.
	int32 AllocateHandle();
	bool IsStopRequested(int32 Handle);
	bool HasHandle(int32 Handle);
	bool RequestStop(int32 Handle);
	bool RemoveHandle(int32 Handle);

	// Helpers.
	static int32 GetSendAudioSleepTime(int32 DataSize, int32 SampleRate, int32 CompressRate);
	static TSharedPtr<FVeskAlibabaCloudVoiceHttp, ESPMode::ThreadSafe> CreateHttpHelper(const FVeskAlibabaCloudVoiceHttpDelegates& Delegates);

	// SDK settings.
	void StartWorkThread(int32 Num);
	void SetNlsLogConfig(const FString& LogPath);
	void SetDirectHost(const FString& IP);
	void SetUseSysGetAddrInfo(bool bEnable);

	// One sentence over REST; the delegate gets the audio in one event.
	void VeskSpeechSynthesizer(const FNlsInfo& InCofigInfo, const FNlsNativeCallbackDelegate& Delegate, const FString& InConent, const FString& InAudioFile);
	// Long text over REST: task, polls, download.
	void SpeechSynthesizer(const FNlsInfo& InCofigInfo, const FNlsNativeCallbackDelegate& Delegate, const FString& InConent, const FString& InAudioFile);

	// Answers of every REST request, told apart by their stage header.
	void OnSynthesisRequestComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bWasSuccessful, FNlsParamCallBack* Context);
	void PollLongTextTask(const FSpeechSynthesizerResponded& Responded, FNlsParamCallBack* Context);
	void HandleSynthesisAudio(FHttpResponsePtr Response, FNlsParamCallBack* Context);

	// Writes Data to <Saved>/Sound/Local/<7 hex digits>.wav under a name no
	// file has yet; OutPath is the Base64 text of the absolute path's UTF-8
	// bytes. False (logged at Error) when the file could not be written.
	bool SaveLocalSound(const TArray<uint8>& Data, FString& OutPath);
	bool VeskPlaySoundByMemory(const uint8* Data);

	// A new name under Dir: the last seven of a new GUID's 32 hexadecimal
	// digits, drawn again while Dir/<name><Extension> exists.
	static FString MakeFreeFileName(const FString& Dir, const FString& Extension);
	// Base64 (standard alphabet, padded) of the text's UTF-8 bytes.
	static FString EncodePathBase64(const FString& AbsolutePath);

	// Synthesis through the outside helper program (VeskAlibabaCloudVoiceProgram.cpp):
	// the token step here, the run on a background worker.
	void VeskSpeechSynthesizerByProgram(const FNlsInfo& InCofigInfo, const FNlsNativeCallbackDelegate& Delegate, const FString& InConent, const FString& InAudioFile);
	void LaunchHelperProgram(EAlibabaCloudVoiceFunctionProtocol Protocol, FString Text, FString AudioFile, FNlsInfo Info, FNlsUserInfo UserInfo, FNlsNativeCallbackDelegate Delegate);
	// The absolute path of the first helper executable that exists, or an empty text.
	static FString FindHelperProgram();
	// The engine's folder, where the helper is looked for first: three folders
	// above the binary's, as a staged binary sits in <Root>/<Project>/Binaries/Linux/.
	static FString GetEngineDir();
	// An empty text restores the normal rule.
	static void SetEngineDirForTesting(const FString& Dir);
	// The text map key of a run: Index, or the next of ContentIndex when Index is -1.
	int32 TakeContentKey(int32 Index);
	// The argument line of one run (every value Base64).
	static FString MakeHelperArguments(EAlibabaCloudVoiceFunctionProtocol Protocol, const FNlsUserInfo& UserInfo, const FNlsInfo& Info, const TMap<int32, FString>& Contents,
		const FString& AudioFile, double OutTime);

	// Speech SDK flows over the websocket gateway (VeskAlibabaCloudVoiceSdkFlows.cpp):
	// bodies on background workers, events through the callbacks to the game thread.
	void SpeechSynthesizerRealTime(const FNlsInfo& InCofigInfo, const FNlsNativeCallbackDelegate& Delegate, const FString& InConent, const FString& InAudioFile);
	void SpeechRecognizer(const FString& InSpeechPath, const FNlsInfo& InCofigInfo, const FNlsNativeCallbackDelegate& Delegate);
	void StartSpeechTranscriber(int32& OutHandle, const FNlsInfo& InCofigInfo, const FNlsNativeCallbackDelegate& Delegate);
	bool StopSpeechTranscriber(int32 Handle);
	void StartRecording(int32& OutHandle, const FString& SavePath, double Overtime);
	bool StopRecording(int32 Handle);
	void RunSpeechSynthesizerRealTime(FString Text, FString AudioFile, FNlsInfo Info, FNlsNativeCallbackDelegate Delegate);
	void RunSpeechRecognizer(FString SpeechPath, FNlsInfo Info, FNlsNativeCallbackDelegate Delegate);
	void RunSpeechTranscriber(int32 Handle, FNlsInfo Info, FNlsNativeCallbackDelegate Delegate);
	void RecordToFile(int32 Handle, FString SavePath, double Overtime);
	// Bound of the started and closed waits of the SDK flows (10000 ms; tests shorten it).
	static void SetSdkWaitMilliseconds(uint32 Milliseconds);
	static uint32 GetSdkWaitMilliseconds();
	// Runs right after a successful stop of an SDK request, before its close wait (tests only).
	static void SetAfterStopHookForTesting(TFunction<void(FNlsParamCallBack*)> Hook);
	// Blocks until no SDK flow body or recording runs any more.
	static void WaitForSpeechBodies();

	TSharedPtr<FVeskSoundHandle, ESPMode::ThreadSafe> GetSoundHandle() const { return SoundHandle; }
	const FString& GetConfigFileName() const { return ConfigFileName; }

private:
	FVeskAlibabaCloudVoiceManage();
	~FVeskAlibabaCloudVoiceManage();
	FNlsParamCallBack* MakeSynthesisContext(const FNlsInfo& Info, const FNlsNativeCallbackDelegate& Delegate, const FString& AudioFile);
	void EndFlow(FNlsParamCallBack* Context);

	TMap<int32, bool> StopFlags;
	FCriticalSection StopFlagsLock;
	FCriticalSection ContentIndexLock;
	TSharedPtr<FVeskSoundHandle, ESPMode::ThreadSafe> SoundHandle;
	int32 ContentIndex = 0;
	FString ConfigFileName;
};
