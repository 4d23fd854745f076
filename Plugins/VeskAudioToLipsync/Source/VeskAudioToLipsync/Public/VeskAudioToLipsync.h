// The client's lip-sync module: start-up, log category and script library.
#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "Modules/ModuleManager.h"

DECLARE_LOG_CATEGORY_EXTERN(VeskAudioToLipsyncLog, Log, All);

// Registered with the module manager, so the client starts it with the engine,
// before any script can use the subsystem.
class FVeskAudioToLipsyncModule : public IModuleInterface
{
public:
	// Loads the lip-sync settings, which also raises the HTTP flush limits.
	virtual void StartupModule() override;
};

UCLASS()
class UVeskAudioToLipsyncBPLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	VESK_CLASS(UVeskAudioToLipsyncBPLibrary, UBlueprintFunctionLibrary)

public:
	UFUNCTION(BlueprintCallable) static float VeskAudioToLipsyncSampleFunction(float Param) { return -1.f; }
};
