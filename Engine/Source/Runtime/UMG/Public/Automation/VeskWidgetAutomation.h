// Synthetic user input for headless widgets: the only way widget events
// (clicks, typing, commits, check changes, selections, slider moves) fire.
//
// Finding: a path of names separated by "/", e.g. "UI_LoginMain/SignInButton"
// or just "SignInButton". The first name is looked for among the widgets in
// the viewport from the top (highest z-order, newest) down, then every
// further name below the widget found before, breadth-first through panels
// and nested user widgets, so the nearest match wins. A name matches a
// widget's object name (the layout name) or the name of its class or of one
// of its parent classes (without prefix and "_C": "UI_LoginMain",
// "UI_LoginMain_BP", "Button"). With World, only widgets of that world count.
//
// Input goes where a user's would: only to a widget that is painted, Visible
// itself, under no HitTestInvisible widget, and enabled together with every
// widget above it. Otherwise it is ignored and the call returns false; so
// does input the widget kind does not take (typing into a button) or that
// changes nothing it would react to (releasing a button never pressed).
#pragma once

#include "CoreMinimal.h"
#include "Types/SlateEnums.h"
#include "Math/Vector2D.h"
#include "InputCoreTypes.h"

class UWidget;
class UUserWidget;
class UWorld;

struct FVeskWidgetAutomation
{
	static UWidget* Find(const FString& Path, const UWorld* World = nullptr);
	template <typename T>
	static T* Find(const FString& Path, const UWorld* World = nullptr)
	{
		return Cast<T>(Find(Path, World));
	}
	// Below Root only (Root itself matches too).
	static UWidget* FindIn(UWidget* Root, const FString& Path);

	// Whether a user could operate the widget now (see above).
	static bool AcceptsInput(const UWidget* Widget);

	// Buttons: press (OnPressed), release (OnReleased, OnClicked), click (all
	// three), hover (OnHovered) and unhover (OnUnhovered). A click on a check
	// box toggles it. Sliders: press grabs (OnMouseCaptureBegin), release lets
	// go (OnMouseCaptureEnd). User widgets: hover enters, unhover leaves.
	static bool Click(UWidget* Widget);
	static bool Press(UWidget* Widget);
	static bool Release(UWidget* Widget);
	static bool Hover(UWidget* Widget, bool bHovered = true);
	// Editable texts: the user replaces the whole text (OnTextChanged once,
	// when it differs), then may commit it (OnTextCommitted).
	static bool TypeText(UWidget* Widget, const FString& Text);
	static bool CommitText(UWidget* Widget, ETextCommit::Type CommitMethod = ETextCommit::OnEnter);
	// Check boxes: clicks when the state differs from bChecked.
	static bool SetChecked(UWidget* Widget, bool bChecked);
	// Combo boxes: picks an option from the list.
	static bool SelectOption(UWidget* Widget, const FString& Option);
	// Sliders: drags to Value (clamped to the slider's range).
	static bool SetSliderValue(UWidget* Widget, float Value);

	// The mouse over Widget at screen position Pos: the event goes to the user
	// widgets from Widget out to the viewport (see UUserWidget). True when one
	// of them answered Handled. A move's cursor delta is Pos minus the
	// position of the previous move.
	static bool MouseDown(UWidget* Widget, const FVector2D& Pos, const FKey& Button = EKeys::LeftMouseButton);
	static bool MouseUp(UWidget* Widget, const FVector2D& Pos, const FKey& Button = EKeys::LeftMouseButton);
	static bool MouseMove(UWidget* Widget, const FVector2D& Pos);
	static bool MouseWheel(UWidget* Widget, float Delta, const FVector2D& Pos = FVector2D(0, 0));

	// The same by path; false when nothing is found.
	static bool MouseDown(const FString& Path, const FVector2D& Pos, const FKey& Button = EKeys::LeftMouseButton) { return MouseDown(Find(Path), Pos, Button); }
	static bool MouseUp(const FString& Path, const FVector2D& Pos, const FKey& Button = EKeys::LeftMouseButton) { return MouseUp(Find(Path), Pos, Button); }
	static bool MouseMove(const FString& Path, const FVector2D& Pos) { return MouseMove(Find(Path), Pos); }
	static bool MouseWheel(const FString& Path, float Delta, const FVector2D& Pos = FVector2D(0, 0)) { return MouseWheel(Find(Path), Delta, Pos); }
	static bool Click(const FString& Path) { return Click(Find(Path)); }
	static bool Press(const FString& Path) { return Press(Find(Path)); }
	static bool Release(const FString& Path) { return Release(Find(Path)); }
	static bool TypeText(const FString& Path, const FString& Text) { return TypeText(Find(Path), Text); }
	static bool CommitText(const FString& Path, ETextCommit::Type CommitMethod = ETextCommit::OnEnter) { return CommitText(Find(Path), CommitMethod); }
	static bool SetChecked(const FString& Path, bool bChecked) { return SetChecked(Find(Path), bChecked); }
	static bool SelectOption(const FString& Path, const FString& Option) { return SelectOption(Find(Path), Option); }
	static bool SetSliderValue(const FString& Path, float Value) { return SetSliderValue(Find(Path), Value); }

	// Reading: the shown text (text blocks, rich text, editable texts, the
	// selected option of a combo box; empty otherwise), IsVisible(), and
	// whether the widget and every widget above it are enabled.
	static FString GetText(const UWidget* Widget);
	static FString GetText(const FString& Path) { return GetText(Find(Path)); }
	static bool IsShown(const UWidget* Widget);
	static FString GetToolTip(const UWidget* Widget);
	static bool IsShown(const FString& Path) { return IsShown(Find(Path)); }
	static bool IsEnabled(const UWidget* Widget);
};
