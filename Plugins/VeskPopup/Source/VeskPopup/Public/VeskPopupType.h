#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/ScriptDelegates.h"
#include "UObject/WeakObjectPtr.h"

class UUI_VeskPopup;

UENUM(BlueprintType)
enum class EVeskPopupType : uint8
{
	NONE = 0,  // no buttons: removed as soon as the buttons are built
	DELAY = 1, // no buttons: cancels itself when its Delay has run down
	WAIT = 2,  // no buttons: stays until code calls Sure or Cancel
	ONE = 3,   // one centred Sure button
	TWO = 4,   // Cancel on the left, Sure on the right
};
VESK_ENUM(EVeskPopupType, NONE, DELAY, WAIT, ONE, TWO)

DECLARE_DYNAMIC_DELEGATE(FVeskBlueprintDelegate);
DECLARE_DELEGATE(FVeskNativeDelegate);

// A weak reference to a popup: says whether it still exists, keeps nothing alive.
USTRUCT(BlueprintType)
struct FPopupHandle
{
	VESK_STRUCT(FPopupHandle)

	FPopupHandle() = default;
	explicit FPopupHandle(UUI_VeskPopup* InPopup);

	UUI_VeskPopup* Get() const;
	bool IsValid() const { return Get() != nullptr; }

private:
	TWeakObjectPtr<UObject> Popup;
};
