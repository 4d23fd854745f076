// The vendor service's HTTP client: lip-sync uploads (single and streamed),
// chat, speech and combined requests in one JSON envelope, and the guest token.
// Every operation runs on the game thread and returns the engine request at
// once; replies reach the callback, on the game thread, as response objects.
#pragma once

#include "CoreMinimal.h"

#include <atomic>
#include "HAL/Runnable.h"
#include "HAL/RunnableThread.h"
#include "Interfaces/IHttpRequest.h"
#include "Tickable.h"
#include "VisemeSDKRequests.h"
#include "VisemeSDKResponse.h"

class FEvent;

// The callbacks get the response object (always set) and whether an HTTP
// reply arrived at all, whatever its status.
using FVisemeSDKATLResponsePtr = TSharedPtr<FVisemeSDKATLResponse, ESPMode::ThreadSafe>;
using FVisemeSDKChatResponsePtr = TSharedPtr<FVisemeSDKChatResponse, ESPMode::ThreadSafe>;
using FVisemeSDKTTSResponsePtr = TSharedPtr<FVisemeSDKTTSResponse, ESPMode::ThreadSafe>;
using FVisemeSDKComboResponsePtr = TSharedPtr<FVisemeSDKComboResponse, ESPMode::ThreadSafe>;
DECLARE_DELEGATE_TwoParams(FOnVisemeSDKATLResponse, FVisemeSDKATLResponsePtr, bool);
DECLARE_DELEGATE_TwoParams(FOnVisemeSDKChatResponse, FVisemeSDKChatResponsePtr, bool);
DECLARE_DELEGATE_TwoParams(FOnVisemeSDKTTSResponse, FVisemeSDKTTSResponsePtr, bool);
DECLARE_DELEGATE_TwoParams(FOnVisemeSDKComboResponse, FVisemeSDKComboResponsePtr, bool);
DECLARE_DELEGATE_OneParam(FOnVisemeSDKToken, const FString&);

// What the envelope's "meta" tells the service about the previous request.
// Process-wide; game thread only.
struct FVisemeSDKRequestStats
{
	// "atl", "atl_stream", "chat", "combo" or "tts".
	FString PrevType;
	// Bytes of the previous reply.
	int32 PrevSize = 0;
	// Seconds from the previous request's start to its completion.
	double PrevLatency = 0.0;
	bool bPrevComboATL = false;
	bool bPrevComboChat = false;
	bool bPrevComboTTS = false;
	// Seconds of the previous request's sound (see SetPrevAudioLength).
	double PrevAudioLength = 0.0;
};

class FVisemeSDKRequestsManager : public FRunnable, public FTickableGameObject
{
public:
	FVisemeSDKRequestsManager();
	virtual ~FVisemeSDKRequestsManager() override;

	// The worker thread "VisemeSDKRequestsManager"; it only sleeps until the
	// manager is destroyed.
	void StartThread();

	// The envelope text of a request part (pretty JSON, CR LF, tabs).
	FString MakeRequestJson(FVisemeSDKRequestBase& Request);

	TSharedRef<IHttpRequest, ESPMode::ThreadSafe> ATLRequest(FVisemeSDKATLRequest& Request, FOnVisemeSDKATLResponse OnComplete);
	// Each chunk of the streamed reply reaches OnChunk (with true) as it
	// arrives; OnComplete follows once the reply ended.
	TSharedRef<IHttpRequest, ESPMode::ThreadSafe> ATLStreamRequest(
		FVisemeSDKATLRequest& Request, FOnVisemeSDKATLResponse OnChunk, FOnVisemeSDKATLResponse OnComplete);
	TSharedRef<IHttpRequest, ESPMode::ThreadSafe> ChatRequest(FVisemeSDKChatRequest& Request, FOnVisemeSDKChatResponse OnComplete);
	TSharedRef<IHttpRequest, ESPMode::ThreadSafe> ComboRequest(FVisemeSDKComboRequest& Request, FOnVisemeSDKComboResponse OnComplete);
	TSharedRef<IHttpRequest, ESPMode::ThreadSafe> TTSRequest(FVisemeSDKTTSRequest& Request, FOnVisemeSDKTTSResponse OnComplete);

	// Fetches a guest token without waiting for it; OnToken gets it (empty on
	// any failure). Requests started meanwhile wait for it instead of going out
	// without one.
	void APITokenRequest(FOnVisemeSDKToken OnToken);
	bool IsTokenRequestPending() const;

	static FVisemeSDKRequestStats& GetStats();
	// The duration of a sound, in seconds, as the next envelope reports it;
	// negative and non-finite values count as 0, anything above a day as a day.
	static void SetPrevAudioLength(double Seconds);

	// The folder streamed chunks are saved in: Saved/VisemeSDK/Stream/.
	static FString GetStreamChunkFolder();

	// FRunnable
	virtual bool Init() override;
	virtual uint32 Run() override;
	virtual void Exit() override;

	// FTickableGameObject
	virtual void Tick(float DeltaTime) override {}
	virtual TStatId GetStatId() const override { return TStatId(); }

	// Chunks delivered by the streamed request that started last.
	int32 StreamChunkIndex = 0;
	// Bytes of that reply already consumed.
	int32 StreamCursor = 0;

private:
	struct FExchange;
	struct FState;

	TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Start(TSharedRef<FExchange> Exchange);
	static void Send(const TSharedRef<FState>& State, const TSharedRef<FExchange>& Exchange);
	static void Complete(
		const TWeakPtr<FState>& WeakState, const TSharedRef<FExchange>& Exchange, FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnectedSuccessfully);
	static void OnStreamProgress(const TWeakPtr<FState>& WeakState, const TSharedRef<FExchange>& Exchange, FHttpRequestPtr Request);
	void StartTokenRequest();

	FRunnableThread* Thread = nullptr;
	FEvent* WakeEvent = nullptr;
	std::atomic<bool> bStopping{false};
	TSharedRef<FState> State;
};
