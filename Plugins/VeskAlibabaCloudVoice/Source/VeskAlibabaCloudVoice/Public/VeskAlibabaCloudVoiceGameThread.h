// Hand-off of the speech client's log lines and events to the game thread.
#pragma once

#include "VeskAlibabaCloudVoiceType.h"
#include "Logging/LogVerbosity.h"

// Writes the line to VeskAlibabaCloudVoiceLog: at once on the game thread,
// otherwise from a task posted there (the verbosity tested when it runs).
void LogOnGameThreadText(ELogVerbosity::Type Verbosity, const FString& Line);

template <typename... ArgTypes>
void LogOnGameThread(ELogVerbosity::Type Verbosity, const TCHAR* Format, ArgTypes... Args)
{
	LogOnGameThreadText(Verbosity, FString::Printf(Format, Args...));
}

inline void LogOnGameThread(ELogVerbosity::Type Verbosity, const TCHAR* Line)
{
	LogOnGameThreadText(Verbosity, FString(Line));
}

// Calls the delegate with the event on the game thread (copies of both when posted).
void DeliverOnGameThread(const FNlsNativeCallbackDelegate& Delegate, const FNlsEvent& Event);

// A native delegate that executes the Blueprint delegate when it is bound.
FNlsNativeCallbackDelegate WrapNlsCallbackDelegate(const FNlsCallbackDelegate& Delegate);
