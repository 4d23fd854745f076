/*
 * Finds widgets by path and acts on them as a user would. Each action first asks whether the
 * widget accepts input and returns false if not. Most then call the widget's own VeskUser hook,
 * while the mouse functions send a pointer event through the user widgets around the target. Those
 * are gathered innermost first, an order that both bubbling and the reversed preview pass rely on.
 * The last pointer position is the only state kept between calls.
 */
#include "Automation/VeskWidgetAutomation.h"
#include "Blueprint/UserWidget.h"
#include "Blueprint/VeskViewport.h"
#include "Components/CheckBox.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "UMGPrivate.h"

namespace
{
	// A widget answers to its object name or to the name of any class it derives from, short of
	// UObject. So the path part "Button" finds a UButton whatever the instance is called.
	bool NameMatches(const UWidget* Widget, const FString& Name)
	{
		if (Widget->GetName() == Name)
		{
			return true;
		}
		for (const UClass* Class = Widget->GetClass(); Class && Class != UObject::StaticClass(); Class = Class->GetSuperClass())
		{
			FString ClassName = Class->GetName();
			// Only generated classes lose the suffix: a widget of class Menu_C is found as "Menu",
			// while a native class whose name ends in _C keeps it.
			if (ClassName.EndsWith(TEXT("_C"), ESearchCase::CaseSensitive) && Class->IsA<UBlueprintGeneratedClass>())
			{
				ClassName = ClassName.LeftChop(2);
			}
			if (ClassName == Name)
			{
				return true;
			}
		}
		return false;
	}

	// Breadth-first below (and including) the roots, so the nearest match wins.
	UWidget* FindBelow(const TArray<UWidget*>& Roots, const FString& Name)
	{
		TArray<UWidget*> Pending = Roots;
		for (int32 i = 0; i < Pending.Num(); ++i)
		{
			if (NameMatches(Pending[i], Name))
			{
				return Pending[i];
			}
			// Appends the children to the array being walked. That is why the loop uses an index
			// and reads Num() each time; growth may move the storage and would break an iterator.
			Pending[i]->VeskGetChildWidgets(Pending);
		}
		return nullptr;
	}

	// Each name is searched at any depth below the previous match, so "Menu/Label" also finds a
	// Label nested in a box inside Menu. The first match for a name is final; another Menu isn't
	// tried if this one has no Label. Empty parts are skipped, and a path without names gives
	// null.
	UWidget* FindPath(TArray<UWidget*> Roots, const FString& Path)
	{
		TArray<FString> Names;
		Path.ParseIntoArray(Names, TEXT("/"), true);
		UWidget* Found = nullptr;
		for (const FString& Name : Names)
		{
			Found = FindBelow(Roots, Name);
			if (!Found)
			{
				return nullptr;
			}
			// Cleared first because the children are appended. The next name is thus sought
			// strictly below Found, not in Found itself.
			Roots.Reset();
			Found->VeskGetChildWidgets(Roots);
		}
		return Found;
	}

	bool Accepts(const UWidget* Widget)
	{
		return Widget && Widget->VeskAcceptsUserInput();
	}

	// The user widgets from Widget (itself when it is one) out to the root.
	TArray<UUserWidget*> UserWidgetsOutward(UWidget* Widget)
	{
		TArray<UUserWidget*> Chain;
		for (UWidget* Current = Widget; Current; Current = Current->VeskGetLogicalParent())
		{
			if (UUserWidget* UserWidget = Cast<UUserWidget>(Current))
			{
				Chain.Add(UserWidget);
			}
		}
		return Chain;
	}
}

// Bubbles Handler's event out from the target; true at the first Handled reply.
template <typename HandlerT>
static bool Bubble(const TArray<UUserWidget*>& Chain, HandlerT&& Handler)
{
	for (UUserWidget* UserWidget : Chain)
	{
		if (Handler(UserWidget).IsEventHandled())
		{
			return true;
		}
	}
	return false;
}

// Two passes over the same chain: the preview goes from the outermost user widget in, then the
// normal event from the innermost out. A handled preview ends the click before any normal handler
// runs.
bool FVeskWidgetAutomation::MouseDown(UWidget* Widget, const FVector2D& Pos, const FKey& Button)
{
	if (!Accepts(Widget))
	{
		return false;
	}
	const TArray<UUserWidget*> Chain = UserWidgetsOutward(Widget);
	const FPointerEvent Event(Pos, Button);
	for (int32 i = Chain.Num() - 1; i >= 0; --i)
	{
		if (Chain[i]->NativeOnPreviewMouseButtonDown(Chain[i]->GetCachedGeometry(), Event).IsEventHandled())
		{
			return true;
		}
	}
	return Bubble(Chain, [&](UUserWidget* W) { return W->NativeOnMouseButtonDown(W->GetCachedGeometry(), Event); });
}

bool FVeskWidgetAutomation::MouseUp(UWidget* Widget, const FVector2D& Pos, const FKey& Button)
{
	const FPointerEvent Event(Pos, Button);
	return Accepts(Widget) && Bubble(UserWidgetsOutward(Widget), [&](UUserWidget* W) { return W->NativeOnMouseButtonUp(W->GetCachedGeometry(), Event); });
}

bool FVeskWidgetAutomation::MouseMove(UWidget* Widget, const FVector2D& Pos)
{
	// The pointer's delta is from where the previous move left it.
	static FVector2D LastPosition(0, 0);
	const FPointerEvent Event(Pos, EKeys::Invalid, 0.f, Pos - LastPosition);
	// Updated even if the widget then refuses input, and shared by all widgets. A move to (10, 5)
	// and then to (14, 5) gives the second event a delta of (4, 0).
	LastPosition = Pos;
	return Accepts(Widget) && Bubble(UserWidgetsOutward(Widget), [&](UUserWidget* W) { return W->NativeOnMouseMove(W->GetCachedGeometry(), Event); });
}

bool FVeskWidgetAutomation::MouseWheel(UWidget* Widget, float Delta, const FVector2D& Pos)
{
	const FPointerEvent Event(Pos, EKeys::Invalid, Delta);
	return Accepts(Widget) && Bubble(UserWidgetsOutward(Widget), [&](UUserWidget* W) { return W->NativeOnMouseWheel(W->GetCachedGeometry(), Event); });
}

UWidget* FVeskWidgetAutomation::Find(const FString& Path, const UWorld* World)
{
	const TArray<UUserWidget*> Widgets = FVeskViewport::Get().GetWidgets();
	// From the top: one root at a time, so a name in a higher widget wins.
	for (int32 i = Widgets.Num() - 1; i >= 0; --i)
	{
		// A null World searches the widgets of every world.
		if (World && Widgets[i]->GetWorld() != World)
		{
			continue;
		}
		if (UWidget* Found = FindPath({Widgets[i]}, Path))
		{
			return Found;
		}
	}
	return nullptr;
}

UWidget* FVeskWidgetAutomation::FindIn(UWidget* Root, const FString& Path)
{
	// Root itself can match the first name of the path.
	return Root ? FindPath({Root}, Path) : nullptr;
}

bool FVeskWidgetAutomation::AcceptsInput(const UWidget* Widget)
{
	return Accepts(Widget);
}

bool FVeskWidgetAutomation::Click(UWidget* Widget)
{
	return Accepts(Widget) && Widget->VeskUserClick();
}

bool FVeskWidgetAutomation::Press(UWidget* Widget)
{
	return Accepts(Widget) && Widget->VeskUserPress();
}

bool FVeskWidgetAutomation::Release(UWidget* Widget)
{
	return Accepts(Widget) && Widget->VeskUserRelease();
}

bool FVeskWidgetAutomation::Hover(UWidget* Widget, bool bHovered)
{
	return Accepts(Widget) && Widget->VeskUserHover(bHovered);
}

bool FVeskWidgetAutomation::TypeText(UWidget* Widget, const FString& Text)
{
	return Accepts(Widget) && Widget->VeskUserType(FText::FromString(Text));
}

bool FVeskWidgetAutomation::CommitText(UWidget* Widget, ETextCommit::Type CommitMethod)
{
	return Accepts(Widget) && Widget->VeskUserCommit(CommitMethod);
}

bool FVeskWidgetAutomation::SetChecked(UWidget* Widget, bool bChecked)
{
	UCheckBox* CheckBox = Cast<UCheckBox>(Widget);
	if (!CheckBox || !Accepts(CheckBox))
	{
		return false;
	}
	// A box already in the wanted state counts as success and sends no event; otherwise one click
	// toggles it.
	return CheckBox->IsChecked() == bChecked || static_cast<UWidget*>(CheckBox)->VeskUserClick();
}

bool FVeskWidgetAutomation::SelectOption(UWidget* Widget, const FString& Option)
{
	return Accepts(Widget) && Widget->VeskUserSelect(Option);
}

bool FVeskWidgetAutomation::SetSliderValue(UWidget* Widget, float Value)
{
	return Accepts(Widget) && Widget->VeskUserSetValue(Value);
}

// Empty both for a null widget and for one that supplies no text.
FString FVeskWidgetAutomation::GetText(const UWidget* Widget)
{
	FString Text;
	if (Widget)
	{
		Widget->VeskGetText(Text);
	}
	return Text;
}

FString FVeskWidgetAutomation::GetToolTip(const UWidget* Widget)
{
	return Widget ? Widget->GetToolTipText().ToString() : FString();
}

bool FVeskWidgetAutomation::IsShown(const UWidget* Widget)
{
	return Widget && Widget->IsVisible();
}

bool FVeskWidgetAutomation::IsEnabled(const UWidget* Widget)
{
	// A disabled ancestor disables everything inside it, so the whole parent chain is checked.
	for (const UWidget* Current = Widget; Current; Current = Current->VeskGetLogicalParent())
	{
		if (!Current->GetIsEnabled())
		{
			return false;
		}
	}
	// With a null widget the loop never runs, and the answer must still be false.
	return Widget != nullptr;
}
