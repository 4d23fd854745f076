#pragma once

#include "CoreMinimal.h"
#include "Blueprint/UserWidget.h"

// The root class of every client widget.
UCLASS()
class UUI_Base : public UUserWidget
{
	GENERATED_BODY()
	VESK_CLASS(UUI_Base, UUserWidget)

public:
	// Plays, once and forward, the first animation of the widget's Blueprint
	// class named Name + "_INST" (ASCII case ignored); nothing when none is.
	void PlayAnimationByName(const FString& Name);

	UWidget* GetParentWidget() const { return ParentWidget; }
	void SetParentWidget(UWidget* InParentWidget) { ParentWidget = InParentWidget; }

protected:
	// The widget that handed a part of its layout to this one; not a layout part.
	UPROPERTY() UWidget* ParentWidget = nullptr;
};
