// The class of a widget Blueprint asset (content type "WidgetBlueprint",
// format in docs/Content.md): a Blueprint class over a native user widget
// class, with its layout (the widget tree) and its animations. The layout
// is checked when the class loads: every widget class must exist, names are
// unique, only panels have children, each layout widget named like a
// registered widget-typed property of the class must be of that property's
// class, and every required binding (VESK_BIND_WIDGET) must be present;
// otherwise the class does not load.
#pragma once

#include "CoreMinimal.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "Animation/WidgetAnimation.h"

class UUserWidget;

UCLASS()
class UWidgetBlueprintGeneratedClass : public UBlueprintGeneratedClass
{
	GENERATED_BODY()
	VESK_CLASS(UWidgetBlueprintGeneratedClass, UBlueprintGeneratedClass)

public:
	// The animations of this class, in content order.
	UPROPERTY() TArray<UWidgetAnimation*> Animations;

	// The layout's root node; a Blueprint without its own layout uses its parent Blueprint's.
	TSharedPtr<FJsonObject> GetWidgetTreeJson() const;

	// Builds Widget's layout and binds its properties (Widget is of this class).
	bool VeskBuildLayout(UUserWidget* Widget) const;

private:
	friend struct FVeskWidgetBlueprintLoader;
	TSharedPtr<FJsonObject> WidgetTree;
};
