// A widget animation of a widget Blueprint class: only its name and length
// matter, since nothing is drawn. The object is named "<Name>_INST", as the
// engine compiles animations.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/ScriptDelegates.h"

DECLARE_DYNAMIC_DELEGATE(FWidgetAnimationDynamicEvent);

UCLASS()
class UWidgetAnimation : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UWidgetAnimation, UObject)

public:
	float GetStartTime() const { return StartTime; }
	float GetEndTime() const { return EndTime; }
	// The name given in the content ("LoginIn" of "LoginIn_INST").
	FString GetDisplayLabel() const;

	UPROPERTY() float StartTime = 0.f;
	UPROPERTY() float EndTime = 0.f;
};
