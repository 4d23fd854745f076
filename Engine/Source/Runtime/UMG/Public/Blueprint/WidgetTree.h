// The layout of a user widget: its root widget, and the factory for widgets
// the widget adds at run time (made with the user widget as outer, so they
// share its world and live while it references them).
#pragma once

#include "CoreMinimal.h"
#include "Components/Widget.h"
#include "Templates/SubclassOf.h"

UCLASS()
class UWidgetTree : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UWidgetTree, UObject)

public:
	// A user widget class is created as a widget owned by this tree's user widget.
	UWidget* VeskConstructWidget(UClass* WidgetClass, FName WidgetName);
	template <typename WidgetT>
	WidgetT* ConstructWidget(TSubclassOf<UWidget> WidgetClass = WidgetT::StaticClass(), FName WidgetName = NAME_None)
	{
		return Cast<WidgetT>(VeskConstructWidget(WidgetClass.Get(), WidgetName));
	}
	// A widget of the layout by name (not inside nested user widgets).
	UWidget* FindWidget(const FName& Name) const;

	UPROPERTY() UWidget* RootWidget = nullptr;
};
