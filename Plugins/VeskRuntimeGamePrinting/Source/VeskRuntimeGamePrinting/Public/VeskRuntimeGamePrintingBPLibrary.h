#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "Templates/SubclassOf.h"
#include "VeskPrintTypes.h"
#include "UI/UI_GamePrintf.h"

class UWorld;

UCLASS()
class UVeskRuntimeGamePrintingBPLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	VESK_CLASS(UVeskRuntimeGamePrintingBPLibrary, UBlueprintFunctionLibrary)

public:
	// Slots to markup, shown at z-order 100; true when shown.
	UFUNCTION(BlueprintCallable) static bool K2_GamePrint(UObject* WorldContextObject, TSubclassOf<UUI_GamePrintf> GamePrintfClass, const TArray<FVeskPrintSlot>& InSlot, float InDieDelayTime = 7.0f);
	// The text as it is (no markup added), shown at z-order 100.
	UFUNCTION(BlueprintCallable) static bool K2_GamePrintText(UObject* WorldContextObject, TSubclassOf<UUI_GamePrintf> GamePrintfClass, const FText& InText, float InDieDelayTime = 7.0f);
	// As K2_GamePrint, but the widget is returned and not put on screen.
	UFUNCTION(BlueprintCallable) static UUI_GamePrintf* K2_SpawnGamePrint(UObject* WorldContextObject, TSubclassOf<UUI_GamePrintf> GamePrintfClass, const TArray<FVeskPrintSlot>& InSlot, float InDieDelayTime = 7.0f);

	// Creates one message widget owned by World with its text, its die delay,
	// its die timer running and its intro animation started; not on screen.
	static UUI_GamePrintf* SpawnGamePrint(UWorld* World, TSubclassOf<UUI_GamePrintf> GamePrintfClass, const FText& InText, float InDieDelayTime);
	static bool GamePrint(UWorld* World, TSubclassOf<UUI_GamePrintf> GamePrintfClass, const TArray<FVeskPrintText>& InTexts, float InDieDelayTime);
	static bool GamePrint(UWorld* World, TSubclassOf<UUI_GamePrintf> GamePrintfClass, const FText& InText, float InDieDelayTime);

	static void SlotsToPrintTexts(const TArray<FVeskPrintSlot>& InSlot, TArray<FVeskPrintText>& OutTexts);
};
