/*
 * Holds the behaviour shared by all widgets and panels: visibility, entering and leaving the
 * screen, arranging, and the slots that tie a child to its panel. VeskEnterScreen and
 * VeskLeaveScreen flip the on-screen flag and then call hooks, through which panels pass the
 * change to their children. UPanelWidget::AddChild and RemoveChildAt keep Slots, the slot's links
 * and the child's Slot pointer in step, so changes to children should go through them. The JSON
 * readers and the property registration for these types are here too.
 */
#include "Components/Widget.h"
#include "Components/PanelWidget.h"
#include "Components/ContentWidget.h"
#include "Components/SlateWrapperTypes.h"
#include "Blueprint/UserWidget.h"
#include "Engine/Font.h"
#include "Fonts/SlateFontInfo.h"
#include "Layout/Margin.h"
#include "Styling/SlateBrush.h"
#include "Styling/SlateTypes.h"
#include "UMGPrivate.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

DEFINE_LOG_CATEGORY(LogUMG);

bool VeskUMG::ReadVector2D(const TSharedPtr<FJsonValue>& Value, FVector2D& Out)
{
	const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
	double X = 0, Y = 0;
	if (!Value.IsValid() || !Value->TryGetArray(Array) || Array->Num() != 2 || !(*Array)[0]->TryGetNumber(X) || !(*Array)[1]->TryGetNumber(Y))
	{
		return false;
	}
	Out = FVector2D(X, Y);
	return true;
}

bool VeskUMG::ReadLinearColor(const TSharedPtr<FJsonValue>& Value, FLinearColor& Out)
{
	const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
	if (!Value.IsValid() || !Value->TryGetArray(Array) || (Array->Num() != 3 && Array->Num() != 4))
	{
		return false;
	}
	// Alpha starts at 1, so [1, 0.5, 0] gives (1, 0.5, 0, 1). Numbers are gathered here first so a
	// bad element leaves Out untouched; they are not clamped.
	double C[4] = {0, 0, 0, 1};
	for (int32 i = 0; i < Array->Num(); ++i)
	{
		if (!(*Array)[i]->TryGetNumber(C[i]))
		{
			return false;
		}
	}
	Out = FLinearColor(float(C[0]), float(C[1]), float(C[2]), float(C[3]));
	return true;
}

// ---------------------------------------------------------------------------
// UWidget

namespace
{
	bool IsShownVisibility(ESlateVisibility Visibility)
	{
		return Visibility == ESlateVisibility::Visible || Visibility == ESlateVisibility::HitTestInvisible || Visibility == ESlateVisibility::SelfHitTestInvisible;
	}
}

bool UWidget::IsVisible() const
{
	// Looks at this widget alone; a hidden ancestor does not count here but does in
	// VeskIsPainted().
	return bVeskOnScreen && IsShownVisibility(Visibility);
}

UPanelWidget* UWidget::GetParent() const
{
	return Slot ? Slot->Parent : nullptr;
}

// VeskRootOwner carries the walk on where a widget has no panel slot, so upward checks can pass
// from a layout's root to its owner.
UWidget* UWidget::VeskGetLogicalParent() const
{
	if (Slot && Slot->Parent)
	{
		return Slot->Parent;
	}
	return VeskRootOwner;
}

bool UWidget::VeskIsPainted() const
{
	for (const UWidget* Widget = this; Widget;)
	{
		if (!Widget->bVeskOnScreen || !IsShownVisibility(Widget->Visibility))
		{
			return false;
		}
		const UWidget* Parent = Widget->VeskGetLogicalParent();
		// A panel may hold back some children even though their own visibility says shown, so each
		// parent is asked about the child on the path.
		if (Parent && !Parent->VeskIsChildShown(Widget))
		{
			return false;
		}
		Widget = Parent;
	}
	return true;
}

bool UWidget::VeskAcceptsUserInput() const
{
	// The widget itself must be exactly Visible. Ancestors may be SelfHitTestInvisible, which
	// leaves their children reachable, but a disabled or HitTestInvisible ancestor blocks the
	// whole subtree.
	if (!VeskIsPainted() || Visibility != ESlateVisibility::Visible || !bIsEnabled)
	{
		return false;
	}
	for (const UWidget* Parent = VeskGetLogicalParent(); Parent; Parent = Parent->VeskGetLogicalParent())
	{
		if (!Parent->bIsEnabled || Parent->Visibility == ESlateVisibility::HitTestInvisible)
		{
			return false;
		}
	}
	return true;
}

void UWidget::RemoveFromParent()
{
	if (UPanelWidget* Parent = GetParent())
	{
		Parent->RemoveChild(this);
	}
}

UWorld* UWidget::GetWorld() const
{
	if (HasAnyFlags(RF_ClassDefaultObject))
	{
		return nullptr;
	}
	return Super::GetWorld();
}

void UWidget::VeskEnterScreen()
{
	if (bVeskOnScreen)
	{
		return;
	}
	// Set before the hook, so a nested call returns early and the hook runs once per entry.
	// VeskLeaveScreen mirrors this.
	bVeskOnScreen = true;
	VeskOnEnterScreen();
}

void UWidget::VeskLeaveScreen()
{
	if (!bVeskOnScreen)
	{
		return;
	}
	bVeskOnScreen = false;
	VeskOnLeaveScreen();
}

void UWidget::VeskArrange(const FVector2D& Size)
{
	// A collapsed widget keeps its last CachedSize, and its children are not arranged.
	if (Visibility == ESlateVisibility::Collapsed)
	{
		return;
	}
	CachedSize = Size;
	VeskArrangeChildren(Size);
}

// False means either an unknown key or a value that is not a pair of numbers.
bool UWidget::VeskReadContentProperty(const FString& Key, const TSharedPtr<FJsonValue>& Value)
{
	if (Key == TEXT("DesiredSize"))
	{
		return VeskUMG::ReadVector2D(Value, DesiredSize);
	}
	if (Key == TEXT("RenderTranslation"))
	{
		return VeskUMG::ReadVector2D(Value, RenderTranslation);
	}
	return false;
}

FString UWidget::GetDefaultFontName()
{
	static const FString Path = TEXT("/Engine/EngineFonts/Roboto.Roboto");
	// The font object is made the first time it is missing. Rooting it stops garbage collection
	// from taking it, so later calls find it again.
	if (!StaticFindObject(UFont::StaticClass(), nullptr, *Path))
	{
		UPackage* Package = CreatePackage(TEXT("/Engine/EngineFonts/Roboto"));
		Package->SetFlags(RF_Standalone);
		UFont* Font = NewObject<UFont>(Package, UFont::StaticClass(), FName(TEXT("Roboto")), RF_Public | RF_Standalone);
		Font->AddToRoot();
	}
	return Path;
}

// ---------------------------------------------------------------------------
// Panels

UWidget* UPanelWidget::GetChildAt(int32 Index) const
{
	return Slots.IsValidIndex(Index) && Slots[Index] ? Slots[Index]->Content : nullptr;
}

TArray<UWidget*> UPanelWidget::GetAllChildren() const
{
	TArray<UWidget*> Children;
	for (UPanelSlot* Child : Slots)
	{
		// Empty slots give null, so indices match Slots; VeskGetChildWidgets leaves them out.
		Children.Add(Child ? Child->Content : nullptr);
	}
	return Children;
}

int32 UPanelWidget::GetChildIndex(const UWidget* Content) const
{
	for (int32 i = 0; i < Slots.Num(); ++i)
	{
		if (Slots[i] && Slots[i]->Content == Content)
		{
			return i;
		}
	}
	return INDEX_NONE;
}

void UPanelWidget::VeskGetChildWidgets(TArray<UWidget*>& OutChildren) const
{
	for (UPanelSlot* Child : Slots)
	{
		if (Child && Child->Content)
		{
			OutChildren.Add(Child->Content);
		}
	}
}

UPanelSlot* UPanelWidget::AddChild(UWidget* Content)
{
	if (!Content || (!CanHaveMultipleChildren() && Slots.Num() > 0))
	{
		return nullptr;
	}
	// Takes the child out of its former panel or the viewport first, as it can only be in one
	// place. A child already in this panel moves to the end with a new slot.
	Content->RemoveFromParent();
	UPanelSlot* NewSlot = NewObject<UPanelSlot>(this, GetSlotClass(), NAME_None, RF_Transactional);
	NewSlot->Parent = this;
	NewSlot->Content = Content;
	Content->Slot = NewSlot;
	Slots.Add(NewSlot);
	OnSlotAdded(NewSlot);
	// Comes last, so the child's enter-screen code sees a finished link to its panel.
	if (VeskIsOnScreen())
	{
		Content->VeskEnterScreen();
	}
	return NewSlot;
}

bool UPanelWidget::RemoveChildAt(int32 Index)
{
	if (!Slots.IsValidIndex(Index))
	{
		return false;
	}
	UPanelSlot* OldSlot = Slots[Index];
	// Taken out of Slots before any callback, so a nested removal of the same child finds nothing
	// and returns false.
	Slots.RemoveAt(Index);
	OnSlotRemoved(OldSlot);
	if (UWidget* Content = OldSlot ? OldSlot->Content : nullptr)
	{
		Content->VeskLeaveScreen();
		// The child's leave-screen code may have put it into another panel, and that newer slot
		// must not be cleared.
		if (Content->Slot == OldSlot)
		{
			Content->Slot = nullptr;
		}
	}
	if (OldSlot)
	{
		OldSlot->Parent = nullptr;
		OldSlot->Content = nullptr;
	}
	return true;
}

bool UPanelWidget::RemoveChild(UWidget* Content)
{
	// For a widget that is not a child the index is INDEX_NONE, which RemoveChildAt rejects with
	// false.
	return RemoveChildAt(GetChildIndex(Content));
}

void UPanelWidget::ClearChildren()
{
	// Num() is read afresh each round because removal runs callbacks that may change Slots.
	while (Slots.Num() > 0)
	{
		RemoveChildAt(Slots.Num() - 1);
	}
}

FVector2D UPanelWidget::VeskComputeDesiredSize() const
{
	if (!VeskUMG::IsZeroSize(DesiredSize))
	{
		return DesiredSize;
	}
	FVector2D Size(0, 0);
	for (UPanelSlot* Child : Slots)
	{
		if (Child && Child->Content && Child->Content->GetVisibility() != ESlateVisibility::Collapsed)
		{
			const FVector2D ChildSize = Child->Content->VeskComputeDesiredSize();
			// Width and height are taken separately: children of 100x20 and 50x80 give 100x80.
			// Hidden children still count, collapsed ones do not.
			Size = FVector2D(FMath::Max(Size.X, ChildSize.X), FMath::Max(Size.Y, ChildSize.Y));
		}
	}
	return Size;
}

void UPanelWidget::VeskArrangeChildren(const FVector2D& Size)
{
	for (UPanelSlot* Child : TArray<UPanelSlot*>(Slots))
	{
		if (Child && Child->Content)
		{
			// Each child is offered the panel's full size; dividing the space is left to panels
			// that override this.
			Child->Content->VeskArrange(Size);
		}
	}
}

void UPanelWidget::VeskOnEnterScreen()
{
	// A child's construction may change this panel; visit the children it had.
	const TArray<UWidget*> Children = GetAllChildren();
	for (UWidget* Child : Children)
	{
		// Skips a child that has since moved elsewhere, and the remaining ones once the panel
		// itself has left the screen.
		if (Child && VeskIsOnScreen() && Child->GetParent() == this)
		{
			Child->VeskEnterScreen();
		}
	}
}

void UPanelWidget::VeskOnLeaveScreen()
{
	const TArray<UWidget*> Children = GetAllChildren();
	for (UWidget* Child : Children)
	{
		// There is no on-screen test here, since the panel's own flag is already cleared when this
		// runs.
		if (Child && Child->GetParent() == this)
		{
			Child->VeskLeaveScreen();
		}
	}
}

UPanelSlot* UContentWidget::SetContent(UWidget* Content)
{
	// Setting the current content again keeps its slot and that slot's settings. Null empties the
	// widget and returns null.
	if (UWidget* Previous = GetContent())
	{
		if (Previous == Content)
		{
			return GetContentSlot();
		}
		RemoveChildAt(0);
	}
	return AddChild(Content);
}

// ---------------------------------------------------------------------------
// Registration

IMPLEMENT_VESK_STRUCT(FMargin, "/Script/SlateCore")
{
	VESK_PROPERTY(Left);
	VESK_PROPERTY(Top);
	VESK_PROPERTY(Right);
	VESK_PROPERTY(Bottom);
}

IMPLEMENT_VESK_STRUCT(FSlateBrush, "/Script/SlateCore")
{
	VESK_PROPERTY(ResourceObject);
}

IMPLEMENT_VESK_STRUCT(FButtonStyle, "/Script/SlateCore")
{
	VESK_PROPERTY(Normal);
	VESK_PROPERTY(Hovered);
	VESK_PROPERTY(Pressed);
	VESK_PROPERTY(Disabled);
	VESK_PROPERTY(NormalPadding);
	VESK_PROPERTY(PressedPadding);
}

IMPLEMENT_VESK_STRUCT(FSlateFontInfo, "/Script/SlateCore")
{
	VESK_PROPERTY(FontObject);
	VESK_PROPERTY(TypefaceFontName);
	VESK_PROPERTY(Size);
}

IMPLEMENT_VESK_STRUCT(FSlateChildSize, "/Script/UMG")
{
	VESK_PROPERTY(Value);
	VESK_PROPERTY(SizeRule);
}

IMPLEMENT_VESK_CLASS(UFont, "/Script/Engine") {}

// DesiredSize and RenderTranslation are not registered here; VeskReadContentProperty reads them
// from content instead.
IMPLEMENT_VESK_CLASS(UWidget, "/Script/UMG")
{
	VESK_PROPERTY(Slot);
	VESK_PROPERTY(Visibility);
	VESK_PROPERTY(bIsEnabled);
	VESK_PROPERTY(RenderOpacity);
	VESK_PROPERTY(ToolTipText);
}

IMPLEMENT_VESK_CLASS(UPanelSlot, "/Script/UMG")
{
	VESK_PROPERTY(Parent);
	VESK_PROPERTY(Content);
}

IMPLEMENT_VESK_CLASS(UVeskAlignedSlot, "/Script/UMG")
{
	VESK_PROPERTY(Padding);
	VESK_PROPERTY(HorizontalAlignment);
	VESK_PROPERTY(VerticalAlignment);
}

IMPLEMENT_VESK_CLASS(UVeskBoxSlot, "/Script/UMG")
{
	VESK_PROPERTY(Size);
}

IMPLEMENT_VESK_CLASS(UPanelWidget, "/Script/UMG")
{
	VESK_PROPERTY(Slots);
}

IMPLEMENT_VESK_CLASS(UContentWidget, "/Script/UMG") {}
