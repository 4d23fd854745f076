/*
 * Runs speech synthesis over HTTP, keeps the access token fresh and tracks the stop flags of
 * running speech work. A synthesis call makes sure of a token, builds a heap context and sends a
 * request whose stage header tells the completion handler which step was answered. Short text gets
 * its audio in one answer; long text goes through submit, status polls and a download on the same
 * HTTP object. The context travels through these steps until EndFlow deletes it. Token and account
 * data are shared through the global configuration.
 */
#include "VeskAlibabaCloudVoiceManage.h"
#include "Sound/VeskSoundHandle.h"
#include "VeskAlibabaCloudVoiceGameThread.h"
#include "VeskAlibabaCloudVoiceHttp.h"
#include "VeskNlsGlobalConfig.h"

#include "Containers/StringConv.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Interfaces/IHttpResponse.h"
#include "Misc/Base64.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include "nlsClient.h"
#include "nlsToken.h"

#include <cstdlib>
#include <random>
#include <ctime>

namespace
{
	FVeskAlibabaCloudVoiceManage* GInstance = nullptr;
	// Replaces the clock while set; an empty function brings back the system time.
	TFunction<int64()> GNow;

	// Query values are letters and digits in practice; anything else is escaped.
	FString EncodeQueryValue(const FString& Value)
	{
		FString Out;
		const FTCHARToUTF8 Utf8(*Value);
		for (int32 i = 0; i < Utf8.Length(); ++i)
		{
			// The cast keeps bytes above 127 from turning negative, so each is written as two hex
			// digits: a space becomes %20 and "é" becomes %C3%A9.
			const uint8 C = (uint8)Utf8.Get()[i];
			if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-' || C == '_' || C == '.' || C == '~')
			{
				Out.AppendChar((TCHAR)C);
			}
			else
			{
				Out += FString::Printf(TEXT("%%%02X"), C);
			}
		}
		return Out;
	}
}

FVeskAlibabaCloudVoiceManage::FVeskAlibabaCloudVoiceManage()
	: SoundHandle(FVeskSoundHandle::Create())
{
}

FVeskAlibabaCloudVoiceManage::~FVeskAlibabaCloudVoiceManage() = default;

// Creates the manager on first use. GInstance is not locked here or in Destroy, so the two must
// not run at the same time on different threads.
FVeskAlibabaCloudVoiceManage* FVeskAlibabaCloudVoiceManage::Get()
{
	if (GInstance == nullptr)
	{
		GInstance = new FVeskAlibabaCloudVoiceManage();
		GInstance->Init();
	}
	return GInstance;
}

void FVeskAlibabaCloudVoiceManage::Destroy()
{
	if (GInstance)
	{
		{
			FScopeLock ScopeLock(&GInstance->StopFlagsLock);
			// An unknown handle reads as "stop" in IsStopRequested, so emptying the map stops
			// every loop that polls its handle.
			GInstance->StopFlags.Empty();
			FVeskSoundHandle::StopMusic();
		}
		// Every loop now reads "stop"; the manager outlives the bodies that use it.
		WaitForSpeechBodies();
		GInstance->SoundHandle.Reset();
		delete GInstance;
	}
	GInstance = nullptr;
}

void FVeskAlibabaCloudVoiceManage::Init()
{
	FVeskNlsGlobalConfig& Config = FVeskNlsGlobalConfig::Get();
	ConfigFileName = FPaths::ConvertRelativePathToFull(FPaths::Combine(FPaths::ProjectConfigDir(), TEXT("NlsConfig.ini")));
	// Loaded first, because SetNlsLogConfig reads the file size and count from this configuration.
	Config.LoadConfig(ConfigFileName);
	SetNlsLogConfig(Config.LogConfig.NlsPath);
}

void FVeskAlibabaCloudVoiceManage::SetNowForTesting(TFunction<int64()> Now)
{
	GNow = MoveTemp(Now);
}

int64 FVeskAlibabaCloudVoiceManage::NowSeconds()
{
	return GNow ? GNow() : (int64)std::time(nullptr);
}

// Keeps the stored token while it is set and not about to expire, otherwise applies for a new one.
// The stored values change only after success, so a failed attempt leaves them as they were.
bool FVeskAlibabaCloudVoiceManage::EnsureToken()
{
	FNlsUserInfo& UserInfo = FVeskNlsGlobalConfig::Get().UserInfo;
	if (!UserInfo.Token.IsEmpty() && !IsExpire(UserInfo.ExpireTime))
	{
		return true;
	}
	int32 ExpireTime = 0;
	FString Token;
	if (!GenerateToken(Token, ExpireTime))
	{
		return false;
	}
	UserInfo.Token = Token;
	UserInfo.ExpireTime = ExpireTime;
	FVeskNlsGlobalConfig::Get().SaveExpireTime(ConfigFileName);
	LogOnGameThread(ELogVerbosity::Log, TEXT("the token will be expired, please generate new token by AccessKey-ID and AccessKey-Secret."));
	return true;
}

// Applies with the account's key and secret from the global configuration. A negative result is a
// failure: its code is logged and the out parameters stay untouched.
bool FVeskAlibabaCloudVoiceManage::GenerateToken(FString& OutToken, int32& OutExpireTime)
{
	const FNlsUserInfo& UserInfo = FVeskNlsGlobalConfig::Get().UserInfo;
	AlibabaNlsCommon::NlsToken* TokenObject = new AlibabaNlsCommon::NlsToken();
	TokenObject->setAccessKeyId(TCHAR_TO_UTF8(*UserInfo.ID));
	TokenObject->setKeySecret(TCHAR_TO_UTF8(*UserInfo.Secret));
	const int Result = TokenObject->applyNlsToken();
	if (Result < 0)
	{
		LogOnGameThread(ELogVerbosity::Error, TEXT("Failed error code:%i"), Result);
		delete TokenObject;
		return false;
	}
	// Copied into the FString before the token object is deleted.
	OutToken = UTF8_TO_TCHAR(TokenObject->getToken());
	OutExpireTime = (int32)TokenObject->getExpireTime();
	delete TokenObject;
	return true;
}

bool FVeskAlibabaCloudVoiceManage::IsExpire(int32 InExpireTime) const
{
	// Counts a token as expired when fewer than 10 seconds are left: with expiry 1000 it is still
	// good at 990 and expired at 991. Going through uint32 reads a time past 2038, stored as a
	// negative int32, as the right positive number.
	return (int64)(uint32)InExpireTime - NowSeconds() < 10;
}

// Draws a free handle and enters it with the flag "do not stop". Check and insertion share one
// lock, so two threads cannot get the same handle; the lock also guards the random generator.
int32 FVeskAlibabaCloudVoiceManage::AllocateHandle()
{
	FScopeLock ScopeLock(&StopFlagsLock);
	// Evenly over 0..999999999 (a 15-bit rand gives only 32768 values and loops for ever once they are used).
	static std::mt19937 Random{std::random_device{}()};
	std::uniform_int_distribution<int32> Draw(0, 999999999);
	int32 Handle = Draw(Random);
	while (StopFlags.Contains(Handle))
	{
		Handle = Draw(Random);
	}
	StopFlags.Add(Handle, false);
	return Handle;
}

bool FVeskAlibabaCloudVoiceManage::IsStopRequested(int32 Handle)
{
	FScopeLock ScopeLock(&StopFlagsLock);
	const bool* Flag = StopFlags.Find(Handle);
	// A handle that was removed, or never existed, counts as stopped, so a loop cannot run on
	// after its entry is gone.
	return Flag ? *Flag : true;
}

bool FVeskAlibabaCloudVoiceManage::HasHandle(int32 Handle)
{
	FScopeLock ScopeLock(&StopFlagsLock);
	return StopFlags.Contains(Handle);
}

// Only sets the flag and leaves the entry in place, so HasHandle stays true until RemoveHandle.
// False means the handle is unknown.
bool FVeskAlibabaCloudVoiceManage::RequestStop(int32 Handle)
{
	FScopeLock ScopeLock(&StopFlagsLock);
	bool* Flag = StopFlags.Find(Handle);
	if (!Flag)
	{
		return false;
	}
	*Flag = true;
	return true;
}

bool FVeskAlibabaCloudVoiceManage::RemoveHandle(int32 Handle)
{
	FScopeLock ScopeLock(&StopFlagsLock);
	return StopFlags.Remove(Handle) > 0;
}

// Gives the playing time in milliseconds of 16-bit mono audio, times the compression rate. 3200
// bytes at 16000 Hz and rate 1: 32000 bytes per second, 32 per millisecond, so 100 ms; with rate
// 10 it is 1000 ms.
int32 FVeskAlibabaCloudVoiceManage::GetSendAudioSleepTime(int32 DataSize, int32 SampleRate, int32 CompressRate)
{
	// Below 500 Hz no whole byte falls in a millisecond: refused (no pause) before any division.
	if (SampleRate < 500)
	{
		return 0;
	}
	// In 64 bits, so large sizes and rates cannot overflow; the result is kept within int32.
	const int64 BytesPerSecond = (int64)SampleRate * 16 / 8;
	// Whole-number division drops the rest: 11025 Hz gives 22 instead of 22.05, so 22050 bytes
	// come out as 1002 ms.
	const int64 BytesPerMillisecond = BytesPerSecond / 1000;
	const int64 Milliseconds = (int64)DataSize * CompressRate / BytesPerMillisecond;
	return (int32)FMath::Clamp<int64>(Milliseconds, MIN_int32, MAX_int32);
}

TSharedPtr<FVeskAlibabaCloudVoiceHttp, ESPMode::ThreadSafe> FVeskAlibabaCloudVoiceManage::CreateHttpHelper(const FVeskAlibabaCloudVoiceHttpDelegates& Delegates)
{
	// Shared ownership is required, because the helper calls AsShared when a request completes.
	return MakeShared<FVeskAlibabaCloudVoiceHttp>(Delegates);
}

void FVeskAlibabaCloudVoiceManage::StartWorkThread(int32 Num)
{
	AlibabaNls::NlsClient::getInstance(true)->startWorkThread(Num);
}

void FVeskAlibabaCloudVoiceManage::SetNlsLogConfig(const FString& LogPath)
{
	const FNlsLogConfig& LogConfig = FVeskNlsGlobalConfig::Get().LogConfig;
	AlibabaNls::NlsClient* Client = AlibabaNls::NlsClient::getInstance(true);
	// Kept in a local so that the converted path stays valid for all the calls in the loop.
	const FTCHARToUTF8 Path(*LogPath);
	for (AlibabaNls::LogLevel Level : {AlibabaNls::LogError, AlibabaNls::LogDebug, AlibabaNls::LogWarning, AlibabaNls::LogInfo})
	{
		Client->setLogConfig(Path.Get(), Level, (unsigned)LogConfig.LogFileSize, (unsigned)LogConfig.LogFileNum);
	}
}

void FVeskAlibabaCloudVoiceManage::SetDirectHost(const FString& IP)
{
	AlibabaNls::NlsClient::getInstance(true)->setDirectHost(TCHAR_TO_UTF8(*IP));
}

void FVeskAlibabaCloudVoiceManage::SetUseSysGetAddrInfo(bool bEnable)
{
	AlibabaNls::NlsClient::getInstance(true)->setUseSysGetAddrInfo(bEnable);
}

// Builds the state of one synthesis flow. The context owns the HTTP object, while that object's
// delegate holds only a raw pointer back, so there is no reference cycle and EndFlow must free the
// context exactly once.
FNlsParamCallBack* FVeskAlibabaCloudVoiceManage::MakeSynthesisContext(const FNlsInfo& Info, const FNlsNativeCallbackDelegate& Delegate, const FString& AudioFile)
{
	FNlsParamCallBack* Context = new FNlsParamCallBack();
	Context->NativeCallback = Delegate;
	Context->AudioFullFile = AudioFile.IsEmpty() ? FString() : FPaths::ConvertRelativePathToFull(AudioFile);
	Context->bAutomaticallyPlaySound = Info.bAutomaticallyPlaySound;
	Context->bQueuePlay = Info.bQueuePlay;
	Context->Index = Info.Index;
	if (Context->bQueuePlay)
	{
		// Reserved before the request is sent, so queue keys follow the order of the calls and not
		// that of the answers.
		Context->SueueSoundID = SoundHandle->ReserveFilePath();
	}
	FVeskAlibabaCloudVoiceHttpDelegates Delegates;
	Delegates.OnComplete.BindRaw(this, &FVeskAlibabaCloudVoiceManage::OnSynthesisRequestComplete, Context);
	Delegates.OnProgress.BindLambda([](FHttpRequestPtr, int32, int32) {});
	Delegates.OnHeaderReceived.BindLambda([](FHttpRequestPtr, const FString&, const FString&) {});
	Context->HttpObject = CreateHttpHelper(Delegates);
	return Context;
}

// Sends the text in one request and gets the audio as the direct answer. Without a usable token it
// only logs an error; the delegate is not called.
void FVeskAlibabaCloudVoiceManage::VeskSpeechSynthesizer(const FNlsInfo& InCofigInfo, const FNlsNativeCallbackDelegate& Delegate, const FString& InConent, const FString& InAudioFile)
{
	if (!EnsureToken())
	{
		LogOnGameThread(ELogVerbosity::Error, TEXT("The key or account ID is incorrect."));
		return;
	}
	FNlsParamCallBack* Context = MakeSynthesisContext(InCofigInfo, Delegate, InAudioFile);
	const FNlsUserInfo& UserInfo = FVeskNlsGlobalConfig::Get().UserInfo;
	FVeskSpeechSynthesizerTTSParam Param;
	Param.Appkey = UserInfo.AppKey;
	Param.Content = InConent;
	Param.Voice = InCofigInfo.Teller;
	Param.SampleRate = InCofigInfo.SampleRate;
	Param.Volume = InCofigInfo.VolumeValue;
	Param.SpeechRate = InCofigInfo.SpeechRate;
	Param.PitchRate = InCofigInfo.PitchRate;
	TMap<FString, FString> Headers;
	// This header is read back from the request in OnSynthesisRequestComplete to choose the step.
	Headers.Add(TEXT("SpeechSynthesizerRequestStage"), VeskNlsStage::OneSentenceSpeechSynthesis);
	Headers.Add(TEXT("X-NLS-Token"), UserInfo.Token);
	Headers.Add(TEXT("Content-Type"), TEXT("application/json"));
	// From here on the context belongs to the answer handler.
	TSharedPtr<FVeskAlibabaCloudVoiceHttp, ESPMode::ThreadSafe> Http = Context->HttpObject;
	// Called through a local shared pointer, so the HTTP object outlives the call even if the
	// handler frees the context meanwhile. The context must not be used after this line.
	const bool bStarted = Http->Process(GetNlsRestBaseURL() + TEXT("/stream/v1/tts"), VeskSpeechSynthesizerTTSParamToJson(Param), Headers,
		EAlibabaCloudVoiceHTTPVerbType::ALIBABACLOUD_POST);
	LogOnGameThread(ELogVerbosity::Log, bStarted ? TEXT("POST Request OK.") : TEXT("POST Request fail."));
}

// Submits text as a task whose audio is fetched later through polls. The token is sent inside the
// JSON body here, not in a header. Empty text returns before a context exists, so nothing has to
// be freed.
void FVeskAlibabaCloudVoiceManage::SpeechSynthesizer(const FNlsInfo& InCofigInfo, const FNlsNativeCallbackDelegate& Delegate, const FString& InConent, const FString& InAudioFile)
{
	if (!EnsureToken())
	{
		LogOnGameThread(ELogVerbosity::Error, TEXT("The key or account ID is incorrect."));
		return;
	}
	if (InConent.IsEmpty())
	{
		return;
	}
	FNlsParamCallBack* Context = MakeSynthesisContext(InCofigInfo, Delegate, InAudioFile);
	const FNlsUserInfo& UserInfo = FVeskNlsGlobalConfig::Get().UserInfo;
	FSpeechSynthesizerParam Param;
	Param.Heard.Appkey = UserInfo.AppKey;
	Param.Heard.Token = UserInfo.Token;
	Param.Payload.TTSRequest.Text = InConent;
	Param.Payload.TTSRequest.Voice = InCofigInfo.Teller;
	Param.Payload.TTSRequest.SampleRate = InCofigInfo.SampleRate;
	Param.Payload.TTSRequest.Volume = InCofigInfo.VolumeValue;
	Param.Payload.TTSRequest.SpeechRate = InCofigInfo.SpeechRate;
	Param.Payload.TTSRequest.PitchRate = InCofigInfo.PitchRate;
	TMap<FString, FString> Headers;
	Headers.Add(TEXT("Content-Type"), TEXT("application/json"));
	Headers.Add(TEXT("SpeechSynthesizerRequestStage"), VeskNlsStage::RequestMergeStage);
	TSharedPtr<FVeskAlibabaCloudVoiceHttp, ESPMode::ThreadSafe> Http = Context->HttpObject;
	const bool bStarted = Http->Process(UserInfo.URL, SpeechSynthesizerParamToJson(Param), Headers, EAlibabaCloudVoiceHTTPVerbType::ALIBABACLOUD_POST);
	LogOnGameThread(ELogVerbosity::Log, bStarted ? TEXT("Post Request OK.") : TEXT("Post Request fail."));
}

void FVeskAlibabaCloudVoiceManage::EndFlow(FNlsParamCallBack* Context)
{
	if (Context)
	{
		// During an answer this may drop the last outside reference to the HTTP object, which its
		// own KeepAlive holds until the handler has returned.
		Context->HttpObject.Reset();
		delete Context;
	}
}

// Moves a flow one step on. Each path either hands the context to a next request or ends the flow,
// after which the context is gone. A failed request or a code other than 200 ends it without
// calling the delegate.
void FVeskAlibabaCloudVoiceManage::OnSynthesisRequestComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bWasSuccessful, FNlsParamCallBack* Context)
{
	if (!bWasSuccessful || !Request.IsValid() || !Response.IsValid() || Response->GetResponseCode() != 200)
	{
		EndFlow(Context);
		return;
	}
	const FString Stage = Request->GetHeader(TEXT("SpeechSynthesizerRequestStage"));
	if (Stage.Equals(VeskNlsStage::RequestMergeStage, ESearchCase::CaseSensitive))
	{
		FSpeechSynthesizerResponded Responded;
		JsonToSpeechSynthesizerResponded(Response->GetContentAsString(), Responded);
		// Without a task id there is nothing to poll.
		if (Responded.Data.TaskId.IsEmpty())
		{
			EndFlow(Context);
			return;
		}
		PollLongTextTask(Responded, Context);
		return;
	}
	if (Stage.Equals(VeskNlsStage::RequestAudioAddress, ESearchCase::CaseSensitive))
	{
		FSpeechSynthesizerResponded Responded;
		JsonToSpeechSynthesizerResponded(Response->GetContentAsString(), Responded);
		LogOnGameThread(ELogVerbosity::Log, TEXT("GET AudioAddress=%s"), *Responded.Data.AudioAddress);
		if (Responded.ErrorMessage.Equals(TEXT("QUEUEING"), ESearchCase::CaseSensitive) || Responded.ErrorMessage.Equals(TEXT("RUNNING"), ESearchCase::CaseSensitive))
		{
			// Spaces the polls by 0.1 seconds and holds the thread that delivers the answer for
			// that time.
			FPlatformProcess::Sleep(0.1f);
			PollLongTextTask(Responded, Context);
		}
		else if (Responded.ErrorMessage.Equals(TEXT("SUCCESS"), ESearchCase::CaseSensitive))
		{
			TMap<FString, FString> Headers;
			Headers.Add(TEXT("SpeechSynthesizerRequestStage"), VeskNlsStage::RequestDownloadAudio);
			// The finished task names the address of its audio; the new stage header sends the
			// answer to HandleSynthesisAudio.
			Context->HttpObject->Process(Responded.Data.AudioAddress, FString(), Headers, EAlibabaCloudVoiceHTTPVerbType::ALIBABACLOUD_GET);
		}
		else
		{
			LogOnGameThread(ELogVerbosity::Error, TEXT("POST ErrorMessage=%s,ErrorCode=%i,Status=%i"), *Responded.ErrorMessage, Responded.ErrorCode, Responded.Status);
			EndFlow(Context);
		}
		return;
	}
	// In both stages the body is the audio itself. The flow ends below in any case, also for an
	// unknown stage.
	if (Stage.Equals(VeskNlsStage::RequestDownloadAudio, ESearchCase::CaseSensitive) || Stage.Equals(VeskNlsStage::OneSentenceSpeechSynthesis, ESearchCase::CaseSensitive))
	{
		HandleSynthesisAudio(Response, Context);
	}
	EndFlow(Context);
}

// Asks for the state of the task named in the given reply. Called from the completion handler,
// where the HTTP object is idle again and accepts a new request.
void FVeskAlibabaCloudVoiceManage::PollLongTextTask(const FSpeechSynthesizerResponded& Responded, FNlsParamCallBack* Context)
{
	if (Context == nullptr)
	{
		return;
	}
	const FNlsUserInfo& UserInfo = FVeskNlsGlobalConfig::Get().UserInfo;
	// The service reads the key and the token of a status poll from its query.
	// The HTTP layer logs addresses without their query, so neither reaches a log.
	const FString URL = FString::Printf(TEXT("%s?appkey=%s&task_id=%s&token=%s"), *UserInfo.URL, *EncodeQueryValue(UserInfo.AppKey),
		*EncodeQueryValue(Responded.Data.TaskId), *EncodeQueryValue(UserInfo.Token));
	TMap<FString, FString> Headers;
	Headers.Add(TEXT("SpeechSynthesizerRequestStage"), VeskNlsStage::RequestAudioAddress);
	Context->HttpObject->Process(URL, FString(), Headers, EAlibabaCloudVoiceHTTPVerbType::ALIBABACLOUD_GET);
}

// Saves the audio if a file was asked for, queues it for playing if wanted, and reports it as one
// completed event. An empty body does none of this. The caller still owns the context.
void FVeskAlibabaCloudVoiceManage::HandleSynthesisAudio(FHttpResponsePtr Response, FNlsParamCallBack* Context)
{
	const TArray<uint8>& Body = Response->GetContent();
	if (Body.Num() == 0)
	{
		return;
	}
	FNlsEvent Event;
	Event.Data = Body;
	Event.Index = Context->Index;
	if (!Context->AudioFullFile.IsEmpty())
	{
		FFileHelper::SaveArrayToFile(Body, *Context->AudioFullFile);
	}
	if (Context->bAutomaticallyPlaySound)
	{
		if (Context->bQueuePlay)
		{
			const FString Dir = FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() + TEXT("Sound/"));
			IFileManager::Get().MakeDirectory(*Dir, true);
			const FString Name = FGuid::NewGuid().ToString(EGuidFormats::Digits).Right(7);
			// The queue key is part of the name: key 5 gives a name such as 1A2B3C4_5.wav.
			const FString Path = Dir + FString::Printf(TEXT("%s_%i.wav"), *Name, Context->SueueSoundID);
			FFileHelper::SaveArrayToFile(Body, *Path);
			// The path has to be stored before the queue starts, or the entry would be played with
			// its empty placeholder.
			SoundHandle->SetFilePath(Context->SueueSoundID, Path);
			SoundHandle->StartQueue();
		}
		else
		{
			VeskPlaySoundByMemory(Body.GetData());
		}
	}
	Event.MsgType = ENlsEventType::SynthesisCompleted;
	Event.StatusCode = Response->GetResponseCode();
	// The delegate and the event are copied if delivery is queued, so the caller can delete the
	// context right after this.
	DeliverOnGameThread(Context->NativeCallback, Event);
}

// Returns a name without its extension. Seven hex digits allow 16^7 = 268435456 names, so a clash
// is possible and each draw is checked on disk. The file is not created here, so the name is not
// reserved.
FString FVeskAlibabaCloudVoiceManage::MakeFreeFileName(const FString& Dir, const FString& Extension)
{
	FString Name;
	do
	{
		Name = FGuid::NewGuid().ToString(EGuidFormats::Digits).Right(7);
	} while (FPaths::FileExists(FPaths::Combine(Dir, Name + Extension)));
	return Name;
}

FString FVeskAlibabaCloudVoiceManage::EncodePathBase64(const FString& AbsolutePath)
{
	const FTCHARToUTF8 Utf8(*AbsolutePath);
	// Encodes the UTF-8 bytes without the terminating zero; DecodeAudioPath in the library turns
	// the result back into a path.
	return FBase64::Encode((const uint8*)Utf8.Get(), (uint32)Utf8.Length());
}

bool FVeskAlibabaCloudVoiceManage::SaveLocalSound(const TArray<uint8>& Data, FString& OutPath)
{
	const FString Dir = FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() + TEXT("Sound/Local/"));
	IFileManager::Get().MakeDirectory(*Dir, true);
	const FString Path = FPaths::Combine(Dir, MakeFreeFileName(Dir, TEXT(".wav")) + TEXT(".wav"));
	// Set before the write, so OutPath is filled even when the result is false; it holds the
	// encoded path, not a plain one.
	OutPath = EncodePathBase64(Path);
	if (!FFileHelper::SaveArrayToFile(Data, *Path))
	{
		LogOnGameThread(ELogVerbosity::Error, TEXT("Failed to write the sound file [%s]"), *Path);
		return false;
	}
	return true;
}

bool FVeskAlibabaCloudVoiceManage::VeskPlaySoundByMemory(const uint8* Data)
{
	return false;
}
