/*
 * Builds the JSON envelope and HTTP calls for lip-sync, chat, tts and combo requests, and turns
 * each reply into a typed response for the caller's delegate. The request methods fill an exchange
 * and pass it to Start, which binds the handlers and then refuses it, parks it until a guest token
 * arrives, or hands it to Send. Complete parses the reply, or closes a stream that
 * OnStreamProgress has been cutting into chunks. Handlers hold the shared state weakly, so a reply
 * that outlives the manager does nothing. One static statistics record carries figures of the
 * previous request into the next envelope.
 */
#include "VisemeSDKRequestsManager.h"

#include "Dom/JsonValue.h"
#include "HAL/Event.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "HttpModule.h"
#include "Interfaces/IHttpResponse.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Policies/PrettyJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "VeskAudioToLipsyncBlendShape.h"
#include "VeskAudioToLipsyncJson.h"
#include "VeskAudioToLipsyncType.h"
#include "VisemeSDKSettings.h"
#include "VisemeSDKStreamScanner.h"

#include <cmath>

using FResponseRef = TSharedPtr<FVisemeSDKResponseBase, ESPMode::ThreadSafe>;

namespace
{
	const TCHAR* const GuestTokenPath = TEXT("dh/api/v1/guest-token?engine=unreal");
	constexpr float GuestTokenTimeoutSeconds = 60.f;
	constexpr int32 StatusOK = 200;
	constexpr int32 StatusUnauthorized = 401;

	UVisemeSDKSettings* Settings() { return GetMutableDefault<UVisemeSDKSettings>(); }
}

// One request on its way: how to send it, and what to do with its reply.
struct FVisemeSDKRequestsManager::FExchange
{
	// The request is held only until it is handed to the engine (or refused):
	// its handlers hold the exchange.
	explicit FExchange(const TSharedRef<IHttpRequest, ESPMode::ThreadSafe>& InRequest) : Request(InRequest) {}

	TSharedPtr<IHttpRequest, ESPMode::ThreadSafe> Request;
	// The request kind's "type", for the log.
	FString TypeText;
	// Selects the stream branch in Complete and makes Start bind the progress handler as well.
	bool bStream = false;
	double StartTime = 0.0;
	// The token the request went out with.
	FString TokenUsed;
	// Creates an empty response of the concrete type this request kind expects, so Start and
	// Complete can fill it through the base pointer.
	TFunction<FResponseRef()> MakeResponse;
	// Wraps the caller's typed delegate. The bool is the engine's connection flag, or false when
	// Start refuses to send.
	TFunction<void(const FResponseRef&, bool)> Deliver;
	// Runs once per finished chunk; it stays unbound for requests that do not stream.
	FOnVisemeSDKATLResponse OnChunk;
	// Keeps its place between progress events, so each scan continues where the last one stopped
	// in the growing body.
	FVisemeSDKStreamScanner Scanner;
};

// Shared with the HTTP handlers through weak pointers, so they can tell whether the manager still
// exists without keeping it alive.
struct FVisemeSDKRequestsManager::FState
{
	// Reset to null by the destructor, because a running handler may have pinned the state and
	// made it outlast the manager's own reference.
	FVisemeSDKRequestsManager* Owner = nullptr;
	// True from the start of a token request until its reply is handled, so callers that come
	// meanwhile share that request.
	bool bTokenPending = false;
	// Requests that go out once the guest token arrived.
	TArray<TSharedRef<FExchange>> WaitingForToken;
	// Callbacks handed to APITokenRequest; they run when the token request ends, whether or not it
	// brought a token.
	TArray<FOnVisemeSDKToken> TokenWaiters;
};

FVisemeSDKRequestsManager::FVisemeSDKRequestsManager()
	: State(MakeShared<FState>())
{
	State->Owner = this;
}

FVisemeSDKRequestsManager::~FVisemeSDKRequestsManager()
{
	// The flag has to be set before the event fires. In the other order the thread could wake,
	// find the flag still false and wait again, and the destructor would hang.
	bStopping = true;
	if (Thread)
	{
		if (WakeEvent)
		{
			WakeEvent->Trigger();
		}
		// The thread must have ended before it is deleted and before the event it waits on goes
		// back to the pool.
		Thread->WaitForCompletion();
		delete Thread;
		Thread = nullptr;
	}
	if (WakeEvent)
	{
		FPlatformProcess::ReturnSynchEventToPool(WakeEvent);
		WakeEvent = nullptr;
	}
	// Handlers of requests still running find the state gone and do nothing.
	State->Owner = nullptr;
}

// A second call keeps the event and thread that already exist.
void FVisemeSDKRequestsManager::StartThread()
{
	// The event exists before the thread runs, so the destructor can always wake it.
	if (!WakeEvent)
	{
		// False asks for an auto-reset event, so a trigger releases one wait and clears itself.
		WakeEvent = FPlatformProcess::GetSynchEventFromPool(false);
	}
	if (!Thread)
	{
		Thread = FRunnableThread::Create(this, TEXT("VisemeSDKRequestsManager"));
	}
}

bool FVisemeSDKRequestsManager::Init()
{
	return true;
}

// Does no request work: it sleeps until the destructor wakes it. The requests themselves are
// driven by the HTTP module's callbacks.
uint32 FVisemeSDKRequestsManager::Run()
{
	while (!bStopping)
	{
		WakeEvent->Wait();
	}
	return 0;
}

void FVisemeSDKRequestsManager::Exit()
{
	bStopping = true;
}

FVisemeSDKRequestStats& FVisemeSDKRequestsManager::GetStats()
{
	// A function-local static, so the figures are not tied to the lifetime of one manager.
	static FVisemeSDKRequestStats Stats;
	return Stats;
}

void FVisemeSDKRequestsManager::SetPrevAudioLength(double Seconds)
{
	// JSON cannot express NaN or infinity, so those become 0, as do negative lengths. Long ones
	// stop at one day: 90000 seconds is stored as 86400.
	constexpr double MaxSeconds = 24.0 * 60.0 * 60.0;
	GetStats().PrevAudioLength = std::isfinite(Seconds) ? FMath::Clamp(Seconds, 0.0, MaxSeconds) : 0.0;
}

FString FVisemeSDKRequestsManager::GetStreamChunkFolder()
{
	return FPaths::ProjectSavedDir() + TEXT("VisemeSDK/Stream/");
}

// Puts the attributes the request fills in into a data object with a fresh id, beside a meta
// object about the client and the previous request. It reads the statistics, so it has to run
// before NoteRequestStarted and SetPrevAudioLength overwrite them with the current request.
FString FVisemeSDKRequestsManager::MakeRequestJson(FVisemeSDKRequestBase& Request)
{
	TMap<FString, TSharedPtr<FJsonObject>> Attributes;
	Request.FillAttributes(Attributes);
	// Reports an empty map but does not stop: the envelope is still built, with an empty
	// attributes object.
	ensureMsgf(Attributes.Num() > 0, TEXT("Attributes.Num() > 0"));

	const FVisemeSDKRequestStats& Stats = GetStats();
	TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
	TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	Data->SetStringField(TEXT("id"), VeskATLText::GuidText(FGuid::NewGuid()));
	Data->SetStringField(TEXT("type"), Request.GetRequestType());
	TSharedPtr<FJsonObject> AttributesObject = MakeShared<FJsonObject>();
	for (const auto& Pair : Attributes)
	{
		AttributesObject->SetObjectField(Pair.Key, Pair.Value);
	}
	Data->SetObjectField(TEXT("attributes"), AttributesObject);
	Root->SetObjectField(TEXT("data"), Data);

	TSharedPtr<FJsonObject> Meta = MakeShared<FJsonObject>();
	Meta->SetStringField(TEXT("platform"), TEXT("unreal"));
	Meta->SetStringField(TEXT("platform_version"), TEXT("5.1"));
	Meta->SetBoolField(TEXT("editor"), false);
	Meta->SetStringField(TEXT("plugin_version"), Settings()->GetPluginVersion());
	Meta->SetStringField(TEXT("OS"), TEXT("Windows"));
	// The culture the engine reports, the same the lip-sync client sends.
	Meta->SetStringField(TEXT("local"), FVeskIORequestMeta().Local);
	Meta->SetStringField(TEXT("prev_type"), Stats.PrevType);
	// Size and latency travel as text, while prev_audio_length below is a JSON number.
	Meta->SetStringField(TEXT("prev_size"), FString::FromInt(Stats.PrevSize));
	Meta->SetStringField(TEXT("latency"), VeskATLText::LatencyText(Stats.PrevLatency));
	Meta->SetBoolField(TEXT("prev_combo_atl"), Stats.bPrevComboATL);
	Meta->SetBoolField(TEXT("prev_combo_chat"), Stats.bPrevComboChat);
	Meta->SetBoolField(TEXT("prev_combo_tts"), Stats.bPrevComboTTS);
	Meta->SetNumberField(TEXT("prev_audio_length"), Stats.PrevAudioLength);
	Root->SetObjectField(TEXT("meta"), Meta);

	FString Json;
	const TSharedRef<TJsonWriter<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&Json);
	FJsonSerializer::Serialize(Root, Writer);
	return Json;
}

namespace
{
	// What the statistics say of a request once it went out.
	void NoteRequestStarted(const TCHAR* Type, const FVisemeSDKRequestBase* Combo = nullptr)
	{
		FVisemeSDKRequestStats& Stats = FVisemeSDKRequestsManager::GetStats();
		Stats.PrevType = Type;
		// The cast is unchecked, so a non-null Combo must really point to an
		// FVisemeSDKComboRequest; ComboRequest is the one caller here that passes it.
		const EComboMode Mode = Combo ? static_cast<const FVisemeSDKComboRequest*>(Combo)->ComboMode : EComboMode(0xff);
		Stats.bPrevComboATL = Combo && (Mode == EComboMode::ECHAT_TTS_ATL || Mode == EComboMode::ETTS_ATL);
		Stats.bPrevComboChat = Combo && (Mode == EComboMode::ECHAT_TTS_ATL || Mode == EComboMode::ECHAT_TTS);
		Stats.bPrevComboTTS = Stats.bPrevComboATL;
	}

	// A request without a valid sound object counts as 0 seconds.
	double SoundSeconds(const FVisemeSDKATLRequest& Request)
	{
		return IsValid(Request.Input.Sound) ? double(Request.Input.Sound->GetDuration()) : 0.0;
	}

	// Hides the delegate's type behind the base response. The static downcast holds only if
	// ResponseType is the type given to MakeFactory for the same exchange, so change the two
	// together.
	template <typename ResponseType, typename DelegateType>
	TFunction<void(const FResponseRef&, bool)> MakeDeliver(DelegateType&& Callback)
	{
		return [Callback = MoveTemp(Callback)](const FResponseRef& Response, bool bConnectedSuccessfully) {
			Callback.ExecuteIfBound(StaticCastSharedPtr<ResponseType>(Response), bConnectedSuccessfully);
		};
	}

	// Stores the way to make a response, not the response itself: each call of the returned
	// function gives a new object.
	template <typename ResponseType>
	TFunction<FResponseRef()> MakeFactory()
	{
		return []() -> FResponseRef { return MakeShared<ResponseType, ESPMode::ThreadSafe>(); };
	}
}

// Sends the audio and its envelope as one multipart body. The delegate normally runs later from
// Complete, but runs inside this call when Start refuses the address.
TSharedRef<IHttpRequest, ESPMode::ThreadSafe> FVisemeSDKRequestsManager::ATLRequest(FVisemeSDKATLRequest& Request, FOnVisemeSDKATLResponse OnComplete)
{
	TSharedRef<FExchange> Exchange = MakeShared<FExchange>(FHttpModule::Get().CreateRequest());
	Exchange->TypeText = Request.GetRequestType();
	Exchange->MakeResponse = MakeFactory<FVisemeSDKATLResponse>();
	Exchange->Deliver = MakeDeliver<FVisemeSDKATLResponse>(MoveTemp(OnComplete));
	// Configure the request through this reference before Start, which gives up the exchange's own
	// pointer to it.
	IHttpRequest& Http = *Exchange->Request;
	Http.SetTimeout(Settings()->ATLRequestTimeoutSeconds);
	Http.SetURL(UVisemeSDKSettings::JoinURL(Settings()->APIURL, TEXT("dh/api/v2/atl")));
	Http.SetVerb(TEXT("POST"));
	// The token may still be empty here; Send writes this header again with the token in force
	// when the request leaves.
	Http.SetHeader(TEXT("Authorization"), Settings()->APIToken);
	// The boundary named here has to match the one BuildMultipartBody puts between the parts, or
	// the server cannot split the body.
	Http.SetHeader(TEXT("Content-Type"), TEXT("multipart/form-data; boundary=ATLBoundary"));
	Http.SetHeader(TEXT("Accept-Encoding"), TEXT("utf-8"));
	Http.SetContent(FVeskAudioToLipsyncBlendShape::BuildMultipartBody(MakeRequestJson(Request), Request.WavBytes));
	TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Result = Start(Exchange);
	NoteRequestStarted(TEXT("atl"));
	// Replaces the length for the next envelope. The chat, combo and tts methods do not touch it,
	// so the last audio length stands through them.
	SetPrevAudioLength(SoundSeconds(Request));
	return Result;
}

// Makes the same upload to the streaming endpoint, but with two delegates. OnChunk gets each chunk
// as it completes; OnComplete gets one final response that tells how the stream ended and is not
// parsed from the body.
TSharedRef<IHttpRequest, ESPMode::ThreadSafe> FVisemeSDKRequestsManager::ATLStreamRequest(
	FVisemeSDKATLRequest& Request, FOnVisemeSDKATLResponse OnChunk, FOnVisemeSDKATLResponse OnComplete)
{
	TSharedRef<FExchange> Exchange = MakeShared<FExchange>(FHttpModule::Get().CreateRequest());
	Exchange->TypeText = Request.GetRequestType();
	Exchange->bStream = true;
	Exchange->OnChunk = MoveTemp(OnChunk);
	Exchange->MakeResponse = MakeFactory<FVisemeSDKATLResponse>();
	Exchange->Deliver = MakeDeliver<FVisemeSDKATLResponse>(MoveTemp(OnComplete));
	IHttpRequest& Http = *Exchange->Request;
	Http.SetTimeout(Settings()->ATLRequestTimeoutSeconds);
	Http.SetURL(UVisemeSDKSettings::JoinURL(Settings()->APIURL, TEXT("dh/api/v1/atl_stream")));
	Http.SetVerb(TEXT("POST"));
	Http.SetHeader(TEXT("Authorization"), Settings()->APIToken);
	Http.SetHeader(TEXT("Content-Type"), TEXT("multipart/form-data; boundary=ATLBoundary"));
	Http.SetContent(FVeskAudioToLipsyncBlendShape::BuildMultipartBody(MakeRequestJson(Request), Request.WavBytes));
	// Cleared before Start, so that values left by an earlier stream are not reported for this
	// one.
	StreamChunkIndex = 0;
	StreamCursor = 0;
	TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Result = Start(Exchange);
	UE_LOG(LogVisemeSDKRequestsManager, Log, TEXT("ATL stream Request started, t = %f seconds"), Exchange->StartTime);
	NoteRequestStarted(TEXT("atl_stream"));
	SetPrevAudioLength(SoundSeconds(Request));
	return Result;
}

namespace
{
	// Common set-up for the kinds that send the envelope alone as a JSON body and differ in path
	// and timeout.
	void SetEnvelopeRequest(IHttpRequest& Http, const TCHAR* Path, float Timeout, const FString& Envelope)
	{
		Http.SetTimeout(Timeout);
		Http.SetURL(UVisemeSDKSettings::JoinURL(Settings()->APIURL, Path));
		Http.SetVerb(TEXT("POST"));
		Http.SetHeader(TEXT("Authorization"), Settings()->APIToken);
		Http.SetHeader(TEXT("Content-Type"), TEXT("application/json"));
		Http.SetHeader(TEXT("Accept-Encoding"), TEXT("utf-8"));
		Http.SetContentAsString(Envelope);
	}
}

TSharedRef<IHttpRequest, ESPMode::ThreadSafe> FVisemeSDKRequestsManager::ChatRequest(FVisemeSDKChatRequest& Request, FOnVisemeSDKChatResponse OnComplete)
{
	TSharedRef<FExchange> Exchange = MakeShared<FExchange>(FHttpModule::Get().CreateRequest());
	Exchange->TypeText = Request.GetRequestType();
	Exchange->MakeResponse = MakeFactory<FVisemeSDKChatResponse>();
	Exchange->Deliver = MakeDeliver<FVisemeSDKChatResponse>(MoveTemp(OnComplete));
	// The envelope is built as an argument here, while the statistics still describe the previous
	// request.
	SetEnvelopeRequest(*Exchange->Request, TEXT("dh/api/v1/chat"), Settings()->ChatRequestTimeoutSeconds, MakeRequestJson(Request));
	TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Result = Start(Exchange);
	NoteRequestStarted(TEXT("chat"));
	return Result;
}

TSharedRef<IHttpRequest, ESPMode::ThreadSafe> FVisemeSDKRequestsManager::ComboRequest(FVisemeSDKComboRequest& Request, FOnVisemeSDKComboResponse OnComplete)
{
	TSharedRef<FExchange> Exchange = MakeShared<FExchange>(FHttpModule::Get().CreateRequest());
	Exchange->TypeText = Request.GetRequestType();
	Exchange->MakeResponse = MakeFactory<FVisemeSDKComboResponse>();
	Exchange->Deliver = MakeDeliver<FVisemeSDKComboResponse>(MoveTemp(OnComplete));
	SetEnvelopeRequest(*Exchange->Request, TEXT("dh/api/v1/combo"), Settings()->ComboRequestTimeoutSeconds, MakeRequestJson(Request));
	TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Result = Start(Exchange);
	// The request is passed along because the combo flags come from its ComboMode; for the other
	// kinds the missing pointer clears them.
	NoteRequestStarted(TEXT("combo"), &Request);
	return Result;
}

// Takes the same steps as ChatRequest; the response type decides in Complete whether the body is
// read as bytes or as text.
TSharedRef<IHttpRequest, ESPMode::ThreadSafe> FVisemeSDKRequestsManager::TTSRequest(FVisemeSDKTTSRequest& Request, FOnVisemeSDKTTSResponse OnComplete)
{
	TSharedRef<FExchange> Exchange = MakeShared<FExchange>(FHttpModule::Get().CreateRequest());
	Exchange->TypeText = Request.GetRequestType();
	Exchange->MakeResponse = MakeFactory<FVisemeSDKTTSResponse>();
	Exchange->Deliver = MakeDeliver<FVisemeSDKTTSResponse>(MoveTemp(OnComplete));
	SetEnvelopeRequest(*Exchange->Request, TEXT("dh/api/v1/tts"), Settings()->TTSRequestTimeoutSeconds, MakeRequestJson(Request));
	TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Result = Start(Exchange);
	NoteRequestStarted(TEXT("tts"));
	return Result;
}

// Binds the handlers first, then refuses the address, queues for a guest token, or sends at once.
// The caller gets a request back in each case, even when it was refused and will not run.
TSharedRef<IHttpRequest, ESPMode::ThreadSafe> FVisemeSDKRequestsManager::Start(TSharedRef<FExchange> Exchange)
{
	UE_LOG(LogVisemeSDKRequestsManager, Log, TEXT("Request (type:'%s') started..."), *Exchange->TypeText);
	Exchange->StartTime = FPlatformTime::Seconds();
	// The lambdas hold the exchange strongly, which keeps it alive until the reply, but the state
	// only weakly.
	const TWeakPtr<FState> WeakState = State;
	Exchange->Request->OnProcessRequestComplete().BindLambda(
		[WeakState, Exchange](FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnectedSuccessfully) {
			Complete(WeakState, Exchange, Request, Response, bConnectedSuccessfully);
		});
	if (Exchange->bStream)
	{
		Exchange->Request->OnRequestProgress().BindLambda([WeakState, Exchange](FHttpRequestPtr Request, int32, int32) {
			OnStreamProgress(WeakState, Exchange, Request);
		});
	}

	if (!UVisemeSDKSettings::IsAllowedAPIURL(Settings()->APIURL))
	{
		// Never sent: the token and the audio would cross the network in the clear.
		const FResponseRef Response = Exchange->MakeResponse();
		Response->bSuccess = false;
		Response->Error = TEXT("The vendor API address must be an https address (plain http only to this machine)");
		UE_LOG(LogVisemeSDKRequestsManager, Error, TEXT("Request error: %s"), *Response->Error);
		// Copied out first, because the exchange's pointer is cleared next and the method still
		// has to return the request.
		const TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Refused = Exchange->Request.ToSharedRef();
		Exchange->Request.Reset();
		// Here the delegate runs before the caller has received the returned request, so it cannot
		// rely on having that handle.
		Exchange->Deliver(Response, false);
		return Refused;
	}
	// Taken before Send, which clears the exchange's pointer.
	const TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Result = Exchange->Request.ToSharedRef();
	if (Settings()->APIToken.IsEmpty())
	{
		// Goes out when the guest token arrived; the game thread does not wait for it.
		State->WaitingForToken.Add(Exchange);
		// The exchange is queued before this call, so it is on the list by the time a reply
		// empties it.
		StartTokenRequest();
	}
	else
	{
		Send(State, Exchange);
	}
	return Result;
}

// Reads the token only now, since it may have arrived after the request was built. It is
// remembered so Complete can tell whether a refusal concerns the token still in use.
void FVisemeSDKRequestsManager::Send(const TSharedRef<FState>& InState, const TSharedRef<FExchange>& Exchange)
{
	Exchange->TokenUsed = Settings()->APIToken;
	const TSharedPtr<IHttpRequest, ESPMode::ThreadSafe> Request = Exchange->Request;
	// The request's handlers own the exchange, so keeping this pointer would form a cycle that
	// frees neither. The local copy keeps the request alive for the calls below.
	Exchange->Request.Reset();
	if (Request.IsValid())
	{
		Request->SetHeader(TEXT("Authorization"), Exchange->TokenUsed);
		Request->ProcessRequest();
	}
}

// Turns the engine's reply into the typed response and delivers it. Only status 200 counts as
// success; another status, or no response, gives a failed result. If the manager is gone it
// returns early and the caller's delegate does not run.
void FVisemeSDKRequestsManager::Complete(
	const TWeakPtr<FState>& WeakState, const TSharedRef<FExchange>& Exchange, FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnectedSuccessfully)
{
	const TSharedPtr<FState> Pinned = WeakState.Pin();
	if (!Pinned.IsValid() || !Pinned->Owner)
	{
		return;
	}
	const double Now = FPlatformTime::Seconds();
	// Counted from Start, so it includes time spent waiting for a guest token.
	const double Elapsed = Now - Exchange->StartTime;
	const FResponseRef Result = Exchange->MakeResponse();
	// Separates an answer that has a status from an attempt that got none, which the stream branch
	// reports as aborted.
	const bool bReplied = Response.IsValid() && Response->GetResponseCode() != 0;
	if (Exchange->bStream)
	{
		UE_LOG(LogVisemeSDKRequestsManager, Log, TEXT("ATL stream Request finished!"));
		UE_LOG(LogVisemeSDKRequestsManager, Log, TEXT("ATL stream Request took %f seconds to complete"), Elapsed);
		if (Response.IsValid() && Response->GetResponseCode() == StatusOK)
		{
			// What arrived after the last progress event is cut into chunks first.
			OnStreamProgress(WeakState, Exchange, Request);
			// Empty text means the stream ended between chunks after at least one of them;
			// otherwise it is the error to report.
			const FString Failure = Exchange->Scanner.Finish();
			if (!Failure.IsEmpty())
			{
				Result->bSuccess = false;
				Result->Error = Failure;
				UE_LOG(LogVisemeSDKRequestsManager, Error, TEXT("ATL stream Request error: %s"), *Result->Error);
			}
		}
		else
		{
			Result->bSuccess = false;
			Result->Error = bReplied ? VisemeSDKText::BodyExcerpt(Response->GetContentAsString()) : FString(TEXT("Request Aborted"));
			UE_LOG(LogVisemeSDKRequestsManager, Error, TEXT("ATL stream Request error: %s"), *Result->Error);
		}
	}
	else
	{
		UE_LOG(LogVisemeSDKRequestsManager, Log, TEXT("Request (type:'%s') finished!"), *Exchange->TypeText);
		UE_LOG(LogVisemeSDKRequestsManager, Log, TEXT("Request (type:'%s') took %f seconds to complete"), *Exchange->TypeText, Elapsed);
		if (Response.IsValid() && Response->GetResponseCode() == StatusOK)
		{
			const double ParseStart = FPlatformTime::Seconds();
			// Binary replies must skip the string conversion, which would damage their bytes.
			if (Result->IsBinaryContent())
			{
				Result->ParseContentBytes(Response->GetContent());
			}
			else
			{
				Result->ParseContentString(Response->GetContentAsString());
			}
			UE_LOG(LogVisemeSDKRequestsManager, Log, TEXT("Parsing response took %f seconds to complete"), FPlatformTime::Seconds() - ParseStart);
		}
		else
		{
			Result->bSuccess = false;
			// Without a response there is no text to quote, so Error stays empty and the caller
			// has bSuccess to go by.
			Result->Error = Response.IsValid() ? VisemeSDKText::BodyExcerpt(Response->GetContentAsString()) : FString();
			if (Response.IsValid())
			{
				UE_LOG(LogVisemeSDKRequestsManager, Error, TEXT("Request response code: %d"), Response->GetResponseCode());
			}
			UE_LOG(LogVisemeSDKRequestsManager, Error, TEXT("Request error: %s"), *Result->Error);
		}
	}
	// A guest token the service no longer takes is dropped, so the next request fetches a new one.
	UVisemeSDKSettings* const Current = Settings();
	// A token not marked as guest is kept, and so is a newer one. Say two requests left with token
	// A and both get 401: the first clears A, and if B has arrived before the second returns, the
	// comparison with TokenUsed keeps B.
	if (Response.IsValid() && Response->GetResponseCode() == StatusUnauthorized && Current->bAPITokenIsGuest && Current->APIToken == Exchange->TokenUsed)
	{
		UE_LOG(LogVisemeSDKRequestsManager, Warning, TEXT("The service refused the guest token; a new one is fetched with the next request"));
		Current->APIToken.Empty();
		Current->bAPITokenIsGuest = false;
	}
	Exchange->Deliver(Result, bConnectedSuccessfully);
	FVisemeSDKRequestStats& Stats = GetStats();
	// Written after the delegate has run, so a request the delegate starts still sends the earlier
	// latency and size.
	Stats.PrevLatency = Elapsed;
	Stats.PrevSize = Response.IsValid() ? Response->GetContent().Num() : 0;
}

// Runs on progress events and once more from Complete. The body holds everything received so far,
// and the scanner takes up only what is new.
void FVisemeSDKRequestsManager::OnStreamProgress(const TWeakPtr<FState>& WeakState, const TSharedRef<FExchange>& Exchange, FHttpRequestPtr Request)
{
	const TSharedPtr<FState> Pinned = WeakState.Pin();
	const FHttpResponsePtr Response = Request.IsValid() ? Request->GetResponse() : FHttpResponsePtr();
	// Bodies of error replies are not scanned for chunks; Complete turns them into the error text.
	if (!Pinned.IsValid() || !Pinned->Owner || !Response.IsValid() || Response->GetResponseCode() != StatusOK || Response->GetContent().Num() == 0)
	{
		return;
	}
	FVisemeSDKRequestsManager& Owner = *Pinned->Owner;
	const double Now = FPlatformTime::Seconds();
	UE_LOG(LogVisemeSDKRequestsManager, Verbose, TEXT("ATL stream OnRequestProgress [BytesReceived:%d], t = %f seconds"), Response->GetContent().Num(),
		Now - Exchange->StartTime);
	// Capturing by reference works because Scan calls the lambda before it returns. One event may
	// complete several chunks, or none.
	Exchange->Scanner.Scan(Response->GetContent(), [&](const FString& Chunk) {
		// The scanner counts a chunk before it calls back, so the first one has index 0 and is
		// saved as atl_stream_0.json.
		const int32 Index = Exchange->Scanner.NumChunks() - 1;
		UE_LOG(LogVisemeSDKRequestsManager, Log, TEXT("ATL stream chunk [len: %d, cursor pos: %d], t = %f seconds"), Chunk.Len(), Owner.StreamCursor,
			FPlatformTime::Seconds() - Exchange->StartTime);
		const FString Folder = GetStreamChunkFolder();
		IFileManager::Get().MakeDirectory(*Folder, true);
		// A later stream reuses these names, so its chunks replace files with the same index.
		FFileHelper::SaveStringToFile(Chunk, *(Folder + FString::Printf(TEXT("atl_stream_%d.json"), Index)));
		if (Exchange->OnChunk.IsBound())
		{
			TSharedPtr<FVisemeSDKATLResponse, ESPMode::ThreadSafe> ChunkResponse = MakeShared<FVisemeSDKATLResponse, ESPMode::ThreadSafe>();
			ChunkResponse->ParseContentString(Chunk);
			// True refers to the connection, since data did arrive; whether the chunk could be
			// parsed is for the response to tell.
			Exchange->OnChunk.Execute(ChunkResponse, true);
		}
		// Looked up again through the state, because the delegate that just ran may have destroyed
		// the manager, which clears Owner.
		if (Pinned->Owner)
		{
			Pinned->Owner->StreamChunkIndex = Index + 1;
			// The byte offset just past this chunk.
			Pinned->Owner->StreamCursor = Exchange->Scanner.GetConsumed();
		}
	});
}

// Asks for a token even when one is already set. OnToken then gets the fetched token, but the
// settings keep theirs.
void FVisemeSDKRequestsManager::APITokenRequest(FOnVisemeSDKToken OnToken)
{
	State->TokenWaiters.Add(MoveTemp(OnToken));
	StartTokenRequest();
}

bool FVisemeSDKRequestsManager::IsTokenRequestPending() const
{
	return State->bTokenPending;
}

// Lets one token request run at a time. Its reply first settles the token, then clears the pending
// mark, then runs the callbacks, and last sends the parked exchanges, which read the token from
// the settings.
void FVisemeSDKRequestsManager::StartTokenRequest()
{
	if (State->bTokenPending)
	{
		return;
	}
	State->bTokenPending = true;
	const TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Request = FHttpModule::Get().CreateRequest();
	Request->SetTimeout(GuestTokenTimeoutSeconds);
	Request->SetURL(UVisemeSDKSettings::JoinURL(Settings()->APIURL, GuestTokenPath));
	Request->SetVerb(TEXT("POST"));
	UE_LOG(LogVisemeSDKRequestsManager, Log, TEXT("API token request started..."));
	const double StartTime = FPlatformTime::Seconds();
	const TWeakPtr<FState> WeakState = State;
	Request->OnProcessRequestComplete().BindLambda([WeakState, StartTime](FHttpRequestPtr Finished, FHttpResponsePtr Response, bool bConnectedSuccessfully) {
		const TSharedPtr<FState> Pinned = WeakState.Pin();
		if (!Pinned.IsValid() || !Pinned->Owner)
		{
			return;
		}
		UE_LOG(LogVisemeSDKRequestsManager, Log, TEXT("API token request finished!"));
		FVisemeSDKTokenResponse Token;
		UE_LOG(LogVisemeSDKRequestsManager, Log, TEXT("API token request took %f seconds to complete"), FPlatformTime::Seconds() - StartTime);
		if (Response.IsValid() && Response->GetResponseCode() == StatusOK)
		{
			Token.ParseContentString(Response->GetContentAsString());
		}
		else
		{
			// The body of a refusal is not logged: it may echo what was sent.
			Token.bSuccess = false;
			UE_LOG(LogVisemeSDKRequestsManager, Error, TEXT("API token request failed (response code %d)"), Response.IsValid() ? Response->GetResponseCode() : 0);
		}
		// Catches a 200 reply whose body gave no token; other outcomes were logged above.
		if (!Token.bSuccess && Response.IsValid() && Response->GetResponseCode() == StatusOK)
		{
			UE_LOG(LogVisemeSDKRequestsManager, Error, TEXT("API token request error: the reply carries no token"));
		}
		// In memory only: a guest token is never written to a config file.
		UVisemeSDKSettings* const Current = Settings();
		// A token that was set while this request was under way is not overwritten.
		if (Current->APIToken.IsEmpty() && !Token.Token.IsEmpty())
		{
			Current->APIToken = Token.Token;
			// This mark is what allows Complete to drop the token after a 401.
			Current->bAPITokenIsGuest = true;
		}
		// Cleared before the callbacks run, so that one of them can start another token request.
		Pinned->bTokenPending = false;
		// Both lists are moved out first, because a callback may add to them while they are being
		// walked.
		TArray<FOnVisemeSDKToken> Waiters = MoveTemp(Pinned->TokenWaiters);
		TArray<TSharedRef<FExchange>> Waiting = MoveTemp(Pinned->WaitingForToken);
		for (const FOnVisemeSDKToken& Waiter : Waiters)
		{
			Waiter.ExecuteIfBound(Token.Token);
		}
		// They go out now, with the new token or, when none came, without one.
		for (const TSharedRef<FExchange>& Exchange : Waiting)
		{
			Send(Pinned.ToSharedRef(), Exchange);
		}
	});
	Request->ProcessRequest();
}
