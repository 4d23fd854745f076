// The controller of one client connection of the local server: it serves the
// local link's messages 16 to 24 (MirevoLocalLink.h). Sentences (16) become a
// WAV file and a blend-shape file through the speech and lip-sync services,
// answered as 17 from the synthesis table on Tick; the speech keys (18) are
// stored and answered as 19 (both in MirevoLocalServerController.cpp). Voice
// input (MirevoLocalServerVoiceInput.cpp): 20 starts a transcription (21), each
// recognised text goes out as 22, 23 stops it (24). The close of the client the
// server linked with ends the process.
#pragma once

#include "CoreMinimal.h"
#include "Interfaces/IHttpRequest.h"
#include "MirevoCommon.h"
#include "MirevoLocalLink.h"
#include "UObject/VeskController.h"
#include "VeskAlibabaCloudVoiceType.h"

class FVeskAudioToLipsyncBlendShape;

DECLARE_LOG_CATEGORY_EXTERN(MirevoLocalServerLog, Log, All);

USTRUCT()
struct FMirevoLocalAnalysisData
{
	UPROPERTY() FString BlendShape;
	UPROPERTY() FString Audio;
	UPROPERTY() float Time = 0.0f;
	// A step failed for good: answered at the next Tick, never as a success.
	bool bFailed = false;
	// The length of the sentence's sound, which bounds its face animation.
	double SoundSeconds = 0.0;

	bool IsComplete() const { return !bFailed && !BlendShape.IsEmpty() && !Audio.IsEmpty(); }
};

UCLASS()
class UMirevoLocalServerController : public UVeskController
{
	GENERATED_BODY()
	VESK_CLASS(UMirevoLocalServerController, UVeskController)

public:
	virtual ~UMirevoLocalServerController() override;

	virtual void Init() override;
	virtual void Tick(float DeltaTime) override;
	// Ends the server through the exit flag when this is the connection of the
	// client it linked with (the first to join); refused and half-done
	// handshakes and any later client leave it running.
	virtual void Close() override;
	virtual void RecvProtocol(uint32 ProtocolNumber) override;

	void NlsSpeechSynthesisProgressCallback(const FNlsEvent& Event);
	void OnBlendShapeResponse(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnectedSuccessfully);
	// Voice input (MirevoLocalServerVoiceInput.cpp): messages 20 and 23, and 22 for every recognised text.
	void NlsSpeechRecognitionCallback(const FNlsEvent& Event);
	void HandleStartSpeechRecognition();
	void HandleEndSpeechRecognition();
	// Stops a transcription still running when the connection ends.
	void StopVoiceInput();

	// Message 17 on the owning channel.
	void SendSynthesisResponse(int32 Index, const FString& Audio, const FString& BlendShape, EIdentifySynthesisResults Result);
	// A reply of one byte (19, 21, 24).
	void SendByteResponse(uint32 ProtocolNumber, uint8 Value);

	TSharedPtr<FVeskAudioToLipsyncBlendShape, ESPMode::ThreadSafe> BlendShapeClient;
	FString ATLToken;
	TMap<int32, FMirevoLocalAnalysisData> AnalysisDataMap;
	float Timeout = 30.0f;
	int32 TranscriberHandle = -1;
	bool bJoined = false;

	// The controller of the client this server linked with; a test starts over with null.
	static UMirevoLocalServerController* LinkedClient;

	// Where replies go; the owning channel unless a test sets it.
	TFunction<void(const TArray<uint8>&)> SendOverride;

private:
	void Send(const TArray<uint8>& Message);
	FGuid GetChannelID() const;
	void HandleSynthesisRequest();
	void HandleCredentials();
	void MarkFailed(int32 Index);
};
