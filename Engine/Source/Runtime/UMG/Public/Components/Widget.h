// The base of every widget. Widgets are headless: nothing is laid out or
// drawn; what callers set (visibility, enabled state, opacity, render
// translation, slot values) is recorded, and input arrives only through
// the automation API (Automation/VeskWidgetAutomation.h).
//
// On screen: a widget is on screen while it is part of a tree that was added
// to the viewport (directly or through its parents). IsVisible() is true
// only on screen and with a shown visibility (Visible, HitTestInvisible,
// SelfHitTestInvisible); a widget that was never added, or was removed,
// is not visible whatever its visibility says.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Math/Vector2D.h"
#include "Components/SlateWrapperTypes.h"
#include "Layout/Geometry.h"
#include "Types/SlateEnums.h"

class UPanelSlot;
class UPanelWidget;
class UUserWidget;
class FJsonValue;
struct FVeskWidgetAutomation;

UCLASS(Abstract)
class UWidget : public UObject
{
	GENERATED_BODY()
	VESK_CLASS(UWidget, UObject)

public:
	// The slot in the parent panel; null for a widget without parent.
	UPROPERTY() UPanelSlot* Slot = nullptr;

	ESlateVisibility GetVisibility() const { return Visibility; }
	virtual void SetVisibility(ESlateVisibility InVisibility) { Visibility = InVisibility; }
	// On screen and shown (see the top of this file).
	bool IsVisible() const;

	bool GetIsEnabled() const { return bIsEnabled; }
	virtual void SetIsEnabled(bool bInIsEnabled) { bIsEnabled = bInIsEnabled; }

	float GetRenderOpacity() const { return RenderOpacity; }
	void SetRenderOpacity(float InOpacity) { RenderOpacity = InOpacity; }
	void SetRenderTranslation(FVector2D Translation) { RenderTranslation = Translation; }
	FVector2D GetRenderTranslation() const { return RenderTranslation; }
	void SetToolTipText(const FText& InToolTipText) { ToolTipText = InToolTipText; }
	const FText& GetToolTipText() const { return ToolTipText; }

	// The desired size is what the content layout ("DesiredSize") or code
	// set; nothing is measured except text (VeskComputeDesiredSize).
	FVector2D GetDesiredSize() const { return DesiredSize; }
	void VeskSetDesiredSize(const FVector2D& InSize) { DesiredSize = InSize; }
	// The size the last layout step gave the widget: (0, 0) until the
	// viewport laid it out once (see FVeskViewport::Tick).
	FGeometry GetCachedGeometry() const { return FGeometry(CachedSize); }
	// Asks for a new layout; layouts run every frame anyway, so this only counts.
	void InvalidateLayoutAndVolatility() { ++VeskLayoutInvalidations; }
	int32 VeskGetLayoutInvalidations() const { return VeskLayoutInvalidations; }

	UPanelWidget* GetParent() const;
	// Leaves the parent panel (or, for a user widget, the viewport).
	virtual void RemoveFromParent();

	// The world of the outer chain (user widgets: of their owning player first).
	virtual UWorld* GetWorld() const override;

	// The object path of the engine's default font ("/Engine/EngineFonts/Roboto.Roboto"),
	// a UFont made on first use.
	static FString GetDefaultFontName();

	// ---- Stand-in internals (used by panels, user widgets, the viewport and the automation API).

	// Part of a tree in the viewport.
	bool VeskIsOnScreen() const { return bVeskOnScreen; }
	// On screen, and neither this widget nor a widget above it is Hidden or
	// Collapsed or on an inactive page of a switcher: what would be drawn and ticked.
	bool VeskIsPainted() const;
	// Painted, Visible itself, no HitTestInvisible widget above, and this
	// widget and every widget above it enabled: what a user could operate.
	bool VeskAcceptsUserInput() const;
	// The panel holding this widget, or for the root of a user widget's
	// layout that user widget.
	UWidget* VeskGetLogicalParent() const;
	// Child widgets in order (panel children, a user widget's root).
	virtual void VeskGetChildWidgets(TArray<UWidget*>& OutChildren) const {}
	// Whether Child, one of this widget's children, would be drawn (switchers show one page).
	virtual bool VeskIsChildShown(const UWidget* Child) const { return true; }
	// Becomes part of (or leaves) a tree on screen. Children are put on
	// screen before their parent finishes (user widgets construct after
	// their layout); on leaving, a user widget destructs before its layout.
	void VeskEnterScreen();
	void VeskLeaveScreen();
	// Content layout values that are not registered fields (colours,
	// sizes); false for an unknown key.
	virtual bool VeskReadContentProperty(const FString& Key, const TSharedPtr<FJsonValue>& Value);
	// After the content layout set this widget's properties.
	virtual void VeskPostContentProperties() {}
	// Text shown by the widget, for the automation API; false for widgets without text.
	virtual bool VeskGetText(FString& OutText) const { return false; }

	// Layout: the size the widget asks for (the set DesiredSize when there is
	// one, else what its kind measures: text, a canvas's children, a user
	// widget's layout), and the step that gives the widget its size and then
	// its children theirs (a panel gives each child its own size; a canvas
	// gives each child its slot's size, or its desired size when the slot
	// sizes to content). A collapsed widget keeps its old size.
	virtual FVector2D VeskComputeDesiredSize() const { return DesiredSize; }
	void VeskArrange(const FVector2D& Size);

protected:
	friend struct FVeskWidgetAutomation;
	friend class UUserWidget;

	virtual void VeskOnEnterScreen() {}
	virtual void VeskOnLeaveScreen() {}
	virtual void VeskArrangeChildren(const FVector2D& Size) {}

	// User input through the automation API; each returns whether the widget
	// took it (the API has already checked VeskAcceptsUserInput).
	virtual bool VeskUserPress() { return false; }
	virtual bool VeskUserRelease() { return false; }
	virtual bool VeskUserClick() { return false; }
	virtual bool VeskUserHover(bool bHovered) { return false; }
	virtual bool VeskUserType(const FText& NewText) { return false; }
	virtual bool VeskUserCommit(ETextCommit::Type CommitMethod) { return false; }
	virtual bool VeskUserSelect(const FString& Option) { return false; }
	virtual bool VeskUserSetValue(float NewValue) { return false; }

	UPROPERTY() ESlateVisibility Visibility = ESlateVisibility::Visible;
	UPROPERTY() bool bIsEnabled = true;
	UPROPERTY() float RenderOpacity = 1.f;
	UPROPERTY() FText ToolTipText;
	FVector2D RenderTranslation;
	FVector2D DesiredSize;
	FVector2D CachedSize;
	int32 VeskLayoutInvalidations = 0;

private:
	friend class UPanelWidget;
	friend class UWidgetBlueprintGeneratedClass;
	// Set for the root widget of a user widget's layout.
	UUserWidget* VeskRootOwner = nullptr;
	bool bVeskOnScreen = false;
};
