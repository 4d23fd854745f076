/*
 * Keeps an async action alive by holding it in the garbage collector's root set from registration
 * until release, and writes script messages to LogScript at a matching severity.
 */
#include "Kismet/BlueprintAsyncActionBase.h"

DEFINE_LOG_CATEGORY(LogScript);

void UBlueprintAsyncActionBase::RegisterWithGameInstance(const UObject* WorldContextObject)
{
	if (!bRegistered)
	{
		bRegistered = true;
		AddToRoot();
	}
}

void UBlueprintAsyncActionBase::SetReadyToDestroy()
{
	if (bRegistered)
	{
		bRegistered = false;
		RemoveFromRoot();
	}
}

void FFrame::KismetExecutionMessage(const TCHAR* Message, ELogVerbosity::Type Verbosity, FName WarningId)
{
	switch (Verbosity)
	{
	case ELogVerbosity::Error:
	// Fatal is logged as Error, so a script message cannot end the process.
	case ELogVerbosity::Fatal:
		UE_LOG(LogScript, Error, TEXT("Script Msg: %s"), Message);
		break;
	case ELogVerbosity::Warning:
		UE_LOG(LogScript, Warning, TEXT("Script Msg: %s"), Message);
		break;
	default:
		UE_LOG(LogScript, Log, TEXT("Script Msg: %s"), Message);
		break;
	}
}

IMPLEMENT_VESK_CLASS(UBlueprintAsyncActionBase, "/Script/Engine") {}
