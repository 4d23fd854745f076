/*
 * Gives the UMG widgets their behaviour without drawing: reading content values, reacting to
 * simulated user actions, and estimating sizes. VeskReadContentProperty handles the keys that need
 * their own parsing, and the blocks at the end register classes with their properties. The
 * VeskUser functions update a widget's state before they broadcast, so handlers see the new state,
 * and their result says whether the action was taken. Leaving the screen resets held input
 * silently.
 */
#include "Components/Border.h"
#include "Components/Button.h"
#include "Components/CanvasPanel.h"
#include "Components/CheckBox.h"
#include "Components/CircularThrobber.h"
#include "Components/ComboBoxString.h"
#include "Components/EditableText.h"
#include "Components/EditableTextBox.h"
#include "Components/HorizontalBox.h"
#include "Components/Image.h"
#include "Components/MultiLineEditableText.h"
#include "Components/MultiLineEditableTextBox.h"
#include "Components/Overlay.h"
#include "Components/ProgressBar.h"
#include "Components/RichTextBlock.h"
#include "Components/ScrollBox.h"
#include "Components/SizeBox.h"
#include "Components/Slider.h"
#include "Components/TextBlock.h"
#include "Components/VerticalBox.h"
#include "Components/WidgetSwitcher.h"
#include "Components/WrapBox.h"
#include "Engine/Font.h"
#include "Engine/Texture2D.h"
#include "Styling/UMGCoreStyle.h"
#include "UMGPrivate.h"

// ---------------------------------------------------------------------------
// Button

UButton::UButton()
{
	WidgetStyle = FUMGCoreStyle::Get().GetWidgetStyle<FButtonStyle>(TEXT("Button"));
}

bool UButton::VeskReadContentProperty(const FString& Key, const TSharedPtr<FJsonValue>& Value)
{
	// The reader's result is returned as it is, so a color that can't be read is reported to the
	// caller and not passed on to Super.
	if (Key == TEXT("ColorAndOpacity"))
	{
		return VeskUMG::ReadLinearColor(Value, ColorAndOpacity);
	}
	if (Key == TEXT("BackgroundColor"))
	{
		return VeskUMG::ReadLinearColor(Value, BackgroundColor);
	}
	return Super::VeskReadContentProperty(Key, Value);
}

bool UButton::VeskUserPress()
{
	bPressed = true;
	OnPressed.Broadcast();
	return true;
}

bool UButton::VeskUserRelease()
{
	// A release without a press is refused, so OnClicked can't fire alone. The flag is cleared
	// before the broadcasts, so a handler that releases again gets false. OnReleased comes before
	// OnClicked.
	if (!bPressed)
	{
		return false;
	}
	bPressed = false;
	OnReleased.Broadcast();
	OnClicked.Broadcast();
	return true;
}

bool UButton::VeskUserClick()
{
	// Fires OnPressed, OnReleased and OnClicked in that order. If an OnPressed handler takes the
	// button off the screen, VeskOnLeaveScreen clears the press, and the result is false with no
	// click.
	VeskUserPress();
	return VeskUserRelease();
}

bool UButton::VeskUserHover(bool bInHovered)
{
	// Events fire only on a change; repeating the current hover state returns false.
	if (bHovered == bInHovered)
	{
		return false;
	}
	bHovered = bInHovered;
	if (bHovered)
	{
		OnHovered.Broadcast();
	}
	else
	{
		OnUnhovered.Broadcast();
	}
	return true;
}

void UButton::VeskOnLeaveScreen()
{
	// A button that leaves the screen loses its press and hover without events.
	bPressed = false;
	bHovered = false;
	Super::VeskOnLeaveScreen();
}

// ---------------------------------------------------------------------------
// Texts

UTextBlock::UTextBlock()
{
	// Text starts at size 24 in bold, the same size that VeskComputeDesiredSize falls back to when
	// the font has none.
	Font = FSlateFontInfo(StaticFindObject(UFont::StaticClass(), nullptr, *UWidget::GetDefaultFontName()), 24, FName(TEXT("Bold")));
}

bool UTextBlock::VeskReadContentProperty(const FString& Key, const TSharedPtr<FJsonValue>& Value)
{
	if (Key == TEXT("ColorAndOpacity"))
	{
		// Read into a local first, because the member is an FSlateColor, and so that a failed read
		// leaves the old color in place.
		FLinearColor Color;
		if (!VeskUMG::ReadLinearColor(Value, Color))
		{
			return false;
		}
		ColorAndOpacity = FSlateColor(Color);
		return true;
	}
	return Super::VeskReadContentProperty(Key, Value);
}

FVector2D UTextBlock::VeskComputeDesiredSize() const
{
	// A desired size that was set explicitly wins over the estimate.
	if (!VeskUMG::IsZeroSize(DesiredSize))
	{
		return DesiredSize;
	}
	const double FontSize = Font.Size > 0 ? double(Font.Size) : 24.0;
	const FString Shown = Text.ToString();
	return Shown.IsEmpty() ? FVector2D(0, 0) : FVector2D(Shown.Len() * FontSize * 0.5, FontSize * 1.2);
}

bool UTextBlock::VeskGetText(FString& OutText) const
{
	OutText = Text.ToString();
	return true;
}

bool URichTextBlock::VeskGetText(FString& OutText) const
{
	OutText = Text.ToString();
	return true;
}

// Replaces the whole text instead of adding to it. Typing the text that is already there succeeds
// without an event; a read-only field refuses.
bool UVeskEditableTextBase::VeskUserType(const FText& NewText)
{
	if (bIsReadOnly)
	{
		return false;
	}
	if (!Text.EqualTo(NewText))
	{
		Text = NewText;
		OnTextChanged.Broadcast(Text);
	}
	return true;
}

bool UVeskEditableTextBase::VeskUserCommit(ETextCommit::Type CommitMethod)
{
	// A copy, so a handler that clears or changes the field doesn't alter the text that the
	// remaining handlers receive.
	const FText Committed = Text;
	OnTextCommitted.Broadcast(Committed, CommitMethod);
	return true;
}

// ---------------------------------------------------------------------------
// Image

void UImage::SetBrushFromTexture(UTexture2D* Texture, bool bMatchSize)
{
	Brush.SetResourceObject(Texture);
	// Without a texture the brush loses its resource but keeps its last size.
	if (Texture && bMatchSize)
	{
		Brush.ImageSize = FVector2D(Texture->GetSizeX(), Texture->GetSizeY());
	}
}

bool UImage::VeskReadContentProperty(const FString& Key, const TSharedPtr<FJsonValue>& Value)
{
	if (Key == TEXT("ColorAndOpacity"))
	{
		return VeskUMG::ReadLinearColor(Value, ColorAndOpacity);
	}
	if (Key == TEXT("ImageSize"))
	{
		return VeskUMG::ReadVector2D(Value, Brush.ImageSize);
	}
	return Super::VeskReadContentProperty(Key, Value);
}

// ---------------------------------------------------------------------------
// Check box, combo box, slider

bool UCheckBox::VeskUserClick()
{
	// Any state other than Checked becomes Checked, so an undetermined box is checked by its first
	// click.
	CheckedState = CheckedState == ECheckBoxState::Checked ? ECheckBoxState::Unchecked : ECheckBoxState::Checked;
	OnCheckStateChanged.Broadcast(CheckedState == ECheckBoxState::Checked);
	return true;
}

int32 UComboBoxString::FindOptionIndex(const FString& Option) const
{
	// With duplicate options the first one is found, so the later ones can't be selected by their
	// text.
	for (int32 i = 0; i < Options.Num(); ++i)
	{
		if (Options[i] == Option)
		{
			return i;
		}
	}
	return INDEX_NONE;
}

void UComboBoxString::SetSelectedOption(FString Option)
{
	// An unknown option clears the selection to INDEX_NONE. No event is sent, unlike a choice made
	// through VeskUserSelect.
	SelectedIndex = FindOptionIndex(Option);
}

void UComboBoxString::VeskPostContentProperties()
{
	// The options must be filled before the selection is looked up, or the selected option would
	// not be found among them.
	Options = DefaultOptions;
	SetSelectedOption(SelectedOption);
}

bool UComboBoxString::VeskUserSelect(const FString& Option)
{
	const int32 Index = FindOptionIndex(Option);
	if (Index == INDEX_NONE)
	{
		return false;
	}
	// Choosing the current option again succeeds but doesn't broadcast.
	if (Index != SelectedIndex)
	{
		SelectedIndex = Index;
		OnSelectionChanged.Broadcast(Options[Index], ESelectInfo::OnMouseClick);
	}
	return true;
}

bool USlider::VeskUserSetValue(float NewValue)
{
	// A slider that isn't held is grabbed for this one change and let go afterwards, so listeners
	// get begin, change and end. If the caller has already pressed it, the capture is left alone
	// and several values can be set in one drag.
	const bool bGrabbed = !bCaptured;
	if (bGrabbed)
	{
		VeskUserPress();
	}
	// The limits are sorted first, so a slider that runs backwards works too: with MinValue 10 and
	// MaxValue 0, a value of 15 becomes 10.
	const float Clamped = FMath::Clamp(NewValue, FMath::Min(MinValue, MaxValue), FMath::Max(MinValue, MaxValue));
	if (Clamped != Value)
	{
		Value = Clamped;
		OnValueChanged.Broadcast(Value);
	}
	if (bGrabbed)
	{
		VeskUserRelease();
	}
	return true;
}

bool USlider::VeskUserPress()
{
	// Unlike a button, a slider refuses a second press, so each capture begin is followed by at
	// most one end.
	if (bCaptured)
	{
		return false;
	}
	bCaptured = true;
	OnMouseCaptureBegin.Broadcast();
	return true;
}

bool USlider::VeskUserRelease()
{
	if (!bCaptured)
	{
		return false;
	}
	bCaptured = false;
	OnMouseCaptureEnd.Broadcast();
	return true;
}

void USlider::VeskOnLeaveScreen()
{
	// The capture is dropped without OnMouseCaptureEnd, so listeners can't count on an end for
	// every begin.
	bCaptured = false;
	Super::VeskOnLeaveScreen();
}

// ---------------------------------------------------------------------------
// Canvas

bool UCanvasPanelSlot::VeskReadContentProperty(const FString& Key, const TSharedPtr<FJsonValue>& Value)
{
	if (Key == TEXT("Position"))
	{
		return VeskUMG::ReadVector2D(Value, Position);
	}
	if (Key == TEXT("Size"))
	{
		return VeskUMG::ReadVector2D(Value, Size);
	}
	// Other keys are refused here and not passed to a parent; bAutoSize and ZOrder are registered
	// as properties below.
	return false;
}

FVector2D UCanvasPanel::VeskComputeDesiredSize() const
{
	if (!VeskUMG::IsZeroSize(DesiredSize))
	{
		return DesiredSize;
	}
	// The size is the farthest right and bottom edge of the children, measured from the origin. A
	// child at (10, 20) sized (100, 30) and one at (50, 0) sized (40, 80) have corners (110, 50)
	// and (90, 80), which gives (110, 80). Starting at zero, a child at a negative position can't
	// make it negative.
	FVector2D Extent(0, 0);
	for (UPanelSlot* Child : Slots)
	{
		const UCanvasPanelSlot* CanvasSlot = Cast<UCanvasPanelSlot>(Child);
		// Collapsed children take no room, while hidden ones still count.
		if (!CanvasSlot || !CanvasSlot->Content || CanvasSlot->Content->GetVisibility() == ESlateVisibility::Collapsed)
		{
			continue;
		}
		const FVector2D ChildSize = CanvasSlot->bAutoSize ? CanvasSlot->Content->VeskComputeDesiredSize() : CanvasSlot->Size;
		const FVector2D Corner = CanvasSlot->Position + ChildSize;
		Extent = FVector2D(FMath::Max(Extent.X, Corner.X), FMath::Max(Extent.Y, Corner.Y));
	}
	return Extent;
}

void UCanvasPanel::VeskArrangeChildren(const FVector2D& Size)
{
	// Walks a copy of the slots, so the loop stays valid if arranging a child adds or removes
	// some.
	for (UPanelSlot* Child : TArray<UPanelSlot*>(Slots))
	{
		const UCanvasPanelSlot* CanvasSlot = Cast<UCanvasPanelSlot>(Child);
		if (CanvasSlot && CanvasSlot->Content)
		{
			// Uses the same size rule as VeskComputeDesiredSize, and the two must stay in step.
			CanvasSlot->Content->VeskArrange(CanvasSlot->bAutoSize ? CanvasSlot->Content->VeskComputeDesiredSize() : CanvasSlot->Size);
		}
	}
}

// ---------------------------------------------------------------------------
// Scroll box, switcher

void UScrollBox::ScrollToEnd()
{
	// Only records the request: the number of children at that moment, and a count that grows even
	// when the box is already at the end. Children added later don't change ChildrenAtEnd.
	bAtEnd = true;
	ChildrenAtEnd = GetChildrenCount();
	++ScrollToEndCount;
}

void UScrollBox::SetScrollOffset(float NewScrollOffset)
{
	ScrollOffset = NewScrollOffset;
	// Any explicit offset ends the at-end state, even one that happens to lie at the end.
	bAtEnd = false;
}

void UWidgetSwitcher::SetActiveWidgetIndex(int32 Index)
{
	// With three children, 7 becomes 2 and -1 becomes 0. An empty switcher always gets 0, so
	// children must be added before a higher index can be chosen.
	ActiveWidgetIndex = GetChildrenCount() > 0 ? FMath::Clamp(Index, 0, GetChildrenCount() - 1) : 0;
}

bool UWidgetSwitcher::VeskIsChildShown(const UWidget* Child) const
{
	return GetChildIndex(Child) == ActiveWidgetIndex;
}

// ---------------------------------------------------------------------------
// Registration

IMPLEMENT_VESK_CLASS(UButton, "/Script/UMG")
{
	// The two colors are not listed, as VeskReadContentProperty reads them by key.
	VESK_PROPERTY(WidgetStyle);
}
IMPLEMENT_VESK_CLASS(UTextBlock, "/Script/UMG")
{
	VESK_PROPERTY(Text);
	VESK_PROPERTY(Font);
}
IMPLEMENT_VESK_CLASS(URichTextBlock, "/Script/UMG")
{
	VESK_PROPERTY(Text);
}

IMPLEMENT_VESK_CLASS(UVeskEditableTextBase, "/Script/UMG")
{
	VESK_PROPERTY(Text);
	VESK_PROPERTY(HintText);
	VESK_PROPERTY(bIsReadOnly);
	VESK_PROPERTY(IsPassword);
}
IMPLEMENT_VESK_CLASS(UEditableText, "/Script/UMG") {}
IMPLEMENT_VESK_CLASS(UEditableTextBox, "/Script/UMG") {}
IMPLEMENT_VESK_CLASS(UMultiLineEditableText, "/Script/UMG") {}
IMPLEMENT_VESK_CLASS(UMultiLineEditableTextBox, "/Script/UMG") {}

IMPLEMENT_VESK_CLASS(UImage, "/Script/UMG")
{
	VESK_PROPERTY(Brush);
}
IMPLEMENT_VESK_CLASS(UCheckBox, "/Script/UMG")
{
	VESK_PROPERTY(CheckedState);
}
IMPLEMENT_VESK_CLASS(UComboBoxString, "/Script/UMG")
{
	// These hold the values as loaded; VeskPostContentProperties turns them into the Options and
	// SelectedIndex used at run time.
	VESK_PROPERTY(DefaultOptions);
	VESK_PROPERTY(SelectedOption);
}
IMPLEMENT_VESK_CLASS(USlider, "/Script/UMG")
{
	VESK_PROPERTY(Value);
	VESK_PROPERTY(MinValue);
	VESK_PROPERTY(MaxValue);
}
IMPLEMENT_VESK_CLASS(UProgressBar, "/Script/UMG")
{
	VESK_PROPERTY(Percent);
}
IMPLEMENT_VESK_CLASS(UCircularThrobber, "/Script/UMG") {}
IMPLEMENT_VESK_CLASS(UScrollBox, "/Script/UMG") {}
IMPLEMENT_VESK_CLASS(UScrollBoxSlot, "/Script/UMG") {}
IMPLEMENT_VESK_CLASS(UWidgetSwitcher, "/Script/UMG")
{
	VESK_PROPERTY(ActiveWidgetIndex);
}
IMPLEMENT_VESK_CLASS(UWidgetSwitcherSlot, "/Script/UMG") {}
IMPLEMENT_VESK_CLASS(UCanvasPanel, "/Script/UMG") {}
IMPLEMENT_VESK_CLASS(UCanvasPanelSlot, "/Script/UMG")
{
	// Position and Size are missing here because the slot's VeskReadContentProperty parses them.
	VESK_PROPERTY(bAutoSize);
	VESK_PROPERTY(ZOrder);
}
IMPLEMENT_VESK_CLASS(UVerticalBox, "/Script/UMG") {}
IMPLEMENT_VESK_CLASS(UVerticalBoxSlot, "/Script/UMG") {}
IMPLEMENT_VESK_CLASS(UHorizontalBox, "/Script/UMG") {}
IMPLEMENT_VESK_CLASS(UHorizontalBoxSlot, "/Script/UMG") {}
IMPLEMENT_VESK_CLASS(UOverlay, "/Script/UMG") {}
IMPLEMENT_VESK_CLASS(UOverlaySlot, "/Script/UMG") {}
IMPLEMENT_VESK_CLASS(UWrapBox, "/Script/UMG") {}
IMPLEMENT_VESK_CLASS(UWrapBoxSlot, "/Script/UMG") {}
IMPLEMENT_VESK_CLASS(USizeBox, "/Script/UMG")
{
	VESK_PROPERTY(WidthOverride);
	VESK_PROPERTY(HeightOverride);
}
IMPLEMENT_VESK_CLASS(UBorder, "/Script/UMG") {}
