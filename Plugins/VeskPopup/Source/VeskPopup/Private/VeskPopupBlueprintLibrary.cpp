/*
 * Creates popups for Blueprint and for code, and answers them later through a weak handle. Both
 * creators check the world and class, create the widget, put it on screen, fill in its fields and
 * call BuildButtons last; a failure on the way gives an empty handle. PopupSure and PopupCancel
 * run the same methods as the buttons.
 */
#include "VeskPopupBlueprintLibrary.h"
#include "Blueprint/UserWidget.h"
#include "Engine/Engine.h"
#include "Engine/World.h"

FPopupHandle UVeskPopupBlueprintLibrary::CreatePopup(UObject* WorldContextObject, TSubclassOf<UUI_VeskPopup> PopupClass, const FText& Content,
	EVeskPopupType VeskPopupType, FVeskBlueprintDelegate SureDelegate, FVeskBlueprintDelegate CancelDelegate, const FText& SureButtonNameText,
	const FText& CancelButtonNameText, float Life, float DelayDestroy, bool bLockView)
{
	UWorld* World = GEngine ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::LogAndReturnNull) : nullptr;
	if (!World || !PopupClass)
	{
		return FPopupHandle();
	}
	UUI_VeskPopup* Popup = CreateWidget<UUI_VeskPopup>(World, PopupClass);
	if (!Popup)
	{
		return FPopupHandle();
	}
	Popup->AddToViewport(100);
	Popup->VeskBlueprintCancelDelegate = CancelDelegate;
	Popup->VeskBlueprintSureDelegate = SureDelegate;
	Popup->VeskPopupType = VeskPopupType;
	Popup->Delay = Life;
	Popup->DelayDestroy = DelayDestroy;
	Popup->SetIntroductionText(Content);
	// Must come after the type is set, since it picks the buttons by it, and after AddToViewport:
	// for NONE it removes the widget, which would otherwise be added afterwards and stay.
	Popup->BuildButtons(SureButtonNameText, CancelButtonNameText, bLockView);
	return FPopupHandle(Popup);
}

FPopupHandle UVeskPopupBlueprintLibrary::CreateNativePopup(UWorld* World, TSubclassOf<UUI_VeskPopup> PopupClass, const FText& Content,
	EVeskPopupType VeskPopupType, const FText& SureButtonText, const FText& CancelButtonText, float Life, float DelayDestroy, FVeskNativeDelegate Sure,
	FVeskNativeDelegate Cancel, bool bLockView)
{
	if (!World || !PopupClass)
	{
		return FPopupHandle();
	}
	UUI_VeskPopup* Popup = CreateWidget<UUI_VeskPopup>(World, PopupClass);
	if (!Popup)
	{
		return FPopupHandle();
	}
	// Code popups stand above the ones content opens.
	Popup->AddToViewport(101);
	// Only the native delegates are set here; the Blueprint pair stays unbound and is skipped on a
	// press.
	Popup->NativeCancelDelegate = Cancel;
	Popup->NativeSureDelegate = Sure;
	Popup->Delay = Life;
	Popup->DelayDestroy = DelayDestroy;
	Popup->VeskPopupType = VeskPopupType;
	Popup->SetIntroductionText(Content);
	Popup->BuildButtons(SureButtonText, CancelButtonText, bLockView);
	return FPopupHandle(Popup);
}

// The handle follows the object, not its place on screen: a popup already removed from the
// viewport can still be found until it is garbage collected, and Sure then runs on it and the
// result is true.
bool UVeskPopupBlueprintLibrary::PopupSure(FPopupHandle PopupHandle)
{
	UUI_VeskPopup* Popup = PopupHandle.Get();
	if (!Popup)
	{
		return false;
	}
	Popup->Sure();
	return true;
}

bool UVeskPopupBlueprintLibrary::PopupCancel(FPopupHandle PopupHandle)
{
	UUI_VeskPopup* Popup = PopupHandle.Get();
	if (!Popup)
	{
		return false;
	}
	Popup->Cancel();
	return true;
}

IMPLEMENT_VESK_CLASS(UVeskPopupBlueprintLibrary, "/Script/VeskPopup")
{
	VESK_FUNCTION(CreatePopup);
	VESK_FUNCTION(PopupSure);
	VESK_FUNCTION(PopupCancel);
}
