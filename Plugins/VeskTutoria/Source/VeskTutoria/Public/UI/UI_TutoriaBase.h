// The base of the tutorial player's widgets: knows the widget that owns it.
#pragma once

#include "CoreMinimal.h"
#include "Blueprint/UserWidget.h"

UCLASS()
class UUI_TutoriaBase : public UUserWidget
{
	GENERATED_BODY()
	VESK_CLASS(UUI_TutoriaBase, UUserWidget)

public:
	void SetParentWidget(UWidget* InParentWidget) { ParentWidget = InParentWidget; }
	UWidget* GetParentWidget() const { return ParentWidget; }

private:
	UPROPERTY(Instanced) UWidget* ParentWidget = nullptr;
};
