// Test capture of log lines: while an FVeskLogCapture lives it records every
// line written from any thread, besides the console and file sinks.
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Logging/LogVerbosity.h"
#include "UObject/NameTypes.h"

#include <mutex>

struct FVeskLogLine
{
	FName Category;
	ELogVerbosity::Type Verbosity;
	FString Message;
};

class FVeskLogCapture
{
public:
	FVeskLogCapture();
	~FVeskLogCapture();
	FVeskLogCapture(const FVeskLogCapture&) = delete;
	FVeskLogCapture& operator=(const FVeskLogCapture&) = delete;

	TArray<FVeskLogLine> Lines() const;
	int32 Num() const;
	void Clear();

	// Some message contains the text (case-sensitive).
	bool Contains(const FString& Substring) const;
	int32 Count(const FName& Category) const;
	int32 Count(ELogVerbosity::Type Verbosity) const;
	int32 Count(const FName& Category, ELogVerbosity::Type Verbosity) const;

	// Called by the logging core.
	void Record(const FVeskLogLine& Line);

private:
	mutable std::mutex Mutex;
	TArray<FVeskLogLine> Recorded;
};
