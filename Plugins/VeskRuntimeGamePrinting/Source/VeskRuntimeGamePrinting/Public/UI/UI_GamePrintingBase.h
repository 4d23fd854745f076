/*
 * Base for on-screen message widgets: hooks the user widget's construction and destruction and
 * keeps a widget pointer, null until set.
 */
#pragma once

#include "CoreMinimal.h"
#include "Blueprint/UserWidget.h"

UCLASS()
class UUI_GamePrintingBase : public UUserWidget
{
	GENERATED_BODY()
	VESK_CLASS(UUI_GamePrintingBase, UUserWidget)

protected:
	virtual void NativeConstruct() override;
	virtual void NativeDestruct() override;

	UPROPERTY(Instanced) UWidget* ParentWidget = nullptr;
};
