// Voice input of the controller: message 20 starts a microphone transcription
// (21 tells whether a handle is held), every recognised text goes to the
// client as 22, and 23 stops it (24).
#include "Mirevo/MirevoLocalServerController.h"

#include "Channel/VeskChannel.h"
#include "UObject/WeakObjectPtr.h"
#include "VeskAlibabaCloudVoiceManage.h"
#include "VeskNlsGlobalConfig.h"
#include "VeskNlsSdkCallbacks.h"

void UMirevoLocalServerController::HandleStartSpeechRecognition()
{
	TArray<uint8> Message;
	if (Channel)
	{
		Channel->Receive(Message);
	}
	UE_LOG(MirevoLocalServerLog, Display, TEXT("[VP_StartSpeechRecognitionRequests]:StartSpeechTranscriber"));
	FVeskAlibabaCloudVoiceManage* Manage = FVeskAlibabaCloudVoiceManage::Get();
	// One transcription per client: a second start first stops the one that runs,
	// which message 23 could no longer reach.
	if (TranscriberHandle != -1 && Manage->HasHandle(TranscriberHandle))
	{
		Manage->StopSpeechTranscriber(TranscriberHandle);
	}
	TWeakObjectPtr<UMirevoLocalServerController> WeakThis(this);
	Manage->StartSpeechTranscriber(TranscriberHandle, FVeskNlsGlobalConfig::Get().NlsInfo, FNlsNativeCallbackDelegate::CreateLambda([WeakThis](const FNlsEvent& Event) {
		if (UMirevoLocalServerController* Controller = WeakThis.Get())
		{
			Controller->NlsSpeechRecognitionCallback(Event);
		}
	}));
	SendByteResponse(VP_StartSpeechRecognitionResponses, TranscriberHandle != -1 ? 1 : 0);
}

void UMirevoLocalServerController::HandleEndSpeechRecognition()
{
	TArray<uint8> Message;
	if (Channel)
	{
		Channel->Receive(Message);
	}
	UE_LOG(MirevoLocalServerLog, Display, TEXT("[VP_EndSpeechRecognitionRequests]:StopSpeechTranscriber"));
	if (TranscriberHandle == -1)
	{
		SendByteResponse(VP_EndSpeechRecognitionResponses, 0);
		UE_LOG(MirevoLocalServerLog, Error, TEXT("[VP_EndSpeechRecognitionResponses]:false"));
		return;
	}
	FVeskAlibabaCloudVoiceManage::Get()->StopSpeechTranscriber(TranscriberHandle);
	// Ended: a second 23 finds no transcription to stop and answers 0.
	TranscriberHandle = -1;
	SendByteResponse(VP_EndSpeechRecognitionResponses, 1);
	UE_LOG(MirevoLocalServerLog, Display, TEXT("[VP_EndSpeechRecognitionRequests]:true"));
}

void UMirevoLocalServerController::NlsSpeechRecognitionCallback(const FNlsEvent& Event)
{
	if (Event.Result.IsEmpty())
	{
		return;
	}
	Send(MirevoLocalLink::WriteRecognitionText(GetChannelID(), Event.Result));
	// What the user said stays out of the log: its length and first characters only.
	UE_LOG(MirevoLocalServerLog, Display, TEXT("[VP_SpeechRecognitionResponses]: InEvent.Result=%s"), *SummarizeSpeechText(Event.Result));
}

void UMirevoLocalServerController::StopVoiceInput()
{
	if (TranscriberHandle != -1)
	{
		FVeskAlibabaCloudVoiceManage::Get()->StopSpeechTranscriber(TranscriberHandle);
	}
}
