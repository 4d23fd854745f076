// The manager's flows over the speech SDK: real-time synthesis, one-shot file
// recognition, microphone transcription, and recording the microphone to a file.
#include "VeskAlibabaCloudVoiceBodies.h"
#include "VeskAlibabaCloudVoiceGameThread.h"
#include "VeskAlibabaCloudVoiceManage.h"
#include "VeskNlsGlobalConfig.h"
#include "VeskNlsSdkCallbacks.h"
#include "VeskWaveFile.h"
#include "VeskWaveInRecorder.h"

#include "Async/Async.h"
#include "Containers/StringConv.h"
#include "HAL/PlatformProcess.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include "nlsClient.h"
#include "speechRecognizerRequest.h"
#include "speechSynthesizerRequest.h"
#include "speechTranscriberRequest.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace
{
	// The longest wait for a callback of the SDK, 10 s unless changed. It is atomic because flows
	// on background threads read it.
	std::atomic<uint32> GSdkWaitMilliseconds{10000};
	std::mutex GHookMutex;
	TFunction<void(FNlsParamCallBack*)> GAfterStopHook;

	// Bodies that run now; the manager is not freed before they are done.
	std::mutex GBodiesMutex;
	// Signalled whenever a body ends; waited on in WaitForSpeechBodies.
	std::condition_variable GBodiesIdle;
	// Number of living FVeskSpeechBodyScope objects, which includes tasks still in the queue. Read
	// and written only under GBodiesMutex.
	int32 GBodies = 0;

	using FBodyScope = FVeskSpeechBodyScope;

	// Calls the test hook between the stop and the wait for the close. The hook is copied under
	// the lock and called outside it, so a hook that sets another hook doesn't block on the same
	// mutex.
	void AfterStop(FNlsParamCallBack* Context)
	{
		TFunction<void(FNlsParamCallBack*)> Hook;
		{
			std::lock_guard<std::mutex> Lock(GHookMutex);
			Hook = GAfterStopHook;
		}
		if (Hook)
		{
			Hook(Context);
		}
	}

	// The pointer belongs to the converter. Where a temporary is passed in, it is valid up to the
	// end of that statement only, so use it directly as an argument and never store it.
	const char* Utf8Or(const FTCHARToUTF8& Text) { return Text.Get(); }

	FString GatewayURL()
	{
		return FString(UTF8_TO_TCHAR(AlibabaNls::INlsRequest::getDefaultGatewayUrl().c_str()));
	}

	// The parameters the recognizer and the transcriber share, in the order
	// their start message lists them; SetOwn sets those of the one kind,
	// between the shared ones and the optional ids.
	template <typename RequestType, typename OwnType>
	void SetUpRecognition(RequestType* Request, const FNlsInfo& Info, OwnType&& SetOwn)
	{
		// A copy, so that the app key and the token set below come from one reading of the
		// settings.
		const FNlsUserInfo UserInfo = FVeskNlsGlobalConfig::Get().UserInfo;
		Request->setUrl(Utf8Or(FTCHARToUTF8(*GatewayURL())));
		Request->setAppKey(Utf8Or(FTCHARToUTF8(*UserInfo.AppKey)));
		Request->setToken(Utf8Or(FTCHARToUTF8(*UserInfo.Token)));
		Request->setFormat(Utf8Or(FTCHARToUTF8(*Info.GetFormatName())));
		Request->setOutputFormat(Utf8Or(FTCHARToUTF8(*Info.OutputFormat)));
		Request->setSampleRate(Info.SampleRate);
		Request->setIntermediateResult(Info.bIntermediateResult);
		Request->setPunctuationPrediction(Info.bPunctuationPrediction);
		Request->setInverseTextNormalization(Info.bInverseTextNormalization);
		SetOwn();
		// The optional ids are set only when there is a text, so an empty field leaves the request
		// without that parameter rather than with an empty one.
		if (!Info.CustomizationId.IsEmpty())
		{
			Request->setCustomizationId(Utf8Or(FTCHARToUTF8(*Info.CustomizationId)));
		}
		if (!Info.VocabularyId.IsEmpty())
		{
			Request->setVocabularyId(Utf8Or(FTCHARToUTF8(*Info.VocabularyId)));
		}
		if (!Info.PayloadParam.IsEmpty())
		{
			Request->setPayloadParam(Utf8Or(FTCHARToUTF8(*Info.PayloadParam)));
		}
	}

	// Two overloads, so that the template below can release either kind of request through the SDK
	// call that fits it.
	void Release(AlibabaNls::SpeechTranscriberRequest* Request) { AlibabaNls::NlsClient::getInstance(true)->releaseTranscriberRequest(Request); }
	void Release(AlibabaNls::SpeechRecognizerRequest* Request) { AlibabaNls::NlsClient::getInstance(true)->releaseRecognizerRequest(Request); }

	// The cycle of the transcriber and the recognizer: start, started wait,
	// sending, stop, closed wait. The request is released (no callback runs
	// after that) before the context is freed.
	template <typename RequestType, typename SendType>
	void RunRequestCycle(RequestType* Request, FNlsParamCallBack* Context, SendType&& SendStep)
	{
		// Read once, so both waits of one cycle use the same limit even if the setting changes in
		// between.
		const uint32 WaitMs = GSdkWaitMilliseconds.load();
		// When the start fails there is nothing to stop or wait for; request and context are
		// released at once. The cycle owns both, and each way out of it has to free them.
		if (Request->start() < 0)
		{
			LogOnGameThread(ELogVerbosity::Error, TEXT("start() failed. may be can not connect server. please check network or firewalld"));
			Release(Request);
			delete Context;
			return;
		}
		LogOnGameThread(ELogVerbosity::Log, TEXT("wait started callback."));
		Context->WaitEvent->Wait(WaitMs);
		// The outcome is judged by the type the callbacks left in the context, not by the result
		// of the wait. A time-out or failure ends the cycle here, success leads to sending, and
		// anything else, such as a channel that already closed, skips the sending but still goes
		// through the stop.
		const ENlsParamCallBackType Started = Context->Type;
		if (Started == ENlsParamCallBackType::CALLBACK_TIMEOUT || Started == ENlsParamCallBackType::CALLBACK_FAIL)
		{
			LogOnGameThread(ELogVerbosity::Error, TEXT("start timeout."));
			// Cancel rather than stop: the task never got going, so there is no orderly end to
			// wait for.
			Request->cancel();
			Release(Request);
			delete Context;
			return;
		}
		if (Started == ENlsParamCallBackType::CALLBACK_SUCCESS)
		{
			SendStep();
		}
		LogOnGameThread(ELogVerbosity::Log, TEXT("sendAudio done."));
		// Before the stop: a close that comes at once must not be overwritten into a time-out.
		const bool bClosedAlready = Context->Type == ENlsParamCallBackType::CALLBACK_CHANNEL_CLOSED_SUCCESS;
		if (!bClosedAlready)
		{
			// Set as the assumed outcome: if no callback replaces it before the wait below ends,
			// the stop has timed out.
			Context->Type = ENlsParamCallBackType::CALLBACK_TIMEOUT;
		}
		// Called even when the channel has closed already; a non-zero result is then expected and
		// not logged.
		const int StopResult = Request->stop();
		if (StopResult != 0 && !bClosedAlready)
		{
			// The channel was open after the start, so it has closed or is
			// closing: its close callback, already on its way, ends the wait
			// below. Releasing the request now would drop the events that came
			// before the close, a task failure among them.
			LogOnGameThread(ELogVerbosity::Error, TEXT("stop ret is %d"), StopResult);
		}
		AfterStop(Context);
		LogOnGameThread(ELogVerbosity::Log, TEXT("wait closed callback."));
		// After an earlier close no further close callback is due, and waiting would only use up
		// the whole limit.
		if (!bClosedAlready)
		{
			Context->WaitEvent->Wait(WaitMs);
		}
		if (Context->Type == ENlsParamCallBackType::CALLBACK_TIMEOUT)
		{
			LogOnGameThread(ELogVerbosity::Error, TEXT("Stop timeout."));
			Request->cancel();
		}
		Release(Request);
		delete Context;
	}
}

// Counts the body from the moment the scope is made. The flows make it on the calling thread,
// before the task is queued, so there is no gap in which a started flow goes uncounted.
FVeskSpeechBodyScope::FVeskSpeechBodyScope()
{
	std::lock_guard<std::mutex> Lock(GBodiesMutex);
	++GBodies;
}

// Runs when the last shared reference goes, normally with the task's lambda. It notifies on every
// decrease; the waiter checks the count itself.
FVeskSpeechBodyScope::~FVeskSpeechBodyScope()
{
	std::lock_guard<std::mutex> Lock(GBodiesMutex);
	--GBodies;
	GBodiesIdle.notify_all();
}

// Puts a WAV header before the samples and appends the result to Out, keeping what Out already
// holds. Returns 0, or -1 with Out unchanged.
int32 PCMToWAV(uint16 Channels, int32 SampleRate, const TArray<uint8>& PCM, TArray<uint8>& Out)
{
	// 16-bit samples: a trailing part of a frame is no sample and is left out.
	const int32 FrameBytes = (int32)Channels * 2;
	TArray<uint8> Wave;
	// For two channels a frame is 4 bytes, so of 10 bytes 8 are written. The test for FrameBytes
	// comes first because zero channels would otherwise divide by zero in the remainder.
	if (FrameBytes <= 0 || !VeskWave::WriteWav(PCM.GetData(), PCM.Num() - PCM.Num() % FrameBytes, Channels, SampleRate, false, Wave))
	{
		return -1;
	}
	Out.Append(Wave);
	return 0;
}

// Applies to flows that read the limit afterwards; a wait already under way keeps its own.
void FVeskAlibabaCloudVoiceManage::SetSdkWaitMilliseconds(uint32 Milliseconds)
{
	GSdkWaitMilliseconds = Milliseconds;
}

uint32 FVeskAlibabaCloudVoiceManage::GetSdkWaitMilliseconds()
{
	return GSdkWaitMilliseconds.load();
}

void FVeskAlibabaCloudVoiceManage::SetAfterStopHookForTesting(TFunction<void(FNlsParamCallBack*)> Hook)
{
	std::lock_guard<std::mutex> Lock(GHookMutex);
	GAfterStopHook = MoveTemp(Hook);
}

// Blocks until no body is left and returns at once when there is none. It must not be called from
// inside a body, since that body's own count would keep it waiting forever. It doesn't keep new
// flows from starting.
void FVeskAlibabaCloudVoiceManage::WaitForSpeechBodies()
{
	std::unique_lock<std::mutex> Lock(GBodiesMutex);
	GBodiesIdle.wait(Lock, [] { return GBodies == 0; });
}

// Only the token check runs on the calling thread. If it fails, the error is logged and the
// delegate hears nothing.
void FVeskAlibabaCloudVoiceManage::SpeechSynthesizerRealTime(const FNlsInfo& InCofigInfo, const FNlsNativeCallbackDelegate& Delegate, const FString& InConent, const FString& InAudioFile)
{
	if (!EnsureToken())
	{
		LogOnGameThread(ELogVerbosity::Error, TEXT("The key or account ID is incorrect."));
		return;
	}
	FVeskAlibabaCloudVoiceManage* Manage = this;
	auto Body = MakeShared<FBodyScope>();
	AsyncTask(ENamedThreads::AnyBackgroundThreadNormalTask, [Manage, Body, Text = InConent, AudioFile = InAudioFile, Info = InCofigInfo, Delegate]() {
		Manage->RunSpeechSynthesizerRealTime(Text, AudioFile, Info, Delegate);
	});
}

// Blocks its background thread until the channel has closed or the wait has run out. The text is
// part of the request, so unlike in RunRequestCycle there is no wait for a started callback and no
// sending step. Empty text returns silently, before anything is allocated.
void FVeskAlibabaCloudVoiceManage::RunSpeechSynthesizerRealTime(FString Text, FString AudioFile, FNlsInfo Info, FNlsNativeCallbackDelegate Delegate)
{
	if (Text.IsEmpty())
	{
		return;
	}
	FNlsParamCallBack* Context = new FNlsParamCallBack();
	Context->NativeCallback = Delegate;
	// An empty path stays empty and isn't expanded, so the context can still show that no file was
	// asked for.
	Context->AudioFullFile = AudioFile.IsEmpty() ? FString() : FPaths::ConvertRelativePathToFull(AudioFile);
	Context->bAutomaticallyPlaySound = Info.bAutomaticallyPlaySound;
	Context->Index = Info.Index;
	AlibabaNls::NlsClient* Client = AlibabaNls::NlsClient::getInstance(true);
	// A named local, not a temporary, because the same buffer is used twice: for the count below
	// and for setText.
	const FTCHARToUTF8 TextUtf8(*Text);
	// The request version depends on the length of the text in characters, not bytes: 300
	// characters still give 0, 301 give 1.
	const int Version = AlibabaNls::NlsClient::calculateUtf8Chars(TextUtf8.Get()) > 300 ? 1 : 0;
	AlibabaNls::SpeechSynthesizerRequest* Request = Client->createSynthesizerRequest(Version, "cpp", false);
	if (!Request)
	{
		LogOnGameThread(ELogVerbosity::Error, TEXT("createSynthesizerRequest fail"));
		delete Context;
		return;
	}
	// All callbacks share the one context, which therefore has to outlive the request.
	Request->setOnSynthesisCompleted(NlsSpeechOnCompleted, Context);
	Request->setOnTaskFailed(NlsSpeechOnTaskFailed, Context);
	Request->setOnChannelClosed(NlsSpeechOnChannelClosed, Context);
	Request->setOnBinaryDataReceived(NlsSpeechOnBinaryDataReceived, Context);
	Request->setOnMetaInfo(NlsSpeechOnMetaInfo, Context);
	const FNlsUserInfo UserInfo = FVeskNlsGlobalConfig::Get().UserInfo;
	Request->setAppKey(Utf8Or(FTCHARToUTF8(*UserInfo.AppKey)));
	Request->setToken(Utf8Or(FTCHARToUTF8(*UserInfo.Token)));
	Request->setOutputFormat(Utf8Or(FTCHARToUTF8(*Info.OutputFormat)));
	Request->setText(TextUtf8.Get());
	Request->setVoice(Utf8Or(FTCHARToUTF8(*Info.Teller)));
	Request->setVolume(Info.VolumeValue);
	Request->setFormat(Utf8Or(FTCHARToUTF8(*Info.GetFormatName())));
	Request->setUrl(Utf8Or(FTCHARToUTF8(*GatewayURL())));
	Request->setSampleRate(Info.SampleRate);
	Request->setSpeechRate(Info.SpeechRate);
	Request->setPitchRate(Info.PitchRate);
	Request->setEnableSubtitle(true);
	if (!Info.PayloadParam.IsEmpty())
	{
		Request->setPayloadParam(Utf8Or(FTCHARToUTF8(*Info.PayloadParam)));
	}
	if (Request->start() < 0)
	{
		LogOnGameThread(ELogVerbosity::Error, TEXT("start() failed. may be can not connect server. please check network or firewalld"));
		Client->releaseSynthesizerRequest(Request);
		delete Context;
		return;
	}
	// Before the stop: a close that comes at once must not be overwritten into a time-out.
	Context->Type = ENlsParamCallBackType::CALLBACK_TIMEOUT;
	const int StopResult = Request->stop();
	if (StopResult != 0)
	{
		LogOnGameThread(ELogVerbosity::Error, TEXT("stop ret is %d"), StopResult);
		Client->releaseSynthesizerRequest(Request);
		delete Context;
		return;
	}
	AfterStop(Context);
	LogOnGameThread(ELogVerbosity::Log, TEXT("wait closed callback."));
	// The audio arrives through the callbacks during this wait. A callback that sets the type
	// replaces the time-out set above, and the check below depends on that.
	Context->WaitEvent->Wait(GSdkWaitMilliseconds.load());
	if (Context->Type == ENlsParamCallBackType::CALLBACK_TIMEOUT)
	{
		LogOnGameThread(ELogVerbosity::Error, TEXT("Stop timeout."));
		Request->cancel();
	}
	// The request goes first, because its callbacks hold the context pointer until it is released.
	Client->releaseSynthesizerRequest(Request);
	delete Context;
}

void FVeskAlibabaCloudVoiceManage::SpeechRecognizer(const FString& InSpeechPath, const FNlsInfo& InCofigInfo, const FNlsNativeCallbackDelegate& Delegate)
{
	if (!EnsureToken())
	{
		LogOnGameThread(ELogVerbosity::Error, TEXT("The key or account ID is incorrect."));
		return;
	}
	FVeskAlibabaCloudVoiceManage* Manage = this;
	auto Body = MakeShared<FBodyScope>();
	AsyncTask(ENamedThreads::AnyBackgroundThreadNormalTask, [Manage, Body, Path = InSpeechPath, Info = InCofigInfo, Delegate]() { Manage->RunSpeechRecognizer(Path, Info, Delegate); });
}

// Loads the whole file before it makes a context or a request, so the early returns have nothing
// to free. A missing, unreadable or empty file ends with the same log line and no event.
void FVeskAlibabaCloudVoiceManage::RunSpeechRecognizer(FString SpeechPath, FNlsInfo Info, FNlsNativeCallbackDelegate Delegate)
{
	if (SpeechPath.IsEmpty())
	{
		return;
	}
	TArray<uint8> Audio;
	if (!FFileHelper::LoadFileToArray(Audio, *SpeechPath) || Audio.Num() == 0)
	{
		LogOnGameThread(ELogVerbosity::Error, TEXT("[%s] isn't exist.."), *SpeechPath);
		return;
	}
	FNlsParamCallBack* Context = new FNlsParamCallBack();
	Context->NativeCallback = Delegate;
	Context->Index = Info.Index;
	AlibabaNls::SpeechRecognizerRequest* Request = AlibabaNls::NlsClient::getInstance(true)->createRecognizerRequest("cpp", false);
	if (!Request)
	{
		LogOnGameThread(ELogVerbosity::Error, TEXT("createRecognizerRequest failed"));
		delete Context;
		return;
	}
	Request->setOnRecognitionStarted(NlsSpeechOnStarted, Context);
	Request->setOnRecognitionResultChanged(NlsSpeechOnResultChanged, Context);
	Request->setOnRecognitionCompleted(NlsSpeechOnCompleted, Context);
	Request->setOnTaskFailed(NlsSpeechOnTaskFailed, Context);
	Request->setOnChannelClosed(NlsSpeechOnChannelClosed, Context);
	SetUpRecognition(Request, Info, [&]() {
		Request->setEnableVoiceDetection(Info.bEnableVoiceDetection);
		// The two silence limits are sent only together with voice detection; with it off, the
		// values in Info have no effect.
		if (Info.bEnableVoiceDetection)
		{
			Request->setMaxStartSilence(Info.MaxStartSilence);
			Request->setMaxEndSilence(Info.MaxEndSilence);
		}
	});
	const int32 SampleRate = Info.SampleRate;
	// Audio may be captured by reference because RunRequestCycle calls the step before it returns,
	// on this same thread.
	RunRequestCycle(Request, Context, [Request, &Audio, SampleRate]() {
		uint8 Chunk[3200];
		for (int32 Offset = 0; Offset < Audio.Num();)
		{
			// Sends at most 3200 bytes at a time, the last piece being shorter: 7000 bytes go as
			// 3200, 3200 and 600. Only Count bytes are passed on, so the zero padding of the chunk
			// is never sent.
			const int32 Count = FMath::Min(Audio.Num() - Offset, 3200);
			std::memset(Chunk, 0, sizeof(Chunk));
			std::memcpy(Chunk, Audio.GetData() + Offset, (size_t)Count);
			Offset += Count;
			if (Request->sendAudio(Chunk, (unsigned)Count, 0) < 0)
			{
				LogOnGameThread(ELogVerbosity::Error, TEXT("send data fail."));
				// Ends the sending only; the cycle then goes on to its stop and frees everything
				// as usual.
				break;
			}
			// Paces the file by a pause that depends on the piece's size and the sample rate. The
			// pause is computed in milliseconds and Sleep takes seconds, hence the division.
			FPlatformProcess::Sleep((float)GetSendAudioSleepTime(Count, SampleRate, 1) / 1000.0f);
		}
	});
}

void FVeskAlibabaCloudVoiceManage::StartSpeechTranscriber(int32& OutHandle, const FNlsInfo& InCofigInfo, const FNlsNativeCallbackDelegate& Delegate)
{
	if (!EnsureToken())
	{
		LogOnGameThread(ELogVerbosity::Error, TEXT("The key or account ID is incorrect."));
		return;
	}
	// Allocated before the task is queued, so the caller can stop the flow with it at once. When
	// the token check fails, OutHandle keeps the value it came with.
	OutHandle = AllocateHandle();
	FVeskAlibabaCloudVoiceManage* Manage = this;
	auto Body = MakeShared<FBodyScope>();
	AsyncTask(ENamedThreads::AnyBackgroundThreadNormalTask,
		[Manage, Body, Handle = OutHandle, Info = InCofigInfo, Delegate]() { Manage->RunSpeechTranscriber(Handle, Info, Delegate); });
}

// Only files the request and returns; the transcription ends later, on its own thread, when its
// loop next checks the handle.
bool FVeskAlibabaCloudVoiceManage::StopSpeechTranscriber(int32 Handle)
{
	return RequestStop(Handle);
}

void FVeskAlibabaCloudVoiceManage::RunSpeechTranscriber(int32 Handle, FNlsInfo Info, FNlsNativeCallbackDelegate Delegate)
{
	// The handle may have been removed between the queuing and this point; then there is nothing
	// to run.
	if (!HasHandle(Handle))
	{
		return;
	}
	FNlsParamCallBack* Context = new FNlsParamCallBack();
	Context->NativeCallback = Delegate;
	Context->Handle = Handle;
	Context->Index = Info.Index;
	AlibabaNls::SpeechTranscriberRequest* Request = AlibabaNls::NlsClient::getInstance(true)->createTranscriberRequest("cpp", false);
	if (!Request)
	{
		LogOnGameThread(ELogVerbosity::Error, TEXT("createTranscriberRequest failed"));
		delete Context;
		// This return skips the end of the method, so the handle has to be given back here as
		// well.
		RemoveHandle(Handle);
		return;
	}
	Request->setOnTranscriptionStarted(NlsSpeechOnStarted, Context);
	Request->setOnTranscriptionResultChanged(NlsSpeechOnResultChanged, Context);
	Request->setOnTranscriptionCompleted(NlsSpeechOnCompleted, Context);
	Request->setOnSentenceBegin(NlsSpeechOnSentenceBegin, Context);
	Request->setOnSentenceEnd(NlsSpeechOnSentenceEnd, Context);
	Request->setOnTaskFailed(NlsSpeechOnTaskFailed, Context);
	Request->setOnChannelClosed(NlsSpeechOnChannelClosed, Context);
	SetUpRecognition(Request, Info, [&]() { Request->setMaxSentenceSilence(Info.MaxSentenceSilence); });
	FRecordingConfig Recording;
	// The microphone has to record at the rate announced to the service, or the samples would be
	// read at the wrong speed.
	Recording.SampleRate = Info.SampleRate;
	RunRequestCycle(Request, Context, [this, Request, Handle, Recording]() {
		// The recorder is made inside the sending step, so the microphone is not started unless
		// the service has confirmed the start.
		TSharedPtr<FVeskRecorder, ESPMode::ThreadSafe> Recorder = FVeskWaveInRecorder::Create();
		Recorder->Init(Recording);
		Recorder->Start();
		uint8 Chunk[3200];
		// A stop that came before the sending began skips the loop altogether, and no audio is
		// sent.
		bool bStopped = IsStopRequested(Handle);
		while (!bStopped)
		{
			// Read before the pass: the pass that first sees the stop is still sent.
			bStopped = IsStopRequested(Handle);
			int32 Size = 0;
			const uint8* Data = Recorder->GetData(Size);
			for (int32 Offset = 0; Offset < Size;)
			{
				const int32 Count = FMath::Min(Size - Offset, 3200);
				std::memset(Chunk, 0, sizeof(Chunk));
				std::memcpy(Chunk, Data + Offset, (size_t)Count);
				Offset += Count;
				if (Request->sendAudio(Chunk, (unsigned)Count, 0) < 0)
				{
					LogOnGameThread(ELogVerbosity::Error, TEXT("send data fail."));
					// Ends the outer loop too; the break alone would leave only this block of
					// data, and the next pass would try to send again.
					bStopped = true;
					break;
				}
			}
		}
		// Reached after a stop as well as after a failed send, and before the cycle stops the
		// request.
		Recorder->Stop();
	});
	// The task is over: its handle is free for others.
	RemoveHandle(Handle);
}

// Needs no token, as the recording stays on this machine. The handle is valid on return, even if
// the task hasn't begun.
void FVeskAlibabaCloudVoiceManage::StartRecording(int32& OutHandle, const FString& SavePath, double Overtime)
{
	OutHandle = AllocateHandle();
	FVeskAlibabaCloudVoiceManage* Manage = this;
	auto Body = MakeShared<FBodyScope>();
	AsyncTask(ENamedThreads::AnyBackgroundThreadNormalTask,
		[Manage, Body, Handle = OutHandle, Path = SavePath, Overtime]() { Manage->RecordToFile(Handle, Path, Overtime); });
}

bool FVeskAlibabaCloudVoiceManage::StopRecording(int32 Handle)
{
	return RequestStop(Handle);
}

// Collects the whole recording in memory and writes the file only at the end, so SavePath has no
// data before the stop or the time limit.
void FVeskAlibabaCloudVoiceManage::RecordToFile(int32 Handle, FString SavePath, double Overtime)
{
	TSharedPtr<FVeskRecorder, ESPMode::ThreadSafe> Recorder = FVeskWaveInRecorder::Create();
	const FRecordingConfig Config;
	Recorder->Init(Config);
	Recorder->Start();
	const double Step = (double)Config.ExtractDataTime;
	// Overtime is in seconds, while Elapsed and Step count milliseconds.
	const double Limit = Overtime * 1000.0;
	double Elapsed = 0.0;
	TArray<uint8> PCM;
	bool bStop = IsStopRequested(Handle);
	// Time is counted in passes, not by a clock. The pass that reaches the limit exactly is
	// followed by one more: with a step of 100 and an Overtime of 1 s there are 11 passes, and an
	// Overtime of 0 still gives one.
	while (!bStop && !(Elapsed > Limit))
	{
		Elapsed += Step;
		// Read before the data is fetched, so the pass that sees the stop still adds its block to
		// the recording.
		bStop = IsStopRequested(Handle);
		int32 Size = 0;
		const uint8* Data = Recorder->GetData(Size);
		PCM.Append(Data, Size);
	}
	Recorder->Stop();
	TArray<uint8> Wave;
	PCMToWAV((uint16)Config.Channels, Config.SampleRate, PCM, Wave);
	FFileHelper::SaveArrayToFile(Wave, *FPaths::ConvertRelativePathToFull(SavePath));
	// The recording is over: its handle is free for others.
	RemoveHandle(Handle);
}
