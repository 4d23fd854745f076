// Base of Blueprint asynchronous nodes: a static factory makes the node, the
// graph binds its output pins (dynamic multicast delegates) and then calls
// Activate. A node registered with the game instance stays alive until it
// says it is ready to be destroyed.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

UCLASS(Abstract)
class UBlueprintAsyncActionBase : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UBlueprintAsyncActionBase, UObject)

public:
	// Starts the node's work; the pins are bound by now.
	virtual void Activate() {}
	// Keeps the node alive for the garbage collector until SetReadyToDestroy.
	virtual void RegisterWithGameInstance(const UObject* WorldContextObject);
	virtual void SetReadyToDestroy();
	bool VeskIsRegistered() const { return bRegistered; }

private:
	bool bRegistered = false;
};

// The message a Blueprint execution reports (FFrame::KismetExecutionMessage):
// a line in LogScript at the given verbosity.
DECLARE_LOG_CATEGORY_EXTERN(LogScript, Log, All);

struct FFrame
{
	static void KismetExecutionMessage(const TCHAR* Message, ELogVerbosity::Type Verbosity, FName WarningId = FName());
};
