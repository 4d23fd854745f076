// Content's services around the chat: recording the microphone into a byte
// array (polled every 50 ms by a world timer) and reading a text aloud with
// the system voice on a background worker.
#pragma once

#include "CoreMinimal.h"
#include "Engine/TimerHandle.h"
#include "UObject/Object.h"
#include "UObject/ScriptDelegates.h"

#include <mutex>

class IVoiceCapture;
class ISpVoice;

DECLARE_LOG_CATEGORY_EXTERN(VeskChatGPTHandleSoundLog, Log, All);

DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(ChatGPTHandleSoundResponseDelegate, const TArray<FString>&, InData, FString, InMsg);
DECLARE_DELEGATE(FVeskSpeakCompletedDelegate);
DECLARE_DELEGATE_OneParam(FVeskSpeakFailedDelegate, const FString&);

// The capture under way: appends what the microphone captured to the caller's array.
class FVeskAudioCaptureHandle : public TSharedFromThis<FVeskAudioCaptureHandle>
{
public:
	explicit FVeskAudioCaptureHandle(TArray<uint8>* InAudioData);

	// The default input device at 16000 samples per second, one channel; false
	// when voice support is off (logged) or the capture does not start.
	bool Start();
	void Stop();
	// Appends the bytes ready now, exactly as many as the capture wrote.
	void CaptureAudioData();

	// Not owned: the caller's array.
	TArray<uint8>* AudioData = nullptr;
	TSharedPtr<IVoiceCapture> VoiceCapture;
};

// Speeches of one object, one at a time, each with a voice of its own.
class FVeskSpeakHandle : public TSharedFromThis<FVeskSpeakHandle, ESPMode::ThreadSafe>
{
public:
	FVeskSpeakHandle(const FVeskSpeakCompletedDelegate& InOnSpeakCompleted, const FVeskSpeakFailedDelegate& InOnSpeakFailed);

	// On a worker; blocks while speaking. False when COM or the voice could not start.
	bool Speak(const FString& InSpeakContent, int32 InRate, int32 InVolume);
	// Queues Speak on a background worker; the handle lives until the job ended.
	void SpeakAsync(const FString& InSpeakContent, int32 InRate, int32 InVolume);
	bool Pause();
	bool Resume();
	bool SetRate(int32 InRate);
	bool SetVolume(uint16 InVolume);
	bool IsSpeaking() const;

	// Both run on the game thread.
	FVeskSpeakCompletedDelegate OnSpeakCompleted;
	FVeskSpeakFailedDelegate OnSpeakFailed;

private:
	void Complete(bool bSpoken, const FString& Why);

	// The voice of the speech under way; null when none runs. Guarded by VoiceLock.
	ISpVoice* SpeechVoice = nullptr;
	mutable std::mutex VoiceLock;
	// Held for a whole speech: overlapping calls speak one after the other.
	std::mutex SpeakLock;
};

UCLASS(BlueprintType)
class VESKCHATGPTHANDLESOUND_API UChatGPTHandleSoundObject : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UChatGPTHandleSoundObject, UObject)

public:
	virtual ~UChatGPTHandleSoundObject() override;

	// After each speech that was spoken, with an empty array and text.
	UPROPERTY(BlueprintAssignable) ChatGPTHandleSoundResponseDelegate OnSuccess;
	// After each speech that could not start (no COM, no voice), with the reason in InMsg.
	UPROPERTY(BlueprintAssignable) ChatGPTHandleSoundResponseDelegate OnFailure;

	// Outer: InParent, else WorldContextObject. Null without a world context
	// object or with a class that is not this one or derived from it.
	UFUNCTION(BlueprintCallable)
	static UChatGPTHandleSoundObject* CreateObject(UObject* WorldContextObject, UClass* InClass, UObject* InParent);
	// Empties InOutAudioData and appends the microphone to it every 50 ms
	// until StopAudioCapture. The array must live until then.
	UFUNCTION(BlueprintCallable)
	bool StartAudioCapture(UObject* WorldContextObject, TArray<uint8>& InOutAudioData);
	UFUNCTION(BlueprintCallable)
	void StopAudioCapture(UObject* WorldContextObject);
	UFUNCTION(BlueprintCallable)
	void TextToSpeakAsync(FString InSpeakContent, int32 InRate, int32 InVolume);
	UFUNCTION(BlueprintCallable)
	bool PauseSpeak();
	UFUNCTION(BlueprintCallable)
	bool ResumeSpeak();

	const TSharedPtr<FVeskAudioCaptureHandle>& GetAudioCaptureHandle() const { return AudioCaptureHandle; }
	const FTimerHandle& GetCaptureTimerHandle() const { return CaptureTimerHandle; }

protected:
	// The timer's target.
	UFUNCTION()
	void CaptureAudioData();

private:
	void BroadcastSuccess();
	void BroadcastFailure(const FString& Why);

	TSharedPtr<FVeskAudioCaptureHandle> AudioCaptureHandle;
	TSharedPtr<FVeskSpeakHandle, ESPMode::ThreadSafe> SpeakHandle;
	FTimerHandle CaptureTimerHandle;
};
