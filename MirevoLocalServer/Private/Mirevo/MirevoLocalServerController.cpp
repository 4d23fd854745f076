/*
 * Turns a client's sentences into a WAV file and a face animation file and answers with the paths
 * of both. A request adds an entry to AnalysisDataMap under its index; the speech callback saves
 * the sound and uploads it for lip-sync, and the lip-sync reply saves the animation. These steps
 * record results or failure in the entry, and Tick sends the answer and removes it. Credentials
 * from the client go into the global speech configuration, which synthesis uses. LinkedClient,
 * shared by the controllers, marks the client whose close ends the process.
 */
#include "Mirevo/MirevoLocalServerController.h"

#include "Channel/VeskChannel.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "Interfaces/IHttpResponse.h"
#include "Misc/FileHelper.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Misc/Paths.h"
#include "UObject/WeakObjectPtr.h"
#include "VeskAlibabaCloudVoiceManage.h"
#include "VeskAudioToLipsyncBlendShape.h"
#include "VeskAudioToLipsyncJson.h"
#include "VeskNlsGlobalConfig.h"
#include "Windows/VeskAudioDevice.h"

#include <cstring>

DEFINE_LOG_CATEGORY(MirevoLocalServerLog);

IMPLEMENT_VESK_CLASS(UMirevoLocalServerController, "/Script/MirevoLocalServer") {}

namespace
{
	// Stands in both path fields of a failure answer.
	const TCHAR* const EmptyPath = TEXT("[]");

	// The service answers its errors as text (JSON or not), also with status
	// 200: only a RIFF WAVE body whose format and data chunks read is audio.
	bool IsAudio(const TArray<uint8>& Data, double& OutSeconds)
	{
		FVeskWaveData Wave;
		if (!FVeskWaveData::Parse(Data, Wave))
		{
			return false;
		}
		// Written only on success; the caller's value stays as it was when the body is not audio.
		OutSeconds = Wave.GetSeconds();
		return true;
	}

	// A face animation may outlast its sound a little (trailing frames), never many times over.
	bool IsFarLongerThan(double AnimSeconds, double SoundSeconds)
	{
		// The extra second gives short sounds some room. For 2 s of sound the limit is 5 s: at 25
		// fps, 125 frames pass and 126 do not.
		return AnimSeconds > 2.0 * SoundSeconds + 1.0;
	}
}

// A plain pointer that owns nothing, so the destructor has to clear it.
UMirevoLocalServerController* UMirevoLocalServerController::LinkedClient = nullptr;

UMirevoLocalServerController::~UMirevoLocalServerController()
{
	// The test keeps the end of another client's controller from clearing the link. Once it is
	// null, the next controller to run Init takes the role.
	if (LinkedClient == this)
	{
		LinkedClient = nullptr;
	}
	AnalysisDataMap.Empty();
	BlendShapeClient.Reset();
}

void UMirevoLocalServerController::Init()
{
	Super::Init();
	// The main connection stops here: it claims no link and gets no lip-sync client, so its close
	// does not end the process through bJoined.
	if (GetConnetion().IsValid() && IsMainConnetion())
	{
		return;
	}
	// The first client that completes its handshake is the one this server was
	// started for: only its close ends the process.
	if (LinkedClient == nullptr)
	{
		LinkedClient = this;
		bJoined = true;
	}
	else
	{
		UE_LOG(MirevoLocalServerLog, Warning, TEXT("Another client joined; its close does not end the server."));
	}
	UE_LOG(MirevoLocalServerLog, Display, TEXT("UMirevoLocalServerController InitStart"));
	BlendShapeClient = MakeShared<FVeskAudioToLipsyncBlendShape>();
	BlendShapeClient->RequestCompleteDelegate.BindRaw(this, &UMirevoLocalServerController::OnBlendShapeResponse);
	// Progress and headers are not needed here; the empty handlers keep the delegates bound, as
	// Execute on an unbound delegate asserts.
	BlendShapeClient->RequestProgressDelegate.BindLambda([](FHttpRequestPtr, int32, int32) {});
	BlendShapeClient->HeaderReceivedDelegate.BindLambda([](FHttpRequestPtr, const FString&, const FString&) {});
	FHttpModule::Get().GetHttpManager().Tick(0.03f);
	UE_LOG(MirevoLocalServerLog, Display, TEXT("UMirevoLocalServerController Start GenerateToken"));
	// The result is read right after the call and later goes into the parameters of each lip-sync
	// upload.
	BlendShapeClient->GenerateToken(ATLToken);
	UE_LOG(MirevoLocalServerLog, Display, TEXT("UMirevoLocalServerController End GenerateToken"));
	UE_LOG(MirevoLocalServerLog, Display, TEXT("ATL token generation [%s]"), *MaskCredential(ATLToken));
	// Init goes on without a token, so requests are still accepted and get their failure answers
	// through Tick.
	if (ATLToken.IsEmpty())
	{
		UE_LOG(MirevoLocalServerLog, Error, TEXT("No lip-sync guest token: every sentence will fail until the service answers."));
	}
	UE_LOG(MirevoLocalServerLog, Display, TEXT("UMirevoLocalServerController InitEnd"));
}

void UMirevoLocalServerController::Close()
{
	Super::Close();
	StopVoiceInput();
	// Set in Init for the linked client alone. It is cleared before the exit request, so a second
	// Close does not ask again.
	if (bJoined)
	{
		// Leave the main loop, which closes the other links and stops the threads before exit code 0.
		bJoined = false;
		RequestEngineExit(TEXT("the joined client's connection closed"));
	}
}

void UMirevoLocalServerController::Send(const TArray<uint8>& Message)
{
	// The override wins over the channel and also works without one. With neither, the message is
	// dropped.
	if (SendOverride)
	{
		SendOverride(Message);
	}
	else if (Channel)
	{
		Channel->Send(Message, false);
	}
}

void UMirevoLocalServerController::SendSynthesisResponse(int32 Index, const FString& Audio, const FString& BlendShape, EIdentifySynthesisResults Result)
{
	Send(MirevoLocalLink::WriteSynthesisResponse(GetChannelID(), {Index, Audio, BlendShape, (uint8)Result}));
}

void UMirevoLocalServerController::SendByteResponse(uint32 ProtocolNumber, uint8 Value)
{
	Send(MirevoLocalLink::WriteByteResponse(ProtocolNumber, GetChannelID(), Value));
}

FGuid UMirevoLocalServerController::GetChannelID() const
{
	// Without a channel the id is the all-zero FGuid, so answers can still be written.
	return Channel ? Channel->GetGuid() : FGuid();
}

void UMirevoLocalServerController::RecvProtocol(uint32 ProtocolNumber)
{
	Super::RecvProtocol(ProtocolNumber);
	// Just the number arrives here; the synthesis and credentials handlers fetch the message from
	// Channel themselves. Unknown numbers are ignored.
	switch (ProtocolNumber)
	{
	case VP_RecognitionSynthesisRequests:
		HandleSynthesisRequest();
		break;
	case VP_AlibabaCloudInitializationRequests:
		HandleCredentials();
		break;
	case VP_StartSpeechRecognitionRequests:
		HandleStartSpeechRecognition();
		break;
	case VP_EndSpeechRecognitionRequests:
		HandleEndSpeechRecognition();
		break;
	default:
		break;
	}
}

void UMirevoLocalServerController::HandleSynthesisRequest()
{
	// A cut message is refused like one without its sentence (the index as far as it was read).
	MirevoLocalLink::FSynthesisRequest Request;
	TArray<uint8> Message;
	// Evaluated left to right: without a channel or a received message nothing is parsed, and
	// Request keeps its defaults.
	const bool bComplete = Channel && Channel->Receive(Message) && MirevoLocalLink::ReadSynthesisRequest(Message, Request);
	const int32 Index = Request.Index;
	const FString& Content = Request.Content;
	FString Teller = Request.Teller;
	UE_LOG(MirevoLocalServerLog, Display, TEXT("[VP_RecognitionSynthesisRequests]:Index=[%i]"), Index);
	UE_LOG(MirevoLocalServerLog, Display, TEXT("[VP_RecognitionSynthesisRequests]:Content=[%s]"), *Content);
	UE_LOG(MirevoLocalServerLog, Display, TEXT("[VP_RecognitionSynthesisRequests]:Teller=[%s]"), *Teller);
	if (Teller.IsEmpty())
	{
		Teller = TEXT("zhimiao_emo");
	}
	// The index -1 stands for no index; the speech callback ignores it too, so such a sentence
	// could never be matched to its entry.
	if (!bComplete || Index == -1 || Content.IsEmpty())
	{
		SendSynthesisResponse(Index, EmptyPath, EmptyPath, EIdentifySynthesisResults::ISR_ParameterValidationFailed);
		UE_LOG(MirevoLocalServerLog, Display, TEXT("[VP_RecognitionSynthesisResponses]:ISR_ParameterValidationFailed"));
		return;
	}
	// An index is taken only while its sentence is in work. Tick removes the entry with the
	// answer, after which the client may use the index again.
	if (AnalysisDataMap.Contains(Index))
	{
		SendSynthesisResponse(Index, EmptyPath, EmptyPath, EIdentifySynthesisResults::ISR_AlreadyContains);
		UE_LOG(MirevoLocalServerLog, Display, TEXT("[VP_RecognitionSynthesisResponses]:ISR_AlreadyContains"));
		return;
	}
	// Must come before the synthesis call: the callback drops events whose index has no entry.
	AnalysisDataMap.Add(Index, FMirevoLocalAnalysisData());
	// A reference into the global configuration, not a copy: the values set here stay there until
	// the next sentence overwrites them.
	FNlsInfo& Info = FVeskNlsGlobalConfig::Get().NlsInfo;
	Info.Teller = Teller;
	// Both playback flags are off because the client receives the file's path instead.
	Info.bAutomaticallyPlaySound = false;
	Info.bQueuePlay = false;
	Info.Index = Index;
	UE_LOG(MirevoLocalServerLog, Display, TEXT("[VP_RecognitionSynthesisRequests]:VeskSpeechSynthesizer"));
	// Weakly bound: an answer arriving after this controller is gone goes nowhere.
	TWeakObjectPtr<UMirevoLocalServerController> WeakThis(this);
	FVeskAlibabaCloudVoiceManage::Get()->VeskSpeechSynthesizer(Info, FNlsNativeCallbackDelegate::CreateLambda([WeakThis](const FNlsEvent& Event) {
		if (UMirevoLocalServerController* Controller = WeakThis.Get())
		{
			Controller->NlsSpeechSynthesisProgressCallback(Event);
		}
	}),
		Content, FString());
}

void UMirevoLocalServerController::HandleCredentials()
{
	// A cut message is refused like one without its keys.
	MirevoLocalLink::FCredentials Credentials;
	TArray<uint8> Message;
	const bool bComplete = Channel && Channel->Receive(Message) && MirevoLocalLink::ReadCredentials(Message, Credentials);
	const FString& Token = Credentials.Token;
	const FString& AppKey = Credentials.AppKey;
	// Tokens and keys go to the log only through MaskCredential.
	UE_LOG(MirevoLocalServerLog, Display, TEXT("[VP_AlibabaCloudInitializationRequests]:AlibabaCloudToken=[%s]"), *MaskCredential(Token));
	UE_LOG(MirevoLocalServerLog, Display, TEXT("[VP_AlibabaCloudInitializationRequests]:AlibabaCloudAppKey=[%s]"), *MaskCredential(AppKey));
	if (!bComplete || Token.IsEmpty() || AppKey.IsEmpty())
	{
		SendByteResponse(VP_AlibabaCloudInitializationResponses, (uint8)EZURAAuthentication::AUTHENTICATION_TOKENAND_KEY_CANNOT_BE_EMPTY);
		UE_LOG(MirevoLocalServerLog, Display, TEXT("[VP_AlibabaCloudInitializationResponses]:AUTHENTICATION_TOKENAND_KEY_CANNOT_BE_EMPTY"));
		return;
	}
	// The keys are stored before the success answer goes out, so a client that sends its first
	// sentence on that answer finds them in place.
	FVeskNlsGlobalConfig& Config = FVeskNlsGlobalConfig::Get();
	Config.UserInfo.AppKey = AppKey;
	Config.UserInfo.Token = Token;
	Config.UserInfo.ExpireTime = Credentials.ExpireTime;
	Config.SaveExpireTime(FPaths::ProjectConfigDir() + TEXT("NlsConfig.ini"));
	SendByteResponse(VP_AlibabaCloudInitializationResponses, (uint8)EZURAAuthentication::AUTHENTICATION_SUCCESS);
	UE_LOG(MirevoLocalServerLog, Display, TEXT("[VP_AlibabaCloudInitializationResponses]:AUTHENTICATION_SUCCESS"));
}

void UMirevoLocalServerController::MarkFailed(int32 Index)
{
	// Sets a flag and sends nothing; the next Tick answers. An index without an entry, such as one
	// already answered, is ignored.
	if (FMirevoLocalAnalysisData* Data = AnalysisDataMap.Find(Index))
	{
		Data->bFailed = true;
	}
}

void UMirevoLocalServerController::NlsSpeechSynthesisProgressCallback(const FNlsEvent& Event)
{
	UE_LOG(MirevoLocalServerLog, Display, TEXT("NlsSpeechSynthesisProgressCallback"));
	// Events without sound data are passed over. The Contains test also guards the lookups with
	// operator[] further down, which assert on a missing key.
	if (Event.Data.Num() == 0 || Event.Index == -1 || !AnalysisDataMap.Contains(Event.Index))
	{
		return;
	}
	double SoundSeconds = 0.0;
	// Checked before saving, so an error text never ends up as a WAV file whose path is sent to
	// the client.
	if (!IsAudio(Event.Data, SoundSeconds))
	{
		UE_LOG(MirevoLocalServerLog, Error, TEXT("[VP_RecognitionSynthesisResponses]:Key=[%i] the speech reply is an error text, not audio (%d bytes)"), Event.Index, Event.Data.Num());
		MarkFailed(Event.Index);
		return;
	}
	UE_LOG(MirevoLocalServerLog, Display, TEXT("Start preparing mouth shape data."));
	FString Audio;
	if (!FVeskAlibabaCloudVoiceManage::Get()->SaveLocalSound(Event.Data, Audio))
	{
		UE_LOG(MirevoLocalServerLog, Error, TEXT("[VP_RecognitionSynthesisResponses]:Key=[%i] the WAV file could not be written"), Event.Index);
		MarkFailed(Event.Index);
		return;
	}
	// SoundSeconds is kept for the lip-sync reply, which measures the animation's length against
	// it.
	AnalysisDataMap[Event.Index].Audio = Audio;
	AnalysisDataMap[Event.Index].SoundSeconds = SoundSeconds;
	// Without a lip-sync client nothing is uploaded, and the entry waits until Tick times it out.
	if (BlendShapeClient.IsValid())
	{
		UE_LOG(MirevoLocalServerLog, Display, TEXT("Preparing to send synthetic mouth shape data."));
		FVeskATLRequest Request;
		FVeskATLRequestParam Param;
		Param.ID = FGuid::NewGuid();
		Param.Index = Event.Index;
		Param.Token = ATLToken;
		if (!BlendShapeClient->RequestATL(Request, Param, Event.Data))
		{
			UE_LOG(MirevoLocalServerLog, Error, TEXT("Synthetic Mouth Failure"));
			UE_LOG(MirevoLocalServerLog, Error, TEXT("[VP_RecognitionSynthesisResponses]:Key=[%i] the lip-sync upload could not be sent"), Event.Index);
			// Reports the call stack in builds that have ensures on and then carries on, so
			// MarkFailed still runs.
			ensure(false);
			MarkFailed(Event.Index);
		}
		else
		{
			UE_LOG(MirevoLocalServerLog, Display, TEXT("The request for synthetic mouth shape data has been sent."));
		}
	}
	UE_LOG(MirevoLocalServerLog, Display, TEXT("Mouth processing completed."));
}

void UMirevoLocalServerController::OnBlendShapeResponse(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnectedSuccessfully)
{
	// The index is read from the request, not from the reply, so a sentence can be marked failed
	// even when no reply came. Atoi turns a missing or non-numeric header into 0.
	const int32 Index = Request.IsValid() ? FCString::Atoi(*Request->GetHeader(TEXT("ATLIndex"))) : 0;
	if (!bConnectedSuccessfully || !Response.IsValid())
	{
		UE_LOG(MirevoLocalServerLog, Error, TEXT("Failed to obtain blend data. http error"));
		MarkFailed(Index);
		return;
	}
	if (Response->GetResponseCode() != 200)
	{
		UE_LOG(MirevoLocalServerLog, Error, TEXT("HttpResponse->GetResponseCode()=%i"), Response->GetResponseCode());
		MarkFailed(Index);
		return;
	}
	// No entry means the sentence was already answered, for example after a time-out, so the late
	// reply is dropped. The pointer holds as long as the map gains or loses no entry.
	FMirevoLocalAnalysisData* Data = AnalysisDataMap.Find(Index);
	if (Data == nullptr)
	{
		return;
	}
	const FString Body = Response->GetContentAsString();
	FVeskATLResponse ATLResponse;
	// A body that does not parse is caught by the checks on its fields below. The frame rate comes
	// first because the frame time divides by it.
	JsonToATLResponse(Body, ATLResponse);
	if (ATLResponse.FPS <= 0)
	{
		// No frame rate, no animation: a face cannot be driven by it.
		UE_LOG(MirevoLocalServerLog, Error, TEXT("[VP_RecognitionSynthesisResponses]:Key=[%i] the lip-sync reply has frame rate %i"), Index, ATLResponse.FPS);
		Data->bFailed = true;
		return;
	}
	// In float throughout: 50 frames at 25 fps are 2 whole seconds, not 1.99999995.
	const float FrameTime = 1.0f / (float)ATLResponse.FPS;
	const double AnimLength = (double)((float)ATLResponse.Frames.Num() * FrameTime);
	// Without frames the face has nothing to play; far longer than the sound it
	// would keep the sentence speaking long after its voice ended. Either is
	// answered at once as a failure, so the client skips the sentence.
	if (ATLResponse.Frames.Num() == 0 || IsFarLongerThan(AnimLength, Data->SoundSeconds))
	{
		UE_LOG(MirevoLocalServerLog, Error, TEXT("[VP_RecognitionSynthesisResponses]:Key=[%i] the lip-sync reply has %d frames (%f s) for %f s of sound"), Index,
			ATLResponse.Frames.Num(), AnimLength, Data->SoundSeconds);
		Data->bFailed = true;
		return;
	}
	const FString Dir = FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() + TEXT("BlendShape/Local/"));
	IFileManager::Get().MakeDirectory(*Dir, true);
	// The extension is passed so that the search for a free name can take it into account; the
	// name comes back without it, hence the second one.
	const FString Path = FPaths::Combine(Dir, FVeskAlibabaCloudVoiceManage::MakeFreeFileName(Dir, TEXT(".json")) + TEXT(".json"));
	// The file is the service's answer byte for byte.
	if (!FFileHelper::SaveArrayToFile(Response->GetContent(), *Path))
	{
		UE_LOG(MirevoLocalServerLog, Error, TEXT("[VP_RecognitionSynthesisResponses]:Key=[%i] the blend-shape file [%s] could not be written"), Index, *Path);
		Data->bFailed = true;
		return;
	}
	// Starts the waiting time afresh now that the animation is there.
	Data->Time = 0.0f;
	// Set only after the file is on disk, since Tick may hand the path to the client as soon as
	// the entry is complete.
	Data->BlendShape = FVeskAlibabaCloudVoiceManage::EncodePathBase64(Path);
	if (BlendShapeClient.IsValid())
	{
		// The cast drops the fraction: 74 frames at 25 fps last 2.96 s and are kept as 2.
		BlendShapeClient->PrevAudioLength = (int32)AnimLength;
	}
	UE_LOG(MirevoLocalServerLog, Display, TEXT("AnimLength = %f"), AnimLength);
	UE_LOG(MirevoLocalServerLog, Display, TEXT("Successfully obtained blend data"));
}

void UMirevoLocalServerController::Tick(float DeltaTime)
{
	Super::Tick(DeltaTime);
	// Keys are gathered first and removed after the loop, because the map must not lose entries
	// while it is being walked.
	TArray<int32> Answered;
	for (TPair<int32, FMirevoLocalAnalysisData>& Pair : AnalysisDataMap)
	{
		FMirevoLocalAnalysisData& Data = Pair.Value;
		// Tested before failure and time, so a sentence that is complete on its last tick still
		// succeeds.
		if (Data.IsComplete())
		{
			SendSynthesisResponse(Pair.Key, Data.Audio, Data.BlendShape, EIdentifySynthesisResults::ISR_Success);
			UE_LOG(MirevoLocalServerLog, Display, TEXT("[VP_RecognitionSynthesisResponses]:Key=[%i]"), Pair.Key);
			UE_LOG(MirevoLocalServerLog, Display, TEXT("[VP_RecognitionSynthesisResponses]:Audio=[%s]"), *Data.Audio);
			UE_LOG(MirevoLocalServerLog, Display, TEXT("[VP_RecognitionSynthesisResponses]:Key=[%s]"), *Data.BlendShape);
			UE_LOG(MirevoLocalServerLog, Display, TEXT("[VP_RecognitionSynthesisResponses]ISR_Success"));
			Answered.Add(Pair.Key);
			continue;
		}
		// Adds up the seconds this entry has waited; each sentence has its own count, so a slow
		// one does not use up the time of others.
		Data.Time += DeltaTime;
		// Failures and time-outs share the code ISR_Timeout, so the client cannot tell them apart.
		// A failed sentence is answered on this tick rather than after the full wait.
		if (Data.bFailed || Data.Time >= Timeout)
		{
			UE_LOG(MirevoLocalServerLog, Error, TEXT("[VP_RecognitionSynthesisResponses]:Key=[%i]"), Pair.Key);
			UE_LOG(MirevoLocalServerLog, Error, TEXT("[VP_RecognitionSynthesisResponses]:Audio=[%s]"), EmptyPath);
			UE_LOG(MirevoLocalServerLog, Error, TEXT("[VP_RecognitionSynthesisResponses]:Key=[%s]"), EmptyPath);
			UE_LOG(MirevoLocalServerLog, Error, TEXT("[VP_RecognitionSynthesisResponses]ISR_Timeout"));
			SendSynthesisResponse(Pair.Key, EmptyPath, EmptyPath, EIdentifySynthesisResults::ISR_Timeout);
			Answered.Add(Pair.Key);
		}
	}
	for (int32 Key : Answered)
	{
		AnalysisDataMap.Remove(Key);
	}
}
