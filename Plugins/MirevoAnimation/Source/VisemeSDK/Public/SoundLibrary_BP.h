// Sound waves from WAV files, for Blueprints.
#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "Sound/SoundWave.h"

DECLARE_LOG_CATEGORY_EXTERN(LogSoundLibrary_BP, Log, All);

UCLASS()
class USoundLibrary_BP : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	VESK_CLASS(USoundLibrary_BP, UBlueprintFunctionLibrary)

public:
	// False when the file cannot be read, is empty or is no WAV the factory
	// takes (the reason is logged); OutSound keeps what the factory returned.
	UFUNCTION(BlueprintCallable) static bool LoadSoundFromFile(const FString& FileName, USoundWave*& OutSound);
};
