#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "Templates/SubclassOf.h"
#include "VeskPopupType.h"
#include "UI/UI_VeskPopup.h"

class UWorld;

UCLASS()
class UVeskPopupBlueprintLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	VESK_CLASS(UVeskPopupBlueprintLibrary, UBlueprintFunctionLibrary)

public:
	// A popup of content at z-order 100 with Blueprint delegates.
	UFUNCTION(BlueprintCallable) static FPopupHandle CreatePopup(UObject* WorldContextObject, TSubclassOf<UUI_VeskPopup> PopupClass, const FText& Content,
		EVeskPopupType VeskPopupType, FVeskBlueprintDelegate SureDelegate, FVeskBlueprintDelegate CancelDelegate, const FText& SureButtonNameText,
		const FText& CancelButtonNameText, float Life = 10.0f, float DelayDestroy = 0.0f, bool bLockView = true);
	// True when the handle's widget still existed and Sure (Cancel) ran on it.
	UFUNCTION(BlueprintCallable) static bool PopupSure(FPopupHandle PopupHandle);
	UFUNCTION(BlueprintCallable) static bool PopupCancel(FPopupHandle PopupHandle);

	// The code entry: a popup at z-order 101 with native delegates.
	static FPopupHandle CreateNativePopup(UWorld* World, TSubclassOf<UUI_VeskPopup> PopupClass, const FText& Content, EVeskPopupType VeskPopupType,
		const FText& SureButtonText, const FText& CancelButtonText, float Life, float DelayDestroy, FVeskNativeDelegate Sure, FVeskNativeDelegate Cancel,
		bool bLockView);
};
