// A file the client could not write (a save slot, a picture, the settings, the
// account file): an Error line, a message on screen, and a notice to whoever
// listens, so a session driver can fail the run instead of passing it.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"

class UObject;

namespace ZARUWriteFailure
{
	// What could not be written and where.
	DECLARE_MULTICAST_DELEGATE_TwoParams(FOnWriteFailed, const FString& /*What*/, const FString& /*Path*/);
	FOnWriteFailed& OnWriteFailed();

	// What is a short text for the user ("the chat history", "a picture");
	// WorldContextObject finds the screen the message goes to.
	void Report(UObject* WorldContextObject, const FString& What, const FString& Path);
	// The Error line and the notice, for a caller that shows its own message.
	void Notify(const FString& What, const FString& Path);
}
