// Stand-in for the engine's widget function library (the calls the system makes).
#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "Templates/SubclassOf.h"

class UUserWidget;

UCLASS()
class UWidgetBlueprintLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	VESK_CLASS(UWidgetBlueprintLibrary, UBlueprintFunctionLibrary)

public:
	// Every live user widget of WidgetClass (or a subclass) whose world is
	// the context's world, in creation order; with TopLevelOnly only those
	// added to the viewport. Empty for a null class or a context without world.
	static void GetAllWidgetsOfClass(UObject* WorldContextObject, TArray<UUserWidget*>& FoundWidgets, TSubclassOf<UUserWidget> WidgetClass, bool TopLevelOnly = true);
};
