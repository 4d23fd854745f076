// The client's lip-sync module: start-up, log category and script library.
#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"

DECLARE_LOG_CATEGORY_EXTERN(VeskAudioToLipsyncLog, Log, All);

class FVeskAudioToLipsyncModule
{
public:
	// Loads the lip-sync settings, which also raises the HTTP flush limits.
	void StartupModule();
	void ShutdownModule() {}
};

UCLASS()
class UVeskAudioToLipsyncBPLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	VESK_CLASS(UVeskAudioToLipsyncBPLibrary, UBlueprintFunctionLibrary)

public:
	UFUNCTION(BlueprintCallable) static float VeskAudioToLipsyncSampleFunction(float Param) { return -1.f; }
};
