// Hears content's sound object for the say step: each finished speech and each
// speech that could not start.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class UDriverSoundListener : public UObject
{
	VESK_CLASS(UDriverSoundListener, UObject)

public:
	int32 Successes = 0;
	TArray<FString> Failures;

	void HandleSuccess(const TArray<FString>& InData, FString InMsg) { ++Successes; }
	void HandleFailure(const TArray<FString>& InData, FString InMsg) { Failures.Add(InMsg); }
};
