/*
 * Records the microphone into a caller's array and speaks text with the system voice. Recording
 * stays on the world's timers: each tick goes through the object to its capture handle, which
 * appends the bytes that are ready. Speech runs on a background worker, where every job creates,
 * uses and releases its own voice; the result returns to the game thread through delegates and
 * ends in OnSuccess or OnFailure. The voice pointer is shared between the worker and the pausing
 * thread, so it is read and changed only under VoiceLock, while SpeakLock keeps the jobs of one
 * handle apart.
 */
#include "VeskChatGPTHandleSoundObject.h"

#include "Async/Async.h"
#include "CoreGlobals.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "Modules/ModuleManager.h"
#include "TimerManager.h"
#include "VoiceModule.h"
#include "Windows/Sapi.h"

DEFINE_LOG_CATEGORY(VeskChatGPTHandleSoundLog);

IMPLEMENT_MODULE(FDefaultModuleImpl, VeskChatGPTHandleSound)

IMPLEMENT_VESK_CLASS(UChatGPTHandleSoundObject, "/Script/VeskChatGPTHandleSound")
{
	VESK_FUNCTION(CreateObject);
	VESK_FUNCTION(StartAudioCapture);
	VESK_FUNCTION(StopAudioCapture);
	VESK_FUNCTION(CaptureAudioData);
	VESK_FUNCTION(TextToSpeakAsync);
	VESK_FUNCTION(PauseSpeak);
	VESK_FUNCTION(ResumeSpeak);
}

namespace
{
	constexpr int32 CaptureSampleRate = 16000;
	constexpr int32 CaptureChannels = 1;
	// At 16-bit samples one poll brings about 16000 * 2 * 0.05 = 1600 bytes.
	constexpr float CapturePollSeconds = 0.05f;

	// Null without an engine, or when the object leads to no world; the engine logs the latter.
	UWorld* WorldOf(const UObject* WorldContextObject)
	{
		return GEngine ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::LogAndReturnNull) : nullptr;
	}
}

FVeskAudioCaptureHandle::FVeskAudioCaptureHandle(TArray<uint8>* InAudioData)
	: AudioData(InAudioData)
{
}

bool FVeskAudioCaptureHandle::Start()
{
	VoiceCapture = FVoiceModule::Get().CreateVoiceCapture(FString(), CaptureSampleRate, CaptureChannels);
	if (!VoiceCapture.IsValid())
	{
		UE_LOG(VeskChatGPTHandleSoundLog, Warning, TEXT("Need [Config/DefaultEngine.ini] Add :"));
		UE_LOG(VeskChatGPTHandleSoundLog, Warning, TEXT("[Voice]"));
		UE_LOG(VeskChatGPTHandleSoundLog, Warning, TEXT("bEnabled=true"));
		UE_LOG(VeskChatGPTHandleSoundLog, Warning, TEXT("Voice needs to be enabled in default configuration."));
		return false;
	}
	return VoiceCapture->Start();
}

void FVeskAudioCaptureHandle::Stop()
{
	if (VoiceCapture.IsValid())
	{
		VoiceCapture->Stop();
	}
}

void FVeskAudioCaptureHandle::CaptureAudioData()
{
	// Covers a tick before a capture exists as well as a handle made without an array.
	if (!VoiceCapture.IsValid() || AudioData == nullptr)
	{
		return;
	}
	uint32 Available = 0;
	if (VoiceCapture->GetCaptureState(Available) != EVoiceCaptureState::Ok || Available == 0)
	{
		return;
	}
	const int32 Start = AudioData->Num();
	// Room for all that is announced, since the capture writes straight into the array. With 1
	// byte held, 100 announced and 60 written, the array grows to 101 and is then cut to 61.
	AudioData->AddUninitialized((int32)Available);
	uint32 Written = 0;
	VoiceCapture->GetVoiceData(AudioData->GetData() + Start, Available, Written);
	// Only what the capture really wrote stays: no bytes of nothing at the end.
	AudioData->SetNum(Start + (int32)FMath::Min(Written, Available));
}

FVeskSpeakHandle::FVeskSpeakHandle(const FVeskSpeakCompletedDelegate& InOnSpeakCompleted, const FVeskSpeakFailedDelegate& InOnSpeakFailed)
	: OnSpeakCompleted(InOnSpeakCompleted)
	, OnSpeakFailed(InOnSpeakFailed)
{
}

bool FVeskSpeakHandle::Speak(const FString& InSpeakContent, int32 InRate, int32 InVolume)
{
	// Held until the function returns, so a second job waits here before it touches COM or creates
	// a voice.
	std::lock_guard<std::mutex> Serial(SpeakLock);
	// COM is set up per thread and the worker may be any pool thread, so each speech does it anew.
	// Every success is paired with the CoUninitialize below; a failure must not be, hence the
	// early return.
	if (FAILED(CoInitialize(nullptr)))
	{
		Complete(false, TEXT("The speech engine could not start (CoInitialize failed)."));
		return false;
	}
	ISpVoice* Voice = nullptr;
	const HRESULT Created = CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpVoice, (void**)&Voice);
	if (SUCCEEDED(Created) && Voice)
	{
		{
			// From here Pause and Resume can reach the voice. The lock ends with this block
			// because SetRate and SetVolume take it again, and a std::mutex locked twice by one
			// thread deadlocks.
			std::lock_guard<std::mutex> Lock(VoiceLock);
			SpeechVoice = Voice;
		}
		SetRate(InRate);
		// Only the low 16 bits go on: 65636 becomes 100, and -1 becomes 65535.
		SetVolume((uint16)(InVolume & 0xffff));
		// Blocks until the text is spoken. It runs through the local pointer without VoiceLock;
		// holding the lock here would make Pause wait for the end of the speech.
		Voice->Speak(*InSpeakContent, SPF_DEFAULT, nullptr);
		{
			// Pause and Resume never reach a voice that is being released.
			std::lock_guard<std::mutex> Lock(VoiceLock);
			SpeechVoice = nullptr;
		}
		// The voice has to go before CoUninitialize closes COM on this thread.
		Voice->Release();
	}
	CoUninitialize();
	// Voice is only compared with null here, as it has already been released.
	if (FAILED(Created) || !Voice)
	{
		Complete(false, TEXT("The system voice could not be created."));
		return false;
	}
	Complete(true, FString());
	return true;
}

// Reports the end of a speech on the game thread: at once when already there, otherwise as a
// posted task. The task holds a shared reference and its own copy of the text, so both outlast the
// worker's job.
void FVeskSpeakHandle::Complete(bool bSpoken, const FString& Why)
{
	TSharedRef<FVeskSpeakHandle, ESPMode::ThreadSafe> Self = AsShared();
	auto Deliver = [Self, bSpoken, Why]() {
		if (bSpoken)
		{
			Self->OnSpeakCompleted.ExecuteIfBound();
		}
		else
		{
			Self->OnSpeakFailed.ExecuteIfBound(Why);
		}
	};
	if (IsInGameThread())
	{
		Deliver();
		return;
	}
	AsyncTask(ENamedThreads::GameThread, MoveTemp(Deliver));
}

// The lambda copies the text and the numbers because the caller returns long before the job runs,
// and its shared reference keeps the handle alive until then.
void FVeskSpeakHandle::SpeakAsync(const FString& InSpeakContent, int32 InRate, int32 InVolume)
{
	TSharedRef<FVeskSpeakHandle, ESPMode::ThreadSafe> Self = AsShared();
	AsyncTask(ENamedThreads::AnyBackgroundThreadNormalTask, [Self, InSpeakContent, InRate, InVolume]() { Self->Speak(InSpeakContent, InRate, InVolume); });
}

// False when no voice is published, which includes a job that is still queued.
bool FVeskSpeakHandle::Pause()
{
	std::lock_guard<std::mutex> Lock(VoiceLock);
	return SpeechVoice != nullptr && SUCCEEDED(SpeechVoice->Pause());
}

bool FVeskSpeakHandle::Resume()
{
	std::lock_guard<std::mutex> Lock(VoiceLock);
	return SpeechVoice != nullptr && SUCCEEDED(SpeechVoice->Resume());
}

// Works only between publishing and clearing the voice, so Speak calls it after setting
// SpeechVoice; a rate set earlier is not remembered.
bool FVeskSpeakHandle::SetRate(int32 InRate)
{
	std::lock_guard<std::mutex> Lock(VoiceLock);
	return SpeechVoice != nullptr && SUCCEEDED(SpeechVoice->SetRate(InRate));
}

bool FVeskSpeakHandle::SetVolume(uint16 InVolume)
{
	std::lock_guard<std::mutex> Lock(VoiceLock);
	return SpeechVoice != nullptr && SUCCEEDED(SpeechVoice->SetVolume(InVolume));
}

// Stays true while a speech is paused, since the voice is cleared only after Speak has returned.
bool FVeskSpeakHandle::IsSpeaking() const
{
	std::lock_guard<std::mutex> Lock(VoiceLock);
	return SpeechVoice != nullptr;
}

UChatGPTHandleSoundObject::~UChatGPTHandleSoundObject()
{
	if (SpeakHandle.IsValid())
	{
		// A job still queued or speaking finds no object to tell.
		SpeakHandle->OnSpeakCompleted.Unbind();
		SpeakHandle->OnSpeakFailed.Unbind();
	}
	AudioCaptureHandle.Reset();
	SpeakHandle.Reset();
	OnSuccess.Clear();
	OnFailure.Clear();
}

// A null InClass means this class itself; a null InParent makes the context object the outer.
UChatGPTHandleSoundObject* UChatGPTHandleSoundObject::CreateObject(UObject* WorldContextObject, UClass* InClass, UObject* InParent)
{
	if (WorldContextObject == nullptr || (InClass != nullptr && !InClass->IsChildOf(UChatGPTHandleSoundObject::StaticClass())))
	{
		return nullptr;
	}
	UClass* Class = InClass ? InClass : UChatGPTHandleSoundObject::StaticClass();
	return NewObject<UChatGPTHandleSoundObject>(InParent ? InParent : WorldContextObject, Class);
}

bool UChatGPTHandleSoundObject::StartAudioCapture(UObject* WorldContextObject, TArray<uint8>& InOutAudioData)
{
	UWorld* World = WorldOf(WorldContextObject);
	if (World == nullptr)
	{
		return false;
	}
	// Emptied before the capture is tried, so earlier bytes are gone even when the start fails.
	InOutAudioData.Empty();
	AudioCaptureHandle = MakeShared<FVeskAudioCaptureHandle>(&InOutAudioData);
	if (!AudioCaptureHandle->Start())
	{
		return false;
	}
	// Repeats until cleared. The timer is kept in a member, since StopAudioCapture needs the same
	// handle to find it.
	World->GetTimerManager().SetTimer(CaptureTimerHandle, this, &UChatGPTHandleSoundObject::CaptureAudioData, CapturePollSeconds, true);
	return true;
}

void UChatGPTHandleSoundObject::StopAudioCapture(UObject* WorldContextObject)
{
	if (UWorld* World = WorldOf(WorldContextObject))
	{
		if (AudioCaptureHandle.IsValid() && AudioCaptureHandle->VoiceCapture.IsValid())
		{
			AudioCaptureHandle->Stop();
		}
		if (World->GetTimerManager().TimerExists(CaptureTimerHandle))
		{
			World->GetTimerManager().ClearTimer(CaptureTimerHandle);
		}
		CaptureTimerHandle.Invalidate();
	}
	// Happens even without a world. A timer that could not be cleared then finds no handle in
	// CaptureAudioData and appends nothing to the caller's array.
	AudioCaptureHandle.Reset();
}

void UChatGPTHandleSoundObject::CaptureAudioData()
{
	if (AudioCaptureHandle.IsValid())
	{
		AudioCaptureHandle->CaptureAudioData();
	}
}

void UChatGPTHandleSoundObject::TextToSpeakAsync(FString InSpeakContent, int32 InRate, int32 InVolume)
{
	// One handle serves all speeches of the object; its SpeakLock is what makes them follow one
	// another, so a new handle per call would let them overlap.
	if (!SpeakHandle.IsValid())
	{
		// The job may outlive this object, so the delegates hold it weakly and do nothing once it
		// is gone.
		TWeakObjectPtr<UChatGPTHandleSoundObject> WeakThis(this);
		const FVeskSpeakCompletedDelegate Completed = FVeskSpeakCompletedDelegate::CreateLambda([WeakThis]() {
			if (UChatGPTHandleSoundObject* Object = WeakThis.Get())
			{
				Object->BroadcastSuccess();
			}
		});
		const FVeskSpeakFailedDelegate Failed = FVeskSpeakFailedDelegate::CreateLambda([WeakThis](const FString& Why) {
			if (UChatGPTHandleSoundObject* Object = WeakThis.Get())
			{
				Object->BroadcastFailure(Why);
			}
		});
		SpeakHandle = MakeShared<FVeskSpeakHandle, ESPMode::ThreadSafe>(Completed, Failed);
	}
	SpeakHandle->SpeakAsync(InSpeakContent, InRate, InVolume);
}

bool UChatGPTHandleSoundObject::PauseSpeak()
{
	return SpeakHandle.IsValid() && SpeakHandle->Pause();
}

bool UChatGPTHandleSoundObject::ResumeSpeak()
{
	return SpeakHandle.IsValid() && SpeakHandle->Resume();
}

void UChatGPTHandleSoundObject::BroadcastSuccess()
{
	OnSuccess.Broadcast(TArray<FString>(), FString());
}

// Logs the reason before the broadcast, so it is on record even when nothing is bound to
// OnFailure.
void UChatGPTHandleSoundObject::BroadcastFailure(const FString& Why)
{
	UE_LOG(VeskChatGPTHandleSoundLog, Error, TEXT("%s"), *Why);
	OnFailure.Broadcast(TArray<FString>(), Why);
}
