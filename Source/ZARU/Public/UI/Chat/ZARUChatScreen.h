#pragma once

#include "CoreMinimal.h"
#include "Templates/SharedPointer.h"

class FLocalSessionManage;

// What the chat lists ask of the chat screen they belong to: send a
// question, cancel it, drive speech recognition, and the session manager
// whose recognition results fill the input box. The chat screen widget
// implements it.
class IZARUChatScreen
{
public:
	virtual ~IZARUChatScreen() = default;
	virtual bool IsReadyToSend() const = 0;
	virtual bool SendChat(int32 ChatterNumber, const FString& CommandText, const FText& Question) = 0;
	virtual void CancelTask() = 0;
	virtual void StartSpeechRecognition() = 0;
	virtual void EndSpeechRecognition() = 0;
	virtual TSharedPtr<FLocalSessionManage> GetChatSessionManage() const = 0;
};
