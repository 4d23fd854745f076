/*
 * Brings log lines and speech events to the game thread. A call already on that thread acts at
 * once; from another thread a task is queued, so the caller goes on before the line is written or
 * the delegate runs.
 */
#include "VeskAlibabaCloudVoiceGameThread.h"

#include "Async/Async.h"
#include "CoreGlobals.h"

namespace
{
	// Written unchanged: a percent sign in the line is no placeholder.
	void WriteLine(ELogVerbosity::Type Verbosity, const FString& Line)
	{
		// UE_LOG needs its verbosity as a literal token, so a runtime value has to be mapped case
		// by case; levels not listed are written as Log.
		switch (Verbosity)
		{
		case ELogVerbosity::Error: UE_LOG(VeskAlibabaCloudVoiceLog, Error, TEXT("%s"), *Line); break;
		case ELogVerbosity::Warning: UE_LOG(VeskAlibabaCloudVoiceLog, Warning, TEXT("%s"), *Line); break;
		case ELogVerbosity::Display: UE_LOG(VeskAlibabaCloudVoiceLog, Display, TEXT("%s"), *Line); break;
		case ELogVerbosity::Verbose: UE_LOG(VeskAlibabaCloudVoiceLog, Verbose, TEXT("%s"), *Line); break;
		default: UE_LOG(VeskAlibabaCloudVoiceLog, Log, TEXT("%s"), *Line); break;
		}
	}
}

void LogOnGameThreadText(ELogVerbosity::Type Verbosity, const FString& Line)
{
	if (IsInGameThread())
	{
		WriteLine(Verbosity, Line);
		return;
	}
	AsyncTask(ENamedThreads::GameThread, [Verbosity, Line]() { WriteLine(Verbosity, Line); });
}

void DeliverOnGameThread(const FNlsNativeCallbackDelegate& Delegate, const FNlsEvent& Event)
{
	if (IsInGameThread())
	{
		Delegate.ExecuteIfBound(Event);
		return;
	}
	// Delegate and event are captured by value, so the caller may free its own copies before the
	// task runs.
	AsyncTask(ENamedThreads::GameThread, [Delegate, Event]() { Delegate.ExecuteIfBound(Event); });
}

FNlsNativeCallbackDelegate WrapNlsCallbackDelegate(const FNlsCallbackDelegate& Delegate)
{
	return FNlsNativeCallbackDelegate::CreateLambda([Delegate](const FNlsEvent& Event) { Delegate.ExecuteIfBound(Event); });
}
